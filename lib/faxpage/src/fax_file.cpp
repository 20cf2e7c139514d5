// Opening, indexing and reading a fax page file.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "edit_lock_held.h"
#include "faxpage/codec.h"
#include "file_state.h"
#include "format/file_io.h"
#include "format/page_chain.h"
#include "pending_edit.h"
#include "system_cause.h"

namespace faxpage {
namespace {

constexpr std::int32_t kReadOnlyFlags = host_open::kBinary;
constexpr std::int32_t kReadWriteFlags = host_open::kBinary | host_open::kReadWrite;
// Truncation empties a file that already exists, so these flags belong to Create alone.
constexpr std::int32_t kCreateFlags =
    host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate;

// The largest transfer handed to the host at once (its counts are signed 32-bit).
constexpr std::size_t kTransferChunk = 1 << 20;

// Index calls this once the walk has stopped, so kPage does not arrive from there; it shares the
// result of a regular end.
ChainEnd EndOf(ChainStep step) {
  switch (step) {
    case ChainStep::kShortTail:
      return ChainEnd::kShortTail;
    case ChainStep::kBadSignature:
      return ChainEnd::kBadSignature;
    case ChainStep::kReadError:
      return ChainEnd::kReadError;
    case ChainStep::kNotForward:
      return ChainEnd::kNotForward;
    case ChainStep::kPast4GiB:
      return ChainEnd::kPast4GiB;
    case ChainStep::kPage:
    case ChainStep::kEndOfFile:
      break;
  }
  return ChainEnd::kEndOfFile;
}

// Copies the header as recorded, without checking that offsets and sizes lie in the file; the read
// methods find that out. page.size must already be set.
PageInfo InfoOf(const ChainPage& page, int number) {
  const PageHeader& h = page.header;
  PageInfo info;
  info.number = number;
  info.position = page.position;
  info.size = page.size;
  info.width = LoadLe16(h.width);
  info.height = LoadLe16(h.height);
  info.coding = IsGroup4(h) ? Coding::kGroup4 : Coding::kGroup3;
  info.fine = IsFine(h);
  info.dataOffset = LoadLe32(h.dataOffset);
  info.dataSize = LoadLe32(h.dataSize);
  info.thumbOffset = LoadLe32(h.thumbOffset);
  info.thumbRowBytes = h.thumbRowBytes;
  info.thumbRows = h.thumbRows;
  info.extraSize = LoadLe32(h.extraSize);
  info.recordedPages = LoadLe16(h.pageCount);
  return info;
}

// A failure gives 0 instead of an error. Index then reports no bytes after the chain, and Decode
// does not read on behind the recorded data.
std::uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

std::string PagePrefix(const PageInfo& page) {
  return "page " + std::to_string(page.number) + ": ";
}

bool SeekToFar(FileHandle handle, std::uint64_t offset) {
  // An absolute seek reaches 4 GiB - 1 at most; the rest of the way goes in relative steps,
  // each checked by the low 32 bits of the position the host reports.
  const std::uint64_t start = std::min<std::uint64_t>(offset, UINT32_MAX);
  if (!SeekTo(handle, static_cast<std::uint32_t>(start))) return false;
  for (std::uint64_t at = start; at < offset;) {
    const std::uint64_t step = std::min<std::uint64_t>(offset - at, INT32_MAX);
    at += step;
    if (static_cast<std::uint32_t>(
            hostSeek(handle, static_cast<std::int32_t>(step), host_seek::kFromCurrent)) !=
        static_cast<std::uint32_t>(at))
      return false;
  }
  return true;
}

void ReadFileAt(FileHandle handle, std::uint64_t offset, std::size_t count,
                std::vector<std::uint8_t>& out) {
  // The buffer grows with what arrives, so that a recorded size of gigabytes in a small file
  // costs no more than the file holds.
  out.clear();
  ClearSystemCause();
  if (!SeekToFar(handle, offset))
    throw Error(ErrorCode::kReadFailed, "seeking in the file failed", SystemCause());
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = std::min(count - done, kTransferChunk);
    out.resize(done + chunk);
    ClearSystemCause();
    const std::int32_t got = hostRead(handle, out.data() + done, static_cast<std::int32_t>(chunk));
    if (got < 0) throw Error(ErrorCode::kReadFailed, "a read from the file failed", SystemCause());
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < chunk) break;
  }
  out.resize(done);
}

