// What is wrong with a fax page file: pages that do not decode, and the facts of its chain of
// pages that an edit or a reader would trip over. Each finding is one sentence fit to show a
// user ("page 3: ..."), with what it is about for programs (its kind, the page, the rows and
// the bytes concerned); the tool's check prints the sentences as they are (and the rest in its
// JSON) and Python's FaxFile.check returns them, so that both say the same of the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "faxpage/export.h"
#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage {

// "N rows from row R on could not be decoded and are left white" for a damaged page (rows
// counted from 1), or "the image data is damaged" when decoding did not say where.
FAXPAGE_API std::string DescribeDamage(int damagedRows, int firstDamagedRow);

// What a finding is about.
enum class FindingKind : std::uint8_t {
  kDamaged,          // the page does not decode, or decodes with rows lost
  kDataOverrun,      // the page's coded data run past their recorded size
  kSizesInside,      // the page's recorded sizes end it inside its own data or thumbnail
  kDataOffset,       // the data offset disagrees with where the page's data begin
  kThumbnailOffset,  // the thumbnail offset disagrees with where the page's data end
  kPageCount,        // the chain ends before the page count its headers record
  kChainBreak,       // the next page cannot be found behind this one: its sizes do not run
                     // forward or wrap past 4 GiB, or what lies behind it could not be read
  kCutShort,         // the last page is cut short by the end of the file
  kStrayHeader,      // what looks like a page header lies behind the end of the chain
};

// The kind's name for programs, as JSON carries it: "damaged", "data-overrun", "sizes-inside",
// "data-offset",
// "thumbnail-offset", "page-count", "chain-break", "cut-short", "stray-header"; never null.
FAXPAGE_API const char* FindingName(FindingKind kind) noexcept;

// One thing wrong with a file.
struct Finding {
  FindingKind kind = FindingKind::kDamaged;
  int page = 0;             // the page concerned, from 1; 0 for the file as a whole
  int firstRow = 0;         // for damage: the first row lost, from 1, and how many are lost;
  int rows = 0;             // both 0 when decoding could not say where
  std::uint64_t begin = 0;  // the bytes of the file concerned, from begin up to end (exclusive):
  std::uint64_t end = 0;    // a damaged page's data, the header holding a wrong field, the
                            // bytes past a recorded size, ...; both 0 when no bytes are meant
  std::string message;      // the finding in words, as check prints it
};

// Findings about one page that decoded (or validated) as decoded: its data running past their
// recorded size, recorded sizes that end the page inside its own data or thumbnail, a data or
// thumbnail offset that disagrees with where the page lies.
FAXPAGE_API std::vector<Finding> PageFindings(const FaxFile& file, std::size_t index,
                                              const PageVerdict& decoded);

// What checking one page found, in the order it is to be shown.
struct PageCheck {
  bool damaged = false;           // it does not decode, or decodes with lost rows
  std::vector<Finding> problems;  // the damage first ("page N is damaged: ..."), then findings
  int findings = 0;               // problems that are findings rather than damage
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
FAXPAGE_API std::vector<Finding> ChainFindings(const FaxFile& file);

}  // namespace faxpage
