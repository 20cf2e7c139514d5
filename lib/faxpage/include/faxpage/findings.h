// What is wrong with a fax page file: pages that do not decode, and the facts of its chain of
// pages that an edit or a reader would trip over. Each finding is one sentence fit to show a
// user ("page 3: ..."); the tool's check prints them as they are and Python's FaxFile.check
// returns them, so that both say the same of the same file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "faxpage/export.h"
#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage {

// "N rows from row R on could not be decoded and are left white" for a damaged page (rows
// counted from 1), or "the image data is damaged" when decoding did not say where.
FAXPAGE_API std::string DescribeDamage(int damagedRows, int firstDamagedRow);

// Findings about one page that decoded (or validated) as decoded: its data running past their
// recorded size, recorded sizes that end the page inside its own data or thumbnail, a data or
// thumbnail offset that disagrees with where the page lies.
FAXPAGE_API std::vector<std::string> PageFindings(const FaxFile& file, std::size_t index,
                                                  const PageVerdict& decoded);

// What checking one page found, in the order it is to be shown.
struct PageCheck {
  bool damaged = false;            // it does not decode, or decodes with lost rows
  std::vector<std::string> lines;  // the damage first ("page N is damaged: ..."), then findings
  int findings = 0;                // lines that are findings rather than damage
};

// Validates the page at index (FaxFile::Validate: the verdict of decoding it, without its
// image) and says what is wrong with it: a page that cannot be decoded at all (kTooLarge,
// kReadFailed) is damaged, with the library's reason, and so is a page that records data but
// no pixels (a width or height of 0), since nothing can be decoded from its data. Safe on
// several threads at once on one file; throws std::bad_alloc when the page does not fit in
// memory.
FAXPAGE_API PageCheck CheckPage(const FaxFile& file, std::size_t index);

// Words for how a chain that does not end cleanly ends at its last page ("page 3: ..."): its
// sizes add up to less than a header, or lead past 4 GiB and wrap around onto a page in front
// (named, with the offset), or the header behind it could not be read; "" for a clean end.
// The tool's check lists it among the findings, its other reading commands end with it.
FAXPAGE_API std::string DescribeChainFault(const FaxFile& file);

// Findings about the chain as a whole: it ends before the page count its headers record; bytes
// behind its end look like a page header; it reaches past what 32-bit positions address or does
// not run forward; its last page is cut short by the end of the file.
FAXPAGE_API std::vector<std::string> ChainFindings(const FaxFile& file);

}  // namespace faxpage