void FaxFile::State::ReadAt(std::uint32_t offset, std::size_t count,
                            std::vector<std::uint8_t>& out) const {
  // Seek and transfer share one file position, so the lock spans both. It is not recursive: code
  // that already holds it must call ReadFileAt directly.
  const std::lock_guard<std::mutex> held(lock);
  ReadFileAt(file.handle(), offset, count, out);
}

void FaxFile::State::WriteAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count,
                             const std::string& what) {
  if (count == 0) return;
  const std::lock_guard<std::mutex> held(lock);
  ClearSystemCause();
  if (!SeekTo(file.handle(), offset))
    throw Error(ErrorCode::kWriteFailed, what + ": seeking in the file failed", SystemCause());
  for (std::size_t done = 0; done < count;) {
    const auto chunk = static_cast<std::int32_t>(std::min(count - done, kTransferChunk));
    ClearSystemCause();
    const std::int32_t written = hostWrite(file.handle(), bytes + done, chunk);
    if (written != chunk) {
      // The host retries a partial write, so one that stays short met an error (a full disk),
      // whose words the message carries.
      const std::error_code cause = SystemCause();
      throw Error(ErrorCode::kWriteFailed,
                  what +
                      (written < 0 ? ": a write to the file failed"
                                   : ": a write to the file came back short") +
                      (cause ? ": " + cause.message() : std::string()),
                  cause);
    }
    done += static_cast<std::size_t>(chunk);
  }
}

// The index is 0-based while the message counts from 1. The reference holds only until pages is
// changed.
const PageInfo& FaxFile::State::Page(std::size_t index) const {
  if (index >= pages.size())
    throw Error(ErrorCode::kNoSuchPage, "page " + std::to_string(index + 1) +
                                            " does not exist (the file has " +
                                            std::to_string(pages.size()) + " pages)");
  return pages[index];
}

void FaxFile::State::RequireWritable() const {
  if (!writable) throw Error(ErrorCode::kReadOnly, "the file was opened for reading only");
}

void FaxFile::State::Index(bool allowEmpty) {
  const FileHandle handle = file.handle();
  chain = ChainReport{};
  chain.fileSize = FileSize(OpenedName());
  pages.clear();
  ChainPage page;
  ClearSystemCause();
  const ChainStep first = ReadChainStep(handle, 0, page.header);
  if (first == ChainStep::kReadError) {
    const std::error_code cause = SystemCause();
    // A folder opens for reading on some systems, but does not read.
    if (cause == std::errc::is_a_directory)
      throw Error(ErrorCode::kOpenFailed, "the file is a folder", cause);
    throw Error(ErrorCode::kReadFailed, "reading the first page header failed", cause);
  }
  if (first != ChainStep::kPage) {
    if (allowEmpty && first == ChainStep::kEndOfFile) return;
    throw Error(ErrorCode::kNotFaxFile, "not a fax page file");
  }
  page.size = PageSize(page.header);
  for (;;) {
    pages.push_back(InfoOf(page, static_cast<int>(pages.size() + 1)));
    ChainPage next;
    const ChainStep step = StepToNextPage(handle, page, next);
    if (step != ChainStep::kPage) {
      chain.end = EndOf(step);
      break;
    }
    page = next;
  }
  const std::uint64_t end = std::uint64_t{page.position} + page.size;
  chain.endPosition = page.position + page.size;
  chain.bytesAfterChain = chain.fileSize > end ? chain.fileSize - end : 0;
  // Counts that disagree with the chain are only put right when the file is changed.
  countsStale = false;
}

