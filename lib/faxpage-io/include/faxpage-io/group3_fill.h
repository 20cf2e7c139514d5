// Group 3 data compared modulo fill bits: T.4 lets a writer put any number of 0 bits in front
// of an EOL (most often enough to make every EOL end on a byte boundary), and every reader
// passes over them, so data that differ only there decode to the same rows. That lets stored
// one-dimensional data with fill bits (and without RTC, as libtiff writes them) be recognised as
// the form our encoder writes without fill, and be passed on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxpage::io {

// How the fill bits of data that matched lie.
struct Group3Fill {
  bool any = false;  // some EOL has more than the 11 zeros of its own in front of it
  // Each of the first rowEols EOLs (those in front of rows, before RTC) ends on a byte
  // boundary: what TIFF's T4Options bit 2 (fill bits) says of the data.
  bool eolsEndOnBytes = true;
  bool rtc = true;  // the data end with RTC; else they stop behind the last row, as in TIFFs
};

// Whether data are reference with fill bits added, and nothing else changed: both read as bit
// strings up to their last 1 bit, with every run of 11 or more 0 bits taken as 11. reference
// is data as our Group 3 encoder writes it (an EOL before every row, RTC at the end), in which
// 11 zeros in a row occur only in EOLs. data may also stop behind the last row, without the
// reference's RTC. On a match, fill tells how the fill bits lie, judged
// on the first rowEols EOLs.
bool SameUpToFillBits(const std::vector<std::uint8_t>& data,
                      const std::vector<std::uint8_t>& reference, std::size_t rowEols,
                      Group3Fill* fill);

}  // namespace faxpage::io
