// fltSave: stores a 1-bit bitmap as the only page of a new file, or appends it behind the last
// page of an existing one. The codec writes the compressed data and hands every image row to
// the thumbnail routine; then the thumbnail goes behind the data and, last, the header in front
// of it. Until that header is complete no walk can see the new page, so a failed append leaves
// the pages already in the file as they were.
#include <algorithm>
#include <cstring>

#include "codec_call.h"
#include "format/file_io.h"
#include "format/page_chain.h"
#include "format/thumbnail.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "host/host_kernel.h"
#include "host/host_memory.h"
#include "module/entry_points.h"
#include "module/status.h"
#include "thumbnail_callback.h"

namespace {

constexpr std::int32_t kAppendOpenFlags = host_open::kBinary | host_open::kReadWrite |
                                          host_open::kAppend;  // existing file, not truncated
constexpr std::int32_t kCreateOpenFlags =
    host_open::kBinary | host_open::kCreate | host_open::kTruncate | host_open::kReadWrite;
constexpr std::int32_t kOpenMode = host_open::kModeWrite;

constexpr std::int32_t kCodecSaveOptions = 3;  // the codec's own option word for saves

bool AppendRequested(const SaveRequest& request) {
  return request.value40 > 1 || (request.flags10 & kSaveFlag10Append) != 0 ||
         (request.flags38 & kSaveFlag38Append) != 0;
}

// The new page's header as far as it is known before encoding: the codec fills dataSize, and
// the thumbnail's fields follow once the data's length is known.
PageHeader NewPageHeader(const SaveRequest& request, std::uint32_t position,
                         std::int32_t pageTotal) {
  PageHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.signature, kPageSignature, sizeof header.signature);
  // Without a bitmap the page is 0 x 0 and the codec refuses it.
  static constexpr HostBitmap kNoBitmap{};
  const HostBitmap& bitmap = request.bitmap != nullptr ? *request.bitmap : kNoBitmap;
  StoreLe16(header.width, static_cast<std::uint32_t>(bitmap.width) & ~0xFu);
  StoreLe16(header.height, static_cast<std::uint32_t>(bitmap.height));
  header.compression = HeaderCompression(request.format);
  StoreLe32(header.dataOffset, position + kPageHeaderSize);
  StoreLe16(header.pageCount, static_cast<std::uint32_t>(pageTotal));
  // Fine (196 rows per inch) when the rows are closer than half the pixel pitch across.
  header.fineResolution =
      2 * static_cast<std::int64_t>(bitmap.yResolution) > bitmap.xResolution ? 1 : 0;
  header.marker = 1;
  return header;
}

