// A fax page made ready for a writer that carries CCITT data into another format (PDF, TIFF):
// the page's stored data unchanged wherever a reader of that format decodes them to exactly
// the page's pixels, else the page re-encoded from its decoded rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "faxpage-io/group3_fill.h"
#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage::io {

// How the data of a CcittPage are coded.
enum class CcittForm {
  kGroup4,       // T.6, ending with EOFB: PDF K -1, TIFF compression 4
  kGroup3Eol1D,  // T.4 one-dimensional, an EOL before every row (fill bits in front of it or
                 // not), RTC at the end or not: PDF K 0 with EndOfLine (EndOfBlock false
                 // without RTC), TIFF compression 3 with T4Options 0, or 4 (fill bits) when
                 // every row's EOL ends on a byte boundary
  kUncompressed  // packed rows, 1 = black, (width + 7) / 8 bytes each: for a page that cannot
                 // be re-encoded at its width (not a multiple of 16)
};

// One page ready to be written.
struct CcittPage {
  faxpage::PageInfo info;
  CcittForm form = CcittForm::kGroup4;
  std::vector<std::uint8_t> data;
  bool stored = false;     // data are the page's stored bytes, unchanged
  Group3Fill fill;         // kGroup3Eol1D: how fill bits lie in the data
  faxpage::Damage damage;  // what decoding the page found
};

// Reads page index of file and chooses how it goes out. Group 4 data pass
// unchanged when they decode without damage within their recorded size (validated, not
// decoded: FaxFile::Validate); Group 3 data when
// they are in the one form above (checked by coding the decoded rows that way and comparing
// the bits, fill bits aside). Anything else is re-encoded as Group 4 from the decoded rows (a
// damaged page as far as it decodes, its lost rows white). Safe to call from several threads on one
// file. Throws faxpage::Error when the page cannot be read.
//
// With toGroup4, a whole Group 3 page goes out re-encoded as Group 4 instead of as stored,
// once the new data are decoded back and found to give exactly the page's pixels (else as
// without it); Group 4 pages are the same either way.
CcittPage PrepareCcittPage(const faxpage::FaxFile& file, std::size_t index, bool toGroup4 = false);

}  // namespace faxpage::io