FaxFile::FaxFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
FaxFile::FaxFile(FaxFile&&) noexcept = default;
// The file held so far is closed first, which may write its page counts. Its errors are swallowed
// because an exception leaving a noexcept function ends the program. Without the self-check,
// moving an object onto itself would close its own file.
FaxFile& FaxFile::operator=(FaxFile&& other) noexcept {
  if (this != &other) {
    try {
      if (state_) Close();
    } catch (const Error&) {
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

FaxFile::~FaxFile() {
  try {
    // A moved-from object has no state and nothing to close.
    if (state_) Close();
  } catch (const Error&) {
    // Page counts are advisory: nothing reads them to find pages. Close reports the failure.
  }
}

void FaxFile::State::OpenAndIndex(std::int32_t flags, std::int32_t mode, bool allowEmpty) {
  const std::string& name = OpenedName();
  ClearSystemCause();
  if (!file.Open(name.c_str(), flags, mode)) {
    const std::error_code cause = SystemCause();
    if (cause == std::errc::is_a_directory)
      throw Error(ErrorCode::kOpenFailed, "the file is a folder", cause);
    throw Error(ErrorCode::kOpenFailed,
                writable ? "cannot open the file for writing" : "cannot open the file", cause);
  }
  Index(allowEmpty);
}

void FaxFile::State::LockForChanges() {
  editLock = LockUnlessHeld(path);
  // Without a lock of its own or the program's, the file does not open for writing, and the
  // open that follows says so.
  if (editLock || ProgramHoldsEditLock(path)) notes = FinishPendingEdit(path);
}

FaxFile FaxFile::Open(const std::string& path, Mode mode) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->writable = mode == Mode::kReadWrite;
  if (state->writable) {
    state->LockForChanges();
  } else {
    PendingRead pending = SettleForReading(path);
    state->notes = std::move(pending.notes);
    if (pending.copy.get() >= 0) {
      state->heldDescriptor = std::move(pending.copy);
      state->openedAs = DescriptorPath(state->heldDescriptor.get());
    }
  }
  state->OpenAndIndex(state->writable ? kReadWriteFlags : kReadOnlyFlags,
                      state->writable ? host_open::kModeWrite : host_open::kModeRead, false);
  return FaxFile(std::move(state));
}

FaxFile FaxFile::Create(const std::string& path) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->writable = true;
  // An existing file is locked before it is emptied, a new one once it exists.
  std::error_code missing;
  const bool existed = std::filesystem::exists(path, missing);
  if (existed) state->LockForChanges();
  ClearSystemCause();
  if (!state->file.Open(path.c_str(), kCreateFlags, host_open::kModeWrite))
    throw Error(ErrorCode::kCreateFailed, "cannot create the file", SystemCause());
  if (!existed) state->editLock = LockUnlessHeld(path);
  return FaxFile(std::move(state));
}

FaxFile FaxFile::OpenForAppend(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) return Create(path);
  auto state = std::make_unique<State>();
  state->path = path;
  state->writable = true;
  state->LockForChanges();
  state->OpenAndIndex(kReadWriteFlags, host_open::kModeWrite, true);
  return FaxFile(std::move(state));
}

void FaxFile::Close() {
  if (!state_ || !state_->file.IsOpen()) return;
  state_->DropBatch();
  try {
    Flush();
  } catch (...) {
    state_->file.Close();
    state_->editLock.reset();
    throw;
  }
  state_->file.Close();
  state_->editLock.reset();
}

