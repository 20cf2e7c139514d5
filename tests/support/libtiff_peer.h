// libtiff as a peer codec for interop tests and benchmarks: compresses a page with libtiff's
// CCITT encoder and hands back the raw strip bytes, or wraps raw bytes unchanged into a
// one-strip TIFF and lets libtiff's decoder read them. Fill order is most significant bit
// first and photometric min-is-white, so that 1 bits are black as in our bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"

namespace faxtest {

enum class TiffCoding {
  kGroup4,              // T.6
  kGroup3OneD,          // T.4 one-dimensional, an EOL before every row
  kGroup3OneDFillBits,  // the same with fill bits so that every EOL ends on a byte boundary
  kGroup3TwoD,          // T.4 two-dimensional (an EOL and a tag bit before every row)
  kGroup3TwoDFillBits,  // the same with fill bits before every EOL
};

// libtiff's compressed bytes for the page (one strip holding every row).
std::vector<std::uint8_t> EncodeWithLibtiff(const BitPage& page, TiffCoding coding);

// libtiff's reading of raw compressed bytes as a width x height page; nullopt when libtiff
// reports an error. Padding bits of the rows are cleared.
std::optional<BitPage> DecodeWithLibtiff(const std::vector<std::uint8_t>& data, int width,
                                         int height, TiffCoding coding);

// A crafted page whose data is libtiff's coding of page: its size, Group 4 (compression 1) when
// coding is kGroup4 and Group 3 (0) otherwise, fine or standard resolution, no thumbnail.
PageRecipe LibtiffPageRecipe(const BitPage& page, TiffCoding coding, bool fine);

}  // namespace faxtest
