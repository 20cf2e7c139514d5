// Appending pages to and deleting pages from an open, indexed fax page file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commit_pause.h"
#include "faxpage/codec.h"
#include "file_state.h"
#include "format/file_io.h"
#include "format/page_chain.h"
#include "format/page_move.h"
#include "page_use.h"

namespace faxpage {
namespace {

// The buffer through which deleted pages' followers move.
constexpr std::uint32_t kMoveBuffer = 1 << 20;

PageHeader HeaderOf(const EncodedPage& page, std::uint32_t position, std::size_t total) {
  PageHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.signature, kPageSignature, sizeof header.signature);
  StoreLe16(header.width, static_cast<std::uint32_t>(page.width));
  StoreLe16(header.height, static_cast<std::uint32_t>(page.height));
  header.compression = CompressionByte(page.coding == Coding::kGroup4);
  const std::uint32_t dataOffset = position + kPageHeaderSize;
  StoreLe32(header.dataOffset, dataOffset);
  StoreLe32(header.thumbOffset, dataOffset + static_cast<std::uint32_t>(page.data.size()));
  StoreLe16(header.pageCount, static_cast<std::uint32_t>(total));
  header.thumbRowBytes = page.thumbRowBytes;
  header.thumbRows = page.thumbRows;
  header.fineResolution = page.fine ? 1 : 0;
  StoreLe32(header.dataSize, static_cast<std::uint32_t>(page.data.size()));
  header.marker = 1;
  return header;
}

// Zeros written at once over the bytes a deletion vacates.
constexpr std::size_t kZeroBlock = 1 << 16;

const char kClearingFailed[] = "clearing the deleted pages' bytes failed";

}  // namespace

std::uint64_t FaxFile::State::ChainExtent() const {
  const PageInfo& last = pages.back();
  // A last page that does not run forward claims the rest of the file.
  if (chain.end == ChainEnd::kNotForward || chain.end == ChainEnd::kPast4GiB)
    return std::max(chain.fileSize, std::uint64_t{last.position} + kPageHeaderSize);
  return std::uint64_t{last.position} + last.size;
}

void FaxFile::State::ClearVacated(std::uint64_t oldEnd, std::uint64_t oldFileSize) {
  const std::uint32_t newEnd = chain.endPosition;
  if (newEnd >= oldEnd) return;
  if (oldFileSize <= oldEnd) {
    // Nothing but the old chain followed: the file ends where the chain now ends.
    if (newEnd < chain.fileSize) {
      std::error_code error;
      std::filesystem::resize_file(path, newEnd, error);
      if (error) throw Error(ErrorCode::kWriteFailed, kClearingFailed + (": " + error.message()));
    }
    chain.fileSize = newEnd;
    chain.bytesAfterChain = 0;
    chain.end = ChainEnd::kEndOfFile;
    return;
  }
  // Other bytes follow the old chain and stay where they are; the header's worth of zeros that
  // ended the chain already stands at its new end. Positions end at 4 GiB.
  const std::vector<std::uint8_t> zeros(kZeroBlock, 0);
  const std::uint64_t to = std::min<std::uint64_t>(oldEnd, UINT32_MAX);
  for (std::uint64_t at = std::uint64_t{newEnd} + kPageHeaderSize; at < to;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, zeros.size()));
    WriteAt(static_cast<std::uint32_t>(at), zeros.data(), count, kClearingFailed);
    at += count;
  }
}

std::uint32_t FaxFile::State::AppendPosition() const {
  if (pages.empty()) return 0;
  if (pages.size() >= static_cast<std::size_t>(kMaxPages))
    throw Error(ErrorCode::kFileFull, "the file already holds 32767 pages, the most it can");
  const PageInfo& last = pages.back();
  switch (chain.end) {
    case ChainEnd::kNotForward:
    case ChainEnd::kPast4GiB:
      throw Error(ErrorCode::kImpossibleSize,
                  PagePrefix(last) + "its sizes lead back into the file; no page can follow it");
    case ChainEnd::kReadError:
      throw Error(ErrorCode::kReadFailed, "the end of the page chain could not be read");
    default:
      break;
  }
  const std::uint32_t position = last.position + last.size;
  // A page found where the index saw the end means the file changed under it, and writing
  // there would overwrite that page.
  bool ends = false;
  {
    const std::lock_guard<std::mutex> held(lock);
    ends = position != UINT32_MAX && ChainEndsAt(file.handle(), position);
  }
  if (!ends)
    throw Error(ErrorCode::kReadFailed, "the end of the page chain could not be confirmed");
  return position;
}

