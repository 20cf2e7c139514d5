// What an edit may touch: never a byte a page that stays in the file is read from.
#include "page_use.h"

#include <algorithm>

#include "faxpage/error.h"
#include "file_state.h"

namespace faxpage {
namespace {

std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string Name(const PageInfo& page) {
  return "page " + std::to_string(page.number);
}

// The recorded stretch of count bytes at offset, as far as the file holds it.
ByteRange InFile(std::uint64_t offset, std::uint64_t count, std::uint64_t fileSize) {
  if (offset >= fileSize) return {offset, offset};
  return {offset, std::min(offset + count, fileSize)};
}

// "page 2's coded data run to offset 1100" or "page 2's thumbnail runs to offset 1100".
std::string Reaching(const PageInfo& page, const PageUse& use) {
  const bool data = &use.Furthest() == &use.data;
  return Name(page) + (data ? "'s coded data run" : "'s thumbnail runs") + " to offset " +
         std::to_string(use.Furthest().end);
}

}  // namespace

bool NoPixelsOverData(const PageInfo& page) {
  return (page.width == 0 || page.height == 0) && page.dataSize > kMostEndCodeBytes;
}

std::string DescribeNoPixels(const PageInfo& page) {
  const std::string size = page.height == 0 ? "0 rows high" : "0 pixels wide";
  return "it is " + size + " over " + Bytes(page.dataSize) + " of data";
}

PageUse RecordedUse(const PageInfo& page, std::uint64_t fileSize) {
  PageUse use;
  use.data = InFile(page.dataOffset, page.dataSize, fileSize);
  use.thumbnail =
      InFile(page.thumbOffset, std::uint64_t{page.thumbRowBytes} * page.thumbRows, fileSize);
  use.codesEndKnown = !NoPixelsOverData(page);
  return use;
}

PageUse DecodedUse(const FaxFile& file, std::size_t index) {
  const PageInfo& page = file.page(index);
  PageUse use = RecordedUse(page, file.chain().fileSize);
  if (!use.codesEndKnown) return use;
  const std::uint64_t overrun = file.DataOverrun(index, file.Validate(index));
  if (overrun > 0)
    use.data.end = std::max(use.data.end, std::uint64_t{page.dataOffset} + page.dataSize + overrun);
  return use;
}

void RequireAppendKeepsPages(const FaxFile& file, std::uint32_t position) {
  const std::vector<PageInfo>& pages = file.pages();
  const std::uint64_t fileSize = file.chain().fileSize;
  const PageInfo& last = pages.back();
  const std::uint64_t lastEnd = std::uint64_t{last.position} + last.size;
  if (lastEnd > fileSize)
    throw Error(ErrorCode::kImpossibleSize,
                PagePrefix(last) + "its recorded size runs " + Bytes(lastEnd - fileSize) +
                    " past the end of the file; a page appended behind it would leave a gap " +
                    "of that size");
  // A page's codes run on past its recorded data only into the bytes behind them: a page in
  // front of the last whose bytes lie within its own is read from bytes in front of the last
  // page, which an append does not touch.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageInfo& page = pages[i];
    const bool isLast = i + 1 == pages.size();
    PageUse use = RecordedUse(page, fileSize);
    if (isLast || !use.Within(page.position, std::uint64_t{page.position} + page.size))
      use = DecodedUse(file, i);
    if (isLast && !use.codesEndKnown)
      throw Error(ErrorCode::kDamagingEdit,
                  PagePrefix(page) + DescribeNoPixels(page) +
                      ", so where its codes end cannot be told; a page appended behind it " +
                      "could overwrite them");
    if (use.data.Reaches(position) || use.thumbnail.Reaches(position))
      throw Error(ErrorCode::kDamagingEdit,
                  Reaching(page, use) + ", beyond the end of the chain of pages at offset " +
                      std::to_string(position) + "; a page appended there would overwrite " +
                      "them and damage " + Name(page));
  }
}

void RequireDeleteKeepsPages(const FaxFile& file, const std::vector<bool>& doomed,
                             std::size_t first) {
  const std::vector<PageInfo>& pages = file.pages();
  const std::uint64_t fileSize = file.chain().fileSize;
  const std::string deleting = "deleting page " + std::to_string(first + 1);
  // The pages in front stay where they are, and every byte from the first deleted page on is
  // written over, or cut off the end of the file.
  const std::uint32_t start = pages[first].position;
  for (std::size_t i = 0; i < first; ++i) {
    const PageInfo& page = pages[i];
    const bool inFront = i + 1 == first;
    PageUse use = RecordedUse(page, fileSize);
    if (inFront || !use.Within(page.position, std::uint64_t{page.position} + page.size))
      use = DecodedUse(file, i);
    if (inFront && !use.codesEndKnown)
      throw Error(ErrorCode::kDamagingEdit, PagePrefix(page) + DescribeNoPixels(page) +
                                                ", so where its codes end cannot be told; " +
                                                deleting + " behind it could cut them");
    if (use.data.Reaches(start) || use.thumbnail.Reaches(start))
      throw Error(ErrorCode::kDamagingEdit, Reaching(page, use) + ", beyond offset " +
                                                std::to_string(start) + " where page " +
                                                std::to_string(first + 1) + " begins; " + deleting +
                                                " would overwrite them and damage " + Name(page));
  }
  // A page that moves takes its own bytes along, header to the end of its recorded size, and
  // its offsets are moved by as much: its data and thumbnail must lie among them. Codes that
  // run on into its own thumbnail or extra block move with it.
  for (std::size_t i = first; i < pages.size(); ++i) {
    if (doomed[i]) continue;
    const PageInfo& page = pages[i];
    const std::uint64_t pageEnd = std::uint64_t{page.position} + page.size;
    const PageUse use = DecodedUse(file, i);
    if (!use.codesEndKnown)
      throw Error(ErrorCode::kDamagingMove, PagePrefix(page) + DescribeNoPixels(page) +
                                                ", so where its codes end cannot be told; " +
                                                deleting +
                                                " would move it and could leave them behind");
    if (use.Within(page.position, pageEnd)) continue;
    const std::uint64_t recordedEnd = std::uint64_t{page.dataOffset} + page.dataSize;
    if (use.data.end > recordedEnd && use.data.end > pageEnd &&
        use.thumbnail.Within(page.position, pageEnd) && use.data.begin >= page.position)
      throw Error(ErrorCode::kDamagingMove,
                  Name(page) + "'s coded data run " + Bytes(use.data.end - recordedEnd) +
                      " past their recorded size, beyond the end of the page; " + deleting +
                      " would move it without them and damage it");
    const bool data = !use.data.Within(page.position, pageEnd);
    const ByteRange& outside = data ? use.data : use.thumbnail;
    throw Error(ErrorCode::kDamagingMove,
                Name(page) + (data ? "'s data (offset " : "'s thumbnail (offset ") +
                    std::to_string(outside.begin) + " to " + std::to_string(outside.end) +
                    (data ? ") lie" : ") lies") + " outside the page (offset " +
                    std::to_string(page.position) + " to " + std::to_string(pageEnd) + "); " +
                    deleting + " would move the page without them and damage it");
  }
}

}  // namespace faxpage