// Encodes the page behind its header position and writes its thumbnail behind the data; fills
// the header's data and thumbnail fields. Returns 1, -1 (no working memory), the codec's
// status, or -5 (the thumbnail written short). Writes nothing when memory is short.
std::int32_t EncodePage(const SaveRequest& request, FileHandle handle, PageHeader& header) {
  // The thumbnail has one column per 16 pixels of the recorded width and one row per 16 rows
  // of the recorded height.
  const ThumbnailSize size = ThumbnailSizeOf(LoadLe16(header.width), LoadLe16(header.height));
  const std::uint32_t width = size.width;
  const std::uint32_t height = size.height;
  const std::uint32_t rowBytes = size.rowBytes;

  HostMemory blockSums(4 * width);
  if (!blockSums.IsHeld()) return status::kNoMemory;
  HostMemory errorRow(4 * width + 8);
  if (!errorRow.IsHeld()) return status::kNoMemory;
  HostMemory thumbnail(height * rowBytes);
  if (!thumbnail.IsHeld()) return status::kNoMemory;

  std::fill_n(blockSums.as<std::int32_t>(), width, 0);
  std::fill_n(errorRow.as<std::int32_t>(), width + 2, 0);
  // Unmarked throughout, so rows the codec never completes are stored white rather than
  // whatever the memory held before.
  std::fill_n(thumbnail.as<std::uint8_t>(), height * rowBytes, std::uint8_t{0xFF});

  ThumbnailState state;
  state.blockSums = blockSums.as<std::int32_t>();
  state.errorRow = errorRow.as<std::int32_t>();
  state.thumbnail = thumbnail.as<std::uint8_t>();
  state.rowBytes = static_cast<std::int32_t>(rowBytes);
  state.thumbWidth = static_cast<std::int32_t>(width);
  state.thumbHeight = static_cast<std::int32_t>(height);
  state.rowsDone = 0;
  state.bandRows = 0;

  const std::uint32_t dataOffset = LoadLe32(header.dataOffset);
  if (!SeekTo(handle, dataOffset)) return status::kShortWrite;
  const std::int32_t encoded = codecSavePage(
      &request, handle, request.bitmap, request.bitsPerPixel, CodecCompression(request.format),
      static_cast<std::int32_t>(request.flags10), request.value14, request.value18, header.dataSize,
      kCodecSaveOptions, ReduceThumbnailRow, &state);
  if (encoded != status::kSuccess) return encoded;

  // Stored rows are cut to an even length of at most 254 bytes; at most 255 rows are stored.
  const std::uint32_t storedRowBytes = size.storedRowBytes;
  const std::uint32_t storedRows = size.storedRows;
  header.thumbRowBytes = static_cast<std::uint8_t>(storedRowBytes);
  header.thumbRows = static_cast<std::uint8_t>(storedRows);
  const std::uint32_t thumbOffset = dataOffset + LoadLe32(header.dataSize);
  StoreLe32(header.thumbOffset, thumbOffset);
  // File positions are 32 bits: a page that would end beyond 4 GiB cannot be recorded, and its
  // thumbnail offset would wrap around onto the pages at the start of the file.
  const std::uint64_t pageEnd = std::uint64_t{dataOffset} + LoadLe32(header.dataSize) +
                                std::uint64_t{storedRowBytes} * storedRows;
  if (pageEnd > std::uint64_t{UINT32_MAX} + 1) return status::kImpossibleSize;

  // The stored rows are packed together in place (a stored row is never longer than a row in
  // memory, so each moves only towards the front) and go out in one write rather than one
  // small write per row.
  std::uint8_t* rows = thumbnail.as<std::uint8_t>();
  for (std::uint32_t row = 1; row < storedRows; ++row) {
    std::memmove(rows + row * storedRowBytes, rows + row * rowBytes, storedRowBytes);
  }
  const std::uint32_t storedBytes = storedRows * storedRowBytes;
  if (storedBytes == 0) return status::kSuccess;
  if (!SeekTo(handle, thumbOffset) || !WriteExactly(handle, rows, storedBytes)) {
    return status::kShortWrite;
  }
  return status::kSuccess;
}

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest* request) {
  if (request->bitsPerPixel != 1) return status::kBadBitsPerPixel;

  // Appending walks every page to find the end of the chain. A file that does not open or is
  // not a fax page file is created afresh instead.
  HostFile file;
  std::int32_t pageTotal = 0;
  std::uint32_t position = 0;
  if (AppendRequested(*request) && file.Open(request->fileName, kAppendOpenFlags, kOpenMode)) {
    const ChainWalk walk = WalkChain(file.handle(), kLastPageNumber);
    if (!walk.found) {
      // Only a file that truly holds no page is replaced: if its first header reads now, the
      // walk's read failed, and creating the file afresh would destroy every page in it.
      if (!ChainEndsAt(file.handle(), 0)) return status::kShortRead;
      file.Close();
    } else if (walk.reached >= kLastPageNumber) {
      // The walk stops at page 32,767, inside the chain rather than at its end: a page placed
      // there would overwrite the pages behind it. The file is left as it is.
      return status::kFileFull;
    } else if (walk.end == ChainStep::kNotForward || walk.end == ChainStep::kPast4GiB) {
      // The last page's sizes wrapped around: where it ends lies on the pages in front (or on
      // itself), and a page appended there would overwrite them.
      return status::kImpossibleSize;
    } else {
      pageTotal = walk.reached;
      position = walk.current.position + walk.current.size;
      // A seek to the last position of all answers like a failed one; the end is unknown.
      if (position == UINT32_MAX || !ChainEndsAt(file.handle(), position))
        return status::kShortRead;
    }
  }
  if (!file.IsOpen() && !file.Open(request->fileName, kCreateOpenFlags, kOpenMode)) {
    return status::kCreateFailed;
  }

  ++pageTotal;
  if (position > UINT32_MAX - kPageHeaderSize) return status::kImpossibleSize;

  PageHeader header = NewPageHeader(*request, position, pageTotal);
  const std::int32_t encoded = EncodePage(*request, file.handle(), header);
  if (encoded != status::kSuccess) return encoded;

  if (!WritePageHeader(file.handle(), position, header)) return status::kShortWrite;
  if (pageTotal > 1) {
    AdjustPageCounts(file.handle(), 0, kPageCountByteLimit, 1, pageTotal);
  }
  return status::kSuccess;
}
