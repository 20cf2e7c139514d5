// What faxpage check finds wrong in a fax page file besides pages that do not decode: the
// facts of its chain of pages that an edit or a reader would trip over. Each finding is one
// sentence fit to show a user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxpage {

// Of the faxpage library (faxpage/fax_file.h, faxpage/records.h).
class FaxFile;
struct DecodedPage;

// Findings about one page that decoded as decoded: its data running past their recorded size,
// a data or thumbnail offset that disagrees with where the page lies.
std::vector<std::string> PageFindings(const FaxFile& file, std::size_t index,
                                      const DecodedPage& decoded);

// Words for how a chain that does not end cleanly ends at its last page ("page 3: ..."): its
// sizes add up to less than a header, or lead past 4 GiB and wrap around onto a page in front
// (named, with the offset), or the header behind it could not be read; "" for a clean end.
// check lists it among the findings, the other reading commands end with it.
std::string DescribeChainFault(const FaxFile& file);

// Findings about the chain as a whole: it ends before the page count its headers record; bytes
// behind its end look like a page header; it reaches past what 32-bit positions address or does
// not run forward; its last page is cut short by the end of the file.
std::vector<std::string> ChainFindings(const FaxFile& file);

}  // namespace faxpage
