// The Group 3 and Group 4 strips of a bilevel TIFF page, read by the thread that walks the
// file's directories and decoded by the fax codec wherever the page is wanted, so that the
// reading thread does no more than copy bytes. Where the codec finds a strip damaged, or laid
// out otherwise than its page says, libtiff decodes the page from its file as it always has, so
// that a page is read, or refused, the same whichever decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "faxpage-io/row_run.h"
#include "faxpage/records.h"

typedef struct tiff TIFF;

namespace faxpage::io {

struct CodedStrips {
  Coding coding = Coding::kGroup4;
  bool twoDimensional = false;  // Group 3: the page says rows may be coded two-dimensionally
  int width = 0;
  int height = 0;
  int rowsPerStrip = 0;  // every strip's rows but the last's, which may hold fewer
  // Every strip's codes one after another, most significant bit first; strip s ends at ends[s].
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> ends;
  std::uint64_t directory = 0;  // where the page's directory lies in its file, for libtiff
};

// The strips of the current directory of tiff, read raw, when the fax codec can decode them:
// Group 4, or Group 3 with end-of-line codes, in either bit order, neither allowing
// uncompressed mode, with rowsPerStrip rows in each of strips strips covering height rows.
// Null when the page is no such page or a strip cannot be read raw: libtiff decodes it then.
std::shared_ptr<CodedStrips> ReadCodedStrips(TIFF* tiff, std::uint16_t compression,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t rowsPerStrip, std::uint32_t strips);

// Decodes the strips of run (run.coded) into rows, (width + 7) / 8 bytes each and one after
// another, with 1 bits black (inverted as run.invert says). False with libtiff's reason when the
// page is damaged beyond what libtiff reads; rows lost are white.
bool DecodeCodedRun(const RowRun& run, std::uint8_t* rows, std::string* error);

}  // namespace faxpage::io