void FaxFile::Append(const Bitmap& image, Coding coding) {
  state_->RequireWritable();
  Append(Encode(image, coding));
}

void FaxFile::Append(const EncodedPage& given) {
  State& s = *state_;
  s.RequireWritable();
  const std::size_t thumbnailBytes = std::size_t{given.thumbRowBytes} * given.thumbRows;
  if (given.width < 0 || given.width > 65535 || given.height < 0 || given.height > 65535 ||
      given.data.size() > UINT32_MAX)
    throw Error(ErrorCode::kBadImage, "the page's geometry cannot be recorded");
  EncodedPage computed;
  const EncodedPage* page = &given;
  if (given.thumbnail.size() != thumbnailBytes) {
    if (!given.thumbnail.empty())
      throw Error(ErrorCode::kBadImage, "the thumbnail does not match its recorded size");
    // No thumbnail given: reduce one from the decoded page, as a save would have.
    computed = given;
    const DecodedPage decoded = DecodeData(given.coding, given.data.data(), given.data.size(),
                                           given.width, given.height, given.fine);
    ReduceThumbnail(decoded.image, given.width, computed);
    page = &computed;
  }

  const std::uint32_t position = s.AppendPosition();
  // The pages already there are checked once, at the first append: the pages appended behind
  // them use only their own bytes.
  if (!s.appendChecked && !s.pages.empty()) RequireAppendKeepsPages(*this, position);
  s.appendChecked = true;
  const std::uint64_t end =
      std::uint64_t{position} + kPageHeaderSize + page->data.size() + page->thumbnail.size();
  if (end > UINT32_MAX)
    throw Error(ErrorCode::kImpossibleSize, "the page would end beyond 4 GiB, where positions end");

  const std::size_t total = s.pages.size() + 1;
  const PageHeader header = HeaderOf(*page, position, total);
  // The first page of a batch goes in without its signature, which CommitAppends writes.
  PageHeader written = header;
  if (s.batchOpen && s.pages.size() == s.batchFirst)
    std::memset(written.signature, 0, sizeof written.signature);
  const std::string failed = "writing page " + std::to_string(total) + " failed";
  s.WriteAt(position + kPageHeaderSize, page->data.data(), page->data.size(), failed);
  s.WriteAt(position + kPageHeaderSize + static_cast<std::uint32_t>(page->data.size()),
            page->thumbnail.data(), page->thumbnail.size(), failed);
  // Bytes behind the new page (left by an append that was killed, or never part of a page)
  // must not be taken for the next page once this one joins the chain: a signature standing
  // where the page ends is cleared before the page's own is written.
  if (end < s.chain.fileSize) {
    std::vector<std::uint8_t> behind;
    s.ReadAt(static_cast<std::uint32_t>(end), sizeof kPageSignature, behind);
    if (behind.size() == sizeof kPageSignature && IsPageSignature(behind.data())) {
      const std::uint8_t zeros[sizeof kPageSignature] = {};
      s.WriteAt(static_cast<std::uint32_t>(end), zeros, sizeof zeros, failed);
    }
  }
  {
    const std::lock_guard<std::mutex> held(s.lock);
    if (!WritePageHeader(s.file.handle(), position, written))
      throw Error(ErrorCode::kWriteFailed, failed + ": writing its header to the file failed");
  }

  ChainPage added{position, PageSize(header), header};
  PageInfo info;
  info.number = static_cast<int>(total);
  info.position = position;
  info.size = added.size;
  info.width = page->width;
  info.height = page->height;
  info.coding = page->coding;
  info.fine = page->fine;
  info.dataOffset = position + kPageHeaderSize;
  info.dataSize = static_cast<std::uint32_t>(page->data.size());
  info.thumbOffset = info.dataOffset + info.dataSize;
  info.thumbRowBytes = page->thumbRowBytes;
  info.thumbRows = page->thumbRows;
  info.recordedPages = static_cast<std::uint16_t>(total);
  s.pages.push_back(info);
  s.countsStale = total > 1;
  s.chain.endPosition = static_cast<std::uint32_t>(end);
  s.chain.fileSize = std::max(s.chain.fileSize, end);
  s.chain.bytesAfterChain = s.chain.fileSize - end;
  s.chain.end = s.chain.bytesAfterChain == 0 ? ChainEnd::kEndOfFile : ChainEnd::kBadSignature;
  if (s.batchOpen) PauseAfterBatchedAppend(s.pages.size() - s.batchFirst);
}

