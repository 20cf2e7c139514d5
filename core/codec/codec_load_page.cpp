// codecLoadPage: decodes one page from an open file into a host bitmap.
//
// The compressed data start at the description's dataOffset; their length is not given, so
// the decoder reads on in chunks until it has height rows, and reading past the data into the
// thumbnail or the next page is normal.
//
// Arguments the filter module passes through unread (the request itself, LoadRequest 0x08,
// 0x0C and 0x5C, and the bitmap's value at 0x10) are reserved: this codec ignores them, and
// hosts pass 0.
#include <cstdint>
#include <optional>

#include "compression_code.h"
#include "faxcodec/codec_status.h"
#include "host/bitmap_services.h"
#include "host/fax_codec.h"
#include "host/host_memory.h"
#include "page_decoder.h"

namespace {

using faxcodec::BitReader;
using faxcodec::ChangeCapacity;
using faxcodec::ChangePosition;

// Bytes read from the file at a time: large enough that reads are rare, small enough to be a
// bounded cost beside the page.
constexpr std::int32_t kReadChunkBytes = 64 * 1024;

// Compressed bytes from an open file, from offset on.
class FileSource final : public faxcodec::ChunkSource {
 public:
  FileSource(FileHandle handle, std::int32_t offset) : handle_(handle), offset_(offset) {}
  // Positions the file at the data; false when the seek failed.
  bool Restart() override {
    // The seek answers with the new position, which for offsets from 2 GiB on reads as
    // negative; only an answer other than the offset asked for is a failure.
    return hostSeek(handle_, offset_, host_seek::kFromStart) == offset_;
  }
  std::int32_t ReadChunk(std::uint8_t* buffer, std::int32_t capacity) override {
    return hostRead(handle_, buffer, capacity);
  }

 private:
  FileHandle handle_;
  std::int32_t offset_;
};

// The decoder's working memory for one page, in one block from the host: the read buffer, then
// two rows of changing elements.
class DecoderMemory {
 public:
  explicit DecoderMemory(std::int32_t width)
      : rowSlots_(static_cast<std::uint32_t>(ChangeCapacity(width))),
        block_(kReadChunkBytes + 2 * rowSlots_ * sizeof(ChangePosition)) {}

  bool ok() const { return block_.IsHeld(); }
  std::uint8_t* readBuffer() const { return block_.as(); }
  faxcodec::RowBuffers rows() const {
    auto* first = reinterpret_cast<ChangePosition*>(readBuffer() + kReadChunkBytes);
    return {first, first + rowSlots_};
  }

 private:
  std::uint32_t rowSlots_;
  HostMemory block_;
};

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL
codecLoadPage(const void* /*request*/, FileHandle handle, const CodecPageDescription* description,
              std::int32_t /*value5C*/, HostBitmap* bitmap, std::int32_t /*value08*/,
              std::int32_t /*bitmapValue10*/, std::int32_t /*value0C*/) {
  using namespace faxcodec;
  using namespace codec_status;
  const std::optional<Coding> coding =
      description != nullptr ? CodingOfCompression(description->compression) : std::nullopt;
  if (bitmap == nullptr || !coding || description->bitsPerPixel != 1 || description->width < 0 ||
      description->width > kMaxDecodeWidth || description->height < 0) {
    return kCodecBadRequest;
  }
  const std::int32_t width = description->width;
  const std::int32_t height = description->height;
  if (hostBitmapAllocate(bitmap, width, height) != 1) return kCodecNoMemory;
  bitmap->xResolution = description->xResolution;
  bitmap->yResolution = description->yResolution;
  bitmap->damagedRows = 0;
  bitmap->firstDamagedRow = -1;
  if (width == 0 || height == 0) return kSuccess;

  DecoderMemory memory(width);
  if (!memory.ok()) {
    hostBitmapRelease(bitmap);
    return kCodecNoMemory;
  }

  const PageOutput out{bitmap->pixels, bitmap->rowStride, width, height};
  PageResult result;
  FileSource source(handle, description->dataOffset);
  if (!source.Restart()) {
    result.readFailed = true;
    result.Damage(0, height);
  } else {
    BitReader in(&source, memory.readBuffer(), kReadChunkBytes);
    result = *coding == Coding::kGroup4 ? DecodeGroup4Page(in, memory.rows(), out)
                                        : DecodeGroup3Page(in, memory.rows(), out);
  }
  bitmap->damagedRows = result.damagedRows;
  bitmap->firstDamagedRow = result.firstDamagedRow;
  if (result.readFailed) return kCodecReadFailed;
  return result.damaged ? kCodecDamagedData : kSuccess;
}
