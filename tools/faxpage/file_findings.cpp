/*
 * Judges a file's structure from the page index and chain report that the library built when it
 * opened the file. DescribeChainFault words a broken chain, and ChainFindings builds on it,
 * looking at the bytes behind the last page when the chain ended without such a fault.
 * PageFindings and DamagingMove both rest on how far a page's codes overrun their recorded size,
 * which takes a decoded page to find out. An empty string or list means there is nothing to
 * report.
 */
#include "file_findings.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "faxpage/codec.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"

namespace faxpage {
namespace {

std::string PageName(const PageInfo& page) {
  return "page " + std::to_string(page.number);
}

std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The page whose bytes hold offset, or nullptr.
const PageInfo* PageHolding(const std::vector<PageInfo>& pages, std::uint64_t offset) {
  for (const PageInfo& page : pages) {
    // The range is half-open, so an offset at a page's end belongs to the next page, and a page of
    // size 0 holds nothing. The sum is made in 64 bits because position plus size can pass 4 GiB.
    if (offset >= page.position && offset < std::uint64_t{page.position} + page.size) return &page;
  }
  return nullptr;
}

}  // namespace

std::string DescribeChainFault(const FaxFile& file) {
  // A file without pages has no last page to name, and back() on an empty vector is undefined.
  if (file.empty()) return "";
  const PageInfo& last = file.pages().back();
  const ChainReport& chain = file.chain();
  const std::string cannotGoOn = ", so the next page cannot be found; the file is damaged there";
  switch (chain.end) {
    case ChainEnd::kNotForward:
      return PageName(last) + ": its recorded sizes add up to " + Bytes(last.size) +
             ", less than its header" + cannotGoOn;
    case ChainEnd::kPast4GiB: {
      // The next header's 32-bit position wraps around to a page in front (or this one).
      const std::uint64_t end = std::uint64_t{last.position} + last.size;
      // For a last page at 4294967000 with size 500, end is 4294967500 and the wrapped 32-bit
      // position is 204. If a page starts at 204 the text says "back to" it, if 204 lies inside
      // one "into" it with the offset, and otherwise just "back into the file".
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
    // A last page cut short by the end of the file gets no words here; ChainFindings detects that
    // from the file size.
    default:
      return "";
  }
}

std::vector<std::string> PageFindings(const FaxFile& file, std::size_t index,
                                      const DecodedPage& decoded) {
  const PageInfo& page = file.page(index);
  std::vector<std::string> findings;
  if (const std::uint64_t overrun = file.DataOverrun(index, decoded); overrun > 0) {
    findings.push_back(PageName(page) + ": its coded data run " + Bytes(overrun) +
                       " past their recorded size of " + Bytes(page.dataSize));
  }
  const std::uint64_t dataStart = std::uint64_t{page.position} + kHeaderBytes;
  if (page.dataOffset != dataStart) {
    findings.push_back(PageName(page) + ": its data offset " + std::to_string(page.dataOffset) +
                       " disagrees with where its data begin (" + std::to_string(dataStart) + ")");
  }
  if (!page.thumbnailFollowsData()) {
    findings.push_back(PageName(page) + ": its thumbnail offset " +
                       std::to_string(page.thumbOffset) + " disagrees with where its data end (" +
                       std::to_string(std::uint64_t{page.dataOffset} + page.dataSize) + ")");
  }
  return findings;
}

std::vector<std::string> ChainFindings(const FaxFile& file) {
  std::vector<std::string> findings;
  const std::vector<PageInfo>& pages = file.pages();
  const ChainReport& chain = file.chain();
  if (pages.empty()) return findings;
  const PageInfo& last = pages.back();

  int recorded = 0;
  // The largest count decides, so one header with a lower count cannot hide missing pages: three
  // pages recording 5, 5 and 4 give 5, which exceeds 3. Headers that count too few pages are no
  // finding.
  for (const PageInfo& page : pages) recorded = std::max<int>(recorded, page.recordedPages);
  if (recorded > static_cast<int>(pages.size())) {
    findings.push_back("the page headers count " + std::to_string(recorded) +
                       " pages, but the chain of pages ends after " + PageName(last));
  }

  // After a fault the last page's sizes do not lead to a usable end, so the checks below, which
  // start from that end, are left out.
  if (std::string fault = DescribeChainFault(file); !fault.empty()) {
    findings.push_back(std::move(fault));
    return findings;
  }
  const std::uint64_t lastEnd = std::uint64_t{last.position} + last.size;
  // With lastEnd 5000 and a file of 4700 bytes the finding says 300 bytes. Nothing can lie behind
  // such a page, so the search is skipped.
  if (lastEnd > chain.fileSize) {
    findings.push_back(PageName(last) + " is cut short: the file ends " +
                       Bytes(lastEnd - chain.fileSize) + " before the page's end");
    return findings;
  }
  std::optional<StrayHeader> header;
  // A failed search becomes a finding of its own, so the ones already collected are still
  // returned.
  try {
    header = file.FindStrayHeader(lastEnd);
  } catch (const Error& failure) {
    findings.push_back("reading behind " + PageName(last) + " failed: " + failure.what());
  }
  if (header) {
    findings.push_back("what looks like a page header" +
                       std::string(header->complete ? "" : ", cut short,") + " lies at offset " +
                       std::to_string(header->offset) + ", " + Bytes(header->offset - lastEnd) +
                       " behind the end of the chain of pages");
  }
  return findings;
}

std::string DamagingMove(const std::string& path, const std::vector<int>& deleted) {
  if (deleted.empty()) return "";
  // The set sorts the numbers and drops duplicates, so its first element is the lowest page
  // deleted, whatever order the caller used.
  const std::set<int> gone(deleted.begin(), deleted.end());
  try {
    const FaxFile file = FaxFile::Open(path);
    // Page numbers are 1-based: the first page that moves is the one behind the first deleted.
    for (auto index = static_cast<std::size_t>(*gone.begin()); index < file.size(); ++index) {
      // Deleted pages do not move. With pages 2 and 4 of 5 deleted, the loop starts at index 2 and
      // examines pages 3 and 5.
      if (gone.count(static_cast<int>(index) + 1) != 0) continue;
      const PageInfo& page = file.page(index);
      const std::uint64_t overrun = file.DataOverrun(index, file.Decode(index));
      // A move carries the whole page along, its thumbnail and extra block too: only codes that
      // run on behind the page's end stay behind.
      const std::uint64_t codesEnd = std::uint64_t{page.dataOffset} + page.dataSize + overrun;
      const std::uint64_t pageEnd = std::uint64_t{page.position} + page.size;
      // A page at 1000 with size 600 ends at 1600. Data recorded as 300 bytes from 1100 with an
      // overrun of 150 end at 1550 and move along; an overrun of 250 ends at 1650, past the page,
      // and is reported.
      if (overrun == 0 || codesEnd <= pageEnd) continue;
      return PageName(page) + "'s coded data run " + Bytes(overrun) +
             " past their recorded size, beyond the end of the page; deleting page " +
             std::to_string(*gone.begin()) +
             " would move it without them and damage it (faxpage check shows what is wrong)";
    }
  } catch (const Error&) {
  }
  return "";
}

}  // namespace faxpage