void FaxFile::BeginAppends() {
  State& s = *state_;
  s.RequireWritable();
  if (s.batchOpen) return;
  s.batchOpen = true;
  s.batchFirst = s.pages.size();
  s.chainBeforeBatch = s.chain;
  s.countsStaleBeforeBatch = s.countsStale;
}

void FaxFile::CommitAppends() {
  State& s = *state_;
  if (!s.batchOpen) return;
  if (s.pages.size() == s.batchFirst) {
    s.batchOpen = false;
    return;
  }
  const PageInfo& first = s.pages[s.batchFirst];
  try {
    s.WriteAt(first.position, kPageSignature, sizeof kPageSignature,
              "adding pages " + std::to_string(first.number) + " to " +
                  std::to_string(s.pages.size()) + " to the chain failed");
  } catch (const Error&) {
    s.DropBatch();
    throw;
  }
  s.batchOpen = false;
}

void FaxFile::State::DropBatch() {
  if (!batchOpen) return;
  batchOpen = false;
  if (pages.size() == batchFirst) return;
  // The dropped pages were never part of the chain: the first one has no signature. What they
  // added to the file is cut off again; a failure to cut leaves bytes no chain reaches.
  const std::uint64_t grown = chain.fileSize;
  pages.resize(batchFirst);
  chain = chainBeforeBatch;
  countsStale = countsStaleBeforeBatch;
  appendChecked = false;
  if (grown > chain.fileSize) {
    std::error_code ignored;
    std::filesystem::resize_file(path, chain.fileSize, ignored);
  }
}

void FaxFile::Delete(std::size_t index) {
  Delete(std::vector<std::size_t>{index});
}

