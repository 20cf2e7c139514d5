// What is wrong with a fax page file, in words.
#include "faxpage/findings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "faxpage/codec.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "page_use.h"

namespace faxpage {
namespace {

// The name uses the number stored in the page, which counts from 1, not its index in the vector.
std::string PageName(const PageInfo& page) {
  return "page " + std::to_string(page.number);
}

// The noun follows the count: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2 bytes".
std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The page whose bytes hold offset, or nullptr.
const PageInfo* PageHolding(const std::vector<PageInfo>& pages, std::uint64_t offset) {
  for (const PageInfo& page : pages) {
    // The range is half open, and the sum is taken in 64 bits so that a page ending past 4 GiB
    // does not wrap. A page at 1000 of size 500 holds 1000 to 1499; offset 1500 belongs to
    // whatever follows. Where pages overlap, the first in chain order is returned.
    if (offset >= page.position && offset < std::uint64_t{page.position} + page.size) return &page;
  }
  return nullptr;
}

// The bytes of a page's header, where a field that disagrees lies.
Finding AboutHeader(FindingKind kind, const PageInfo& page, std::string message) {
  // The two zeros are the row fields: a header fault concerns no image rows. The end is widened to
  // 64 bits before the addition, as a header may stand close to 4 GiB.
  return {kind,
          page.number,
          0,
          0,
          page.position,
          std::uint64_t{page.position} + kHeaderBytes,
          std::move(message)};
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added without a name. The strings are literals, so the pointer stays valid and the caller
// frees nothing.
const char* FindingName(FindingKind kind) noexcept {
  switch (kind) {
    case FindingKind::kDamaged:
      return "damaged";
    case FindingKind::kDataOverrun:
      return "data-overrun";
    case FindingKind::kSizesInside:
      return "sizes-inside";
    case FindingKind::kDataOffset:
      return "data-offset";
    case FindingKind::kThumbnailOffset:
      return "thumbnail-offset";
    case FindingKind::kPageCount:
      return "page-count";
    case FindingKind::kChainBreak:
      return "chain-break";
    case FindingKind::kCutShort:
      return "cut-short";
    case FindingKind::kStrayHeader:
      return "stray-header";
  }
  return "unknown";
}

std::string DescribeDamage(int damagedRows, int firstDamagedRow) {
  // Without a positive count and a first row of at least 0 there is nothing to place, so the
  // wording stays general.
  if (damagedRows <= 0 || firstDamagedRow < 0) return "the image data is damaged";
  // Rows come in counted from 0 and are shown counted from 1: 3 damaged rows with the first at 9
  // read "3 rows from row 10 on could not be decoded and are left white".
  return std::to_string(damagedRows) + (damagedRows == 1 ? " row" : " rows") + " from row " +
         std::to_string(firstDamagedRow + 1) + " on could not be decoded and " +
         (damagedRows == 1 ? "is" : "are") + " left white";
}

// An empty string means no fault, and ChainFindings relies on that to go on with its later checks.
// The fault is told of the last page, since that is where the walk along the chain stopped.
std::string DescribeChainFault(const FaxFile& file) {
  if (file.empty()) return "";
  const PageInfo& last = file.pages().back();
  const ChainReport& chain = file.chain();
  const std::string cannotGoOn = ", so the next page cannot be found; the file is damaged there";
  switch (chain.end) {
    case ChainEnd::kNotForward:
      return PageName(last) + ": its recorded sizes add up to " + Bytes(last.size) +
             ", less than its header" + cannotGoOn;
    // A last page at 4294967000 of size 1000 ends at 4294968000, which in 32 bits is 704. The
    // message gives the unwrapped end and then says whether the wrapped one is a page's start,
    // inside a page or in no page.
    case ChainEnd::kPast4GiB: {
      // The next header's 32-bit position wraps around to a page in front (or this one).
      const std::uint64_t end = std::uint64_t{last.position} + last.size;
      const std::string wrapped = std::to_string(chain.endPosition);
      const PageInfo* onto = PageHolding(file.pages(), chain.endPosition);
      const std::string where = onto == nullptr ? "back into the file (offset " + wrapped + ")"
                                : onto->position == chain.endPosition
                                    ? "back to " + PageName(*onto)
                                    : "into " + PageName(*onto) + " (offset " + wrapped + ")";
      return PageName(last) +
             ": its recorded sizes lead past 4 GiB, where 32-bit file positions end (to offset " +
             std::to_string(end) + "), and wrap around " + where + cannotGoOn;
    }
    case ChainEnd::kReadError:
      return "reading the header behind " + PageName(last) + " failed";
    // The remaining endings are ordinary ones, such as the end of the file or bytes without a page
    // signature behind the last page.
    default:
      return "";
  }
}

// Needs the verdict from decoding this same page, because the overrun is worked out from it. The
// checks are independent, so one page can yield several findings; damage itself is left to
// CheckPage.
std::vector<Finding> PageFindings(const FaxFile& file, std::size_t index,
                                  const PageVerdict& decoded) {
  const PageInfo& page = file.page(index);
  std::vector<Finding> findings;
  if (const std::uint64_t overrun = file.DataOverrun(index, decoded); overrun > 0) {
    const std::uint64_t recordedEnd = std::uint64_t{page.dataOffset} + page.dataSize;
    // The range covers just the excess: data at 128 with a recorded size of 1000 and an overrun of
    // 20 give 1128 to 1148.
    findings.push_back({FindingKind::kDataOverrun, page.number, 0, 0, recordedEnd,
                        recordedEnd + overrun,
                        PageName(page) + ": its coded data run " + Bytes(overrun) +
                            " past their recorded size of " + Bytes(page.dataSize)});
  }
  const std::uint64_t dataStart = std::uint64_t{page.position} + kHeaderBytes;
  if (page.dataOffset != dataStart) {
    findings.push_back(AboutHeader(
        FindingKind::kDataOffset, page,
        PageName(page) + ": its data offset " + std::to_string(page.dataOffset) +
            " disagrees with where its data begin (" + std::to_string(dataStart) + ")"));
  }
  // Sizes that end the page inside its own data or thumbnail (an extra size that is negative,
  // sizes that wrap around) put the next page, or an appended one, over them. Offsets that
  // disagree are findings of their own, below, and sizes that do not run forward the chain's.
  const std::uint64_t pageEnd = std::uint64_t{page.position} + page.size;
  // The comparison means something only when the sizes run forward within 32 bits and both offsets
  // agree with the layout; otherwise another finding already covers the page.
  if (page.size >= kHeaderBytes && pageEnd <= UINT32_MAX && page.dataOffset == dataStart &&
      page.thumbnailFollowsData()) {
    const PageUse use = RecordedUse(page, file.chain().fileSize);
    const bool data = use.data.Reaches(pageEnd);
    if (data || use.thumbnail.Reaches(pageEnd)) {
      // One finding is made at most, and the data take precedence over the thumbnail. Its range
      // runs from the page's end to the end of the part that is cut into.
      const ByteRange& inside = data ? use.data : use.thumbnail;
      findings.push_back({FindingKind::kSizesInside, page.number, 0, 0, pageEnd, inside.end,
                          PageName(page) + ": its recorded sizes end the page at offset " +
                              std::to_string(pageEnd) + ", inside its own " +
                              (data ? "data (which run" : "thumbnail (which runs") + " to offset " +
                              std::to_string(inside.end) + ")"});
    }
  }
  if (!page.thumbnailFollowsData()) {
    findings.push_back(
        AboutHeader(FindingKind::kThumbnailOffset, page,
                    PageName(page) + ": its thumbnail offset " + std::to_string(page.thumbOffset) +
                        " disagrees with where its data end (" +
                        std::to_string(std::uint64_t{page.dataOffset} + page.dataSize) + ")"));
  }
  return findings;
}

// Damage goes into the report first and sets its flag; the findings counter counts just what
// PageFindings adds. A page that cannot be decoded at all returns early, since PageFindings needs
// a verdict.
PageCheck CheckPage(const FaxFile& file, std::size_t index) {
  PageCheck report;
  const PageInfo& info = file.page(index);
  const std::string page = "page " + std::to_string(index + 1);
  // Damage concerns the page's data as recorded.
  Finding damage{FindingKind::kDamaged,
                 info.number,
                 0,
                 0,
                 info.dataOffset,
                 std::uint64_t{info.dataOffset} + info.dataSize,
                 ""};
  // Data under a header that records no pixels decode to nothing, and would pass as sound.
  if (NoPixelsOverData(info)) {
    report.damaged = true;
    damage.message =
        page + " is damaged: " + DescribeNoPixels(info) + ", so none of them can be decoded";
    report.problems.push_back(std::move(damage));
    return report;
  }
  PageVerdict decoded;
  try {
    decoded = file.Validate(index);
  } catch (const Error& error) {
    // A decoding error becomes a problem in the report instead of leaving this function, so a
    // caller going through the pages can carry on with the next.
    report.damaged = true;
    damage.message = page + " is damaged: " + error.what();
    report.problems.push_back(std::move(damage));
    return report;
  }
  if (decoded.damage.damaged) {
    report.damaged = true;
    // The same condition under which DescribeDamage names rows. Otherwise both row fields stay 0,
    // so the fields and the message agree. The stored first row counts from 1.
    if (decoded.damage.damagedRows > 0 && decoded.damage.firstDamagedRow >= 0) {
      damage.firstRow = decoded.damage.firstDamagedRow + 1;
      damage.rows = decoded.damage.damagedRows;
    }
    damage.message = page + " is damaged: " +
                     DescribeDamage(decoded.damage.damagedRows, decoded.damage.firstDamagedRow);
    report.problems.push_back(std::move(damage));
  }
  for (Finding& finding : PageFindings(file, index, decoded)) {
    ++report.findings;
    report.problems.push_back(std::move(finding));
  }
  return report;
}

// A wrong page count can stand beside another finding, but a chain fault or a cut-off last page
// ends the search: behind either there is no dependable end from which to look for stray headers.
std::vector<Finding> ChainFindings(const FaxFile& file) {
  std::vector<Finding> findings;
  const std::vector<PageInfo>& pages = file.pages();
  const ChainReport& chain = file.chain();
  if (pages.empty()) return findings;
  const PageInfo& last = pages.back();

  int recorded = 0;
  for (const PageInfo& page : pages) recorded = std::max<int>(recorded, page.recordedPages);
  // Only a count above the pages found is reported. Append leaves earlier headers as they are, so
  // three pages appended in turn record 1, 2 and 3, and the highest still matches.
  if (recorded > static_cast<int>(pages.size())) {
    findings.push_back({FindingKind::kPageCount, 0, 0, 0, 0, 0,
                        "the page headers count " + std::to_string(recorded) +
                            " pages, but the chain of pages ends after " + PageName(last)});
  }

  if (std::string fault = DescribeChainFault(file); !fault.empty()) {
    findings.push_back(AboutHeader(FindingKind::kChainBreak, last, std::move(fault)));
    return findings;
  }
  const std::uint64_t lastEnd = std::uint64_t{last.position} + last.size;
  // A last page at 5000 of size 3000 ends at 8000; in a file of 7900 bytes it is 100 bytes short.
  // An end equal to the file size is fine.
  if (lastEnd > chain.fileSize) {
    findings.push_back({FindingKind::kCutShort, last.number, 0, 0, last.position, lastEnd,
                        PageName(last) + " is cut short: the file ends " +
                            Bytes(lastEnd - chain.fileSize) + " before the page's end"});
    return findings;
  }
  std::optional<StrayHeader> header;
  try {
    header = file.FindStrayHeader(lastEnd);
  } catch (const Error& failure) {
    // The failure is recorded so that a page count finding made above is not lost; header stays
    // empty and the block below is skipped.
    findings.push_back({FindingKind::kChainBreak, last.number, 0, 0, lastEnd, chain.fileSize,
                        "reading behind " + PageName(last) + " failed: " + failure.what()});
  }
  if (header) {
    // Page number 0 marks a finding about the file and not one page. The range is held to the
    // file's end, as a header cut short has fewer bytes than a full one.
    findings.push_back(
        {FindingKind::kStrayHeader, 0, 0, 0, header->offset,
         std::min<std::uint64_t>(header->offset + kHeaderBytes, chain.fileSize),
         "what looks like a page header" + std::string(header->complete ? "" : ", cut short,") +
             " lies at offset " + std::to_string(header->offset) + ", " +
             Bytes(header->offset - lastEnd) + " behind the end of the chain of pages"});
  }
  return findings;
}

}  // namespace faxpage