void FaxFile::Flush() {
  State& s = *state_;
  // Counts that counted pages not yet in the chain would be wrong if the batch were dropped.
  if (!s.countsStale || s.batchOpen) return;
  s.RequireWritable();
  // The low 16 bits of the total, little-endian, at offset 101 of every header that records
  // another count.
  const auto total = static_cast<std::uint16_t>(s.pages.size());
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(total),
                                 static_cast<std::uint8_t>(total >> 8)};
  for (PageInfo& page : s.pages) {
    if (page.recordedPages == total) continue;
    s.WriteAt(page.position + offsetof(PageHeader, pageCount), bytes, sizeof bytes,
              "writing the page count of page " + std::to_string(page.number) + " failed");
    page.recordedPages = total;
  }
  s.countsStale = false;
}

const std::vector<std::string>& FaxFile::notes() const {
  return state_->notes;
}
const std::string& FaxFile::path() const {
  return state_->path;
}
const DecodeLimits& FaxFile::decodeLimits() const {
  return state_->limits;
}
void FaxFile::SetDecodeLimits(const DecodeLimits& limits) {
  state_->limits = limits;
}
bool FaxFile::writable() const {
  return state_->writable;
}
std::size_t FaxFile::size() const {
  return state_->pages.size();
}
const PageInfo& FaxFile::page(std::size_t index) const {
  return state_->Page(index);
}
const std::vector<PageInfo>& FaxFile::pages() const {
  return state_->pages;
}
const ChainReport& FaxFile::chain() const {
  return state_->chain;
}

void FaxFile::State::ReadRecorded(const PageInfo& page, std::uint32_t offset, std::size_t count,
                                  const char* pastEndWords, std::vector<std::uint8_t>& out) const {
  ReadAt(offset, count, out);
  if (out.size() == count) return;
  // A read that stops early without an error has met the end of the file. Bytes recorded
  // beyond the end of the file as it is now are a fault of the file, not of reading it.
  const bool pastEnd = std::uint64_t{offset} + count > FileSize(OpenedName());
  throw Error(pastEnd ? ErrorCode::kImpossibleSize : ErrorCode::kReadFailed,
              PagePrefix(page) + (pastEnd ? std::string(pastEndWords)
                                          : std::string("a read from the file came back short")));
}

std::vector<std::uint8_t> FaxFile::ReadData(std::size_t index) const {
  const PageInfo& page = state_->Page(index);
  std::vector<std::uint8_t> data;
  state_->ReadRecorded(page, page.dataOffset, page.dataSize,
                       "its data run past the end of the file", data);
  return data;
}

std::vector<std::uint8_t> FaxFile::ReadThumbnail(std::size_t index) const {
  const PageInfo& page = state_->Page(index);
  std::vector<std::uint8_t> thumbnail;
  state_->ReadRecorded(page, page.thumbOffset, std::size_t{page.thumbRowBytes} * page.thumbRows,
                       "its thumbnail runs past the end of the file", thumbnail);
  return thumbnail;
}

// The result can be handed to Append of another file as it is: the thumbnail has its recorded
// size, so nothing is decoded or coded anew. Data or a thumbnail running past the end of the file
// throw, whereas Decode works with the bytes there are.
EncodedPage FaxFile::ReadEncoded(std::size_t index) const {
  const PageInfo& page = state_->Page(index);
  EncodedPage encoded;
  encoded.width = page.width;
  encoded.height = page.height;
  encoded.coding = page.coding;
  encoded.fine = page.fine;
  encoded.data = ReadData(index);
  encoded.thumbRowBytes = page.thumbRowBytes;
  encoded.thumbRows = page.thumbRows;
  encoded.thumbnail = ReadThumbnail(index);
  return encoded;
}