void FaxFile::Delete(const std::vector<std::size_t>& indices) {
  State& s = *state_;
  s.RequireWritable();
  std::vector<bool> doomed(s.pages.size(), false);
  std::size_t count = 0;
  for (const std::size_t index : indices) {
    s.Page(index);
    if (!doomed[index]) ++count;
    doomed[index] = true;
  }
  if (count == 0) return;
  if (count == s.pages.size())
    throw Error(ErrorCode::kLastPage, "deleting would leave the file without pages");

  const auto first =
      static_cast<std::size_t>(std::find(doomed.begin(), doomed.end(), true) - doomed.begin());
  // Every page that moves is checked before the first write: it must run forward and lie
  // wholly within the file, or the move would copy bytes that are not there.
  for (std::size_t i = first; i < s.pages.size(); ++i) {
    if (doomed[i]) continue;
    const PageInfo& page = s.pages[i];
    if (ForwardFrom(page.position, page.size) != ChainStep::kPage ||
        std::uint64_t{page.position} + page.size > s.chain.fileSize)
      throw Error(ErrorCode::kImpossibleSize,
                  PagePrefix(page) +
                      "it cannot be moved: its recorded size runs past the end of "
                      "the file or wraps around");
  }

  // No page that stays may lose a byte it is read from: neither a page in front, whose bytes
  // the moves write over, nor a page that moves, which takes only its own bytes along.
  RequireDeleteKeepsPages(*this, doomed, first);

  // What the old chain takes up: a deleted last page whose codes run on behind it takes those
  // bytes too. The pages' bytes are cleared once the moves are done.
  const std::uint64_t oldFileSize = s.chain.fileSize;
  std::uint64_t oldEnd = s.ChainExtent();
  if (doomed.back()) {
    const std::size_t last = s.pages.size() - 1;
    try {
      const std::uint64_t overrun = DataOverrun(last, Validate(last));
      if (overrun != 0)
        oldEnd = std::max(
            oldEnd, std::uint64_t{s.pages[last].dataOffset} + s.pages[last].dataSize + overrun);
    } catch (const Error&) {
      // The page's codes cannot be read: what the chain records is cleared.
    }
  }

  const std::size_t total = s.pages.size() - count;
  std::vector<std::uint8_t> buffer(kMoveBuffer);
  std::vector<PageInfo> kept(s.pages.begin(), s.pages.begin() + static_cast<std::ptrdiff_t>(first));
  std::uint32_t to = s.pages[first].position;
  for (std::size_t i = first; i < s.pages.size(); ++i) {
    if (doomed[i]) continue;
    PageInfo page = s.pages[i];
    const std::uint32_t shift = page.position - to;
    std::vector<std::uint8_t> bytes;
    s.ReadAt(page.position, kPageHeaderSize, bytes);
    if (bytes.size() != kPageHeaderSize)
      throw Error(ErrorCode::kReadFailed, "moving page " + std::to_string(page.number) +
                                              " failed: reading its header failed");
    PageHeader header;
    std::memcpy(&header, bytes.data(), kPageHeaderSize);
    StoreLe16(header.pageCount, static_cast<std::uint32_t>(total));
    StoreLe32(header.dataOffset, page.dataOffset - shift);
    StoreLe32(header.thumbOffset, page.thumbOffset - shift);
    s.WriteAt(to, reinterpret_cast<const std::uint8_t*>(&header), kPageHeaderSize,
              "moving page " + std::to_string(page.number) + " failed");
    {
      const std::lock_guard<std::mutex> held(s.lock);
      switch (MoveBytesDown(s.file.handle(), page.position + kPageHeaderSize, to + kPageHeaderSize,
                            page.size - kPageHeaderSize, buffer.data(), kMoveBuffer)) {
        case MoveOutcome::kMoved:
          break;
        case MoveOutcome::kReadShort:
          throw Error(ErrorCode::kReadFailed, "moving page " + std::to_string(page.number) +
                                                  " failed: a read from the file came back short");
        case MoveOutcome::kWriteShort:
          throw Error(ErrorCode::kWriteFailed, "moving page " + std::to_string(page.number) +
                                                   " failed: a write to the file came back short");
      }
    }
    page.position = to;
    page.dataOffset -= shift;
    page.thumbOffset -= shift;
    page.recordedPages = static_cast<std::uint16_t>(total);
    kept.push_back(page);
    to += page.size;
  }
  // The chain ends at its new end once a header's worth of zeros stands there: whatever
  // stood there (a deleted page's header, or an old header) leaves no signature or sizes a
  // lenient reader could take for a page. At least one page of 128 bytes or more went, so
  // this never grows the file.
  const std::uint8_t zeros[kPageHeaderSize] = {};
  s.WriteAt(to, zeros, sizeof zeros, "ending the page chain failed");

  for (std::size_t i = 0; i < kept.size(); ++i) kept[i].number = static_cast<int>(i + 1);
  s.pages = std::move(kept);
  s.countsStale = std::any_of(s.pages.begin(), s.pages.end(), [&](const PageInfo& p) {
    return p.recordedPages != static_cast<std::uint16_t>(total);
  });
  s.chain.end = ChainEnd::kBadSignature;
  s.chain.endPosition = to;
  s.chain.bytesAfterChain = s.chain.fileSize > to ? s.chain.fileSize - to : 0;
  s.appendChecked = false;
  s.ClearVacated(oldEnd, oldFileSize);
}

}  // namespace faxpage