// Runs decode (a decode or a validation of data at the page's geometry, returning a
// PageVerdict or a DecodedPage) over the page's recorded data read into stored, within the
// file's decode limits. Data that end before the last row may only be recorded too short: a
// host loading the page reads on behind them, and so does this, as far as the file goes and
// the limits allow. Only the bytes behind the recorded data are read for it.
template <typename Run>
auto FaxFile::DecodeStored(std::size_t index, std::vector<std::uint8_t>& stored,
                           const Run& decode) const {
  const PageInfo& page = state_->Page(index);
  const DecodeLimits& limits = state_->limits;
  const std::uint64_t pixels = std::uint64_t(page.width) * std::uint64_t(page.height);
  if (pixels > limits.maxPixels)
    throw Error(ErrorCode::kTooLarge, PagePrefix(page) + std::to_string(page.width) + " x " +
                                          std::to_string(page.height) +
                                          " pixels are more than the decode limit of " +
                                          std::to_string(limits.maxPixels));
  // The data the file holds of the page, not what its header claims, count against the limit.
  const std::uint64_t held =
      page.dataOffset < state_->chain.fileSize
          ? std::min<std::uint64_t>(page.dataSize, state_->chain.fileSize - page.dataOffset)
          : 0;
  if (held > limits.maxDataBytes)
    throw Error(ErrorCode::kTooLarge, PagePrefix(page) + std::to_string(held) +
                                          " bytes of data are more than the decode limit of " +
                                          std::to_string(limits.maxDataBytes));
  state_->ReadAt(page.dataOffset, page.dataSize, stored);
  auto decoded = decode(page, stored.data(), stored.size());
  const std::uint64_t dataEnd = std::uint64_t{page.dataOffset} + stored.size();
  if (decoded.damage.damaged && decoded.bytesConsumed >= stored.size() &&
      stored.size() == page.dataSize && dataEnd < state_->chain.fileSize && dataEnd <= UINT32_MAX) {
    const std::uint64_t reach =
        std::min<std::uint64_t>(limits.maxReadPastData, limits.maxDataBytes - stored.size());
    std::vector<std::uint8_t> behind;
    state_->ReadAt(static_cast<std::uint32_t>(dataEnd),
                   static_cast<std::size_t>(std::min(state_->chain.fileSize - dataEnd, reach)),
                   behind);
    if (!behind.empty()) {
      std::vector<std::uint8_t> data;
      data.reserve(stored.size() + behind.size());
      data.insert(data.end(), stored.begin(), stored.end());
      data.insert(data.end(), behind.begin(), behind.end());
      decoded = decode(page, data.data(), data.size());
    }
  }
  return decoded;
}

DecodedPage FaxFile::Decode(std::size_t index) const {
  std::vector<std::uint8_t> stored;
  return Decode(index, stored);
}

DecodedPage FaxFile::Decode(std::size_t index, std::vector<std::uint8_t>& stored) const {
  return DecodeStored(
      index, stored, [](const PageInfo& page, const std::uint8_t* data, std::size_t size) {
        return DecodeData(page.coding, data, size, page.width, page.height, page.fine);
      });
}

PageVerdict FaxFile::Validate(std::size_t index) const {
  std::vector<std::uint8_t> stored;
  return Validate(index, stored);
}

PageVerdict FaxFile::Validate(std::size_t index, std::vector<std::uint8_t>& stored) const {
  return DecodeStored(index, stored,
                      [](const PageInfo& page, const std::uint8_t* data, std::size_t size) {
                        return ValidateData(page.coding, data, size, page.width, page.height);
                      });
}

std::uint64_t FaxFile::DataOverrun(std::size_t index, const PageVerdict& decoded) const {
  const PageInfo& page = state_->Page(index);
  if (decoded.bytesConsumed <= page.dataSize) return 0;
  // The decoder went on behind the recorded data because they ended before the last row. Only
  // when that got it further is the recorded size too short, rather than the page damaged.
  try {
    const std::vector<std::uint8_t> data = ReadData(index);
    const PageVerdict within =
        ValidateData(page.coding, data.data(), data.size(), page.width, page.height);
    if (decoded.damage.damaged && decoded.damage.damagedRows >= within.damage.damagedRows) return 0;
  } catch (const Error&) {
    return 0;  // the recorded data do not even lie in the file: nothing runs past them
  }
  return decoded.bytesConsumed - page.dataSize;
}

}  // namespace faxpage
