// codecSavePage: the host-facing side of the encoder. It checks the request, borrows one block
// of working memory from the host (the output buffer and two change lists), runs the page
// encoder over the bitmap's rows while handing each row to the caller's callback, and writes the
// compressed bytes through the host's file services from the handle's current position.
//
// Arguments the codec gives no meaning to, kept for the callers that pass them:
//   request   never read; passed back unchanged as the callback's first argument.
//   flags10, value14, value18
//             the host's values from its save request; reserved, not read.
//   options   reserved; the filter module passes 3. Every value gives the same output.
#include <optional>

#include "byte_order.h"
#include "compression_code.h"
#include "faxcodec/codec_status.h"
#include "host/fax_codec.h"
#include "host/host_kernel.h"
#include "host/host_memory.h"
#include "host/little_endian.h"
#include "page_encoder.h"

namespace {

using faxcodec::BitWriter;
using faxcodec::ByteSink;
using faxcodec::Coding;
using faxcodec::PageEncoder;

// Size of the buffer that collects compressed bytes between two writes to the file.
constexpr std::uint32_t kOutputBufferBytes = 64 * 1024;

// The largest row length and row count a page header can record (16-bit fields).
constexpr std::int32_t kLargestDimension = 65535;

// Hands bytes to the host's file services; a write that reports another count fails.
class HostFileSink final : public ByteSink {
 public:
  explicit HostFileSink(FileHandle handle) : handle_(handle) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    const auto count = static_cast<std::int32_t>(size);  // at most kOutputBufferBytes
    return hostWrite(handle_, data, count) == count;
  }

 private:
  FileHandle handle_;
};

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL
codecSavePage(const void* request, FileHandle handle, const HostBitmap* bitmap,
              std::int32_t bitsPerPixel, std::int32_t compression, std::int32_t /*flags10*/,
              std::int32_t /*value14*/, std::int32_t /*value18*/, void* dataSize,
              std::int32_t /*options*/, RowCallback rowCallback, void* callbackState) {
  if (bitmap == nullptr || dataSize == nullptr || handle < 0) return codec_status::kCodecBadRequest;
  if (bitsPerPixel != 1 || bitmap->bitsPerPixel != 1) return codec_status::kCodecBadRequest;
  const std::optional<Coding> coding = faxcodec::CodingOfCompression(compression);
  if (!coding) return codec_status::kCodecBadRequest;
  // The page records at most 65,535 pixels by 65,535 rows; a larger bitmap cannot be saved
  // whole, and saving part of it would lose the rest without a word.
  const std::int32_t bitmapWidth = bitmap->width;
  const std::int32_t height = bitmap->height;
  if (bitmapWidth < 0 || height < 0 || bitmapWidth > kLargestDimension ||
      height > kLargestDimension) {
    return codec_status::kCodecBadRequest;
  }
  // The page records the width rounded down to a multiple of 16 and is loaded at that width, so
  // exactly those pixels of every row are coded.
  const int width = bitmapWidth & ~15;
  const bool hasRows = height > 0 && bitmapWidth > 0;
  if (hasRows && (bitmap->pixels == nullptr || bitmap->rowStride < (bitmapWidth + 7) / 8)) {
    return codec_status::kCodecBadRequest;
  }

  const auto changeBytes =
      static_cast<std::uint32_t>(2 * faxcodec::ChangeListEntries(width) * sizeof(std::int32_t));
  HostMemory memory(changeBytes + kOutputBufferBytes);
  if (!memory.IsHeld()) return codec_status::kCodecNoMemory;
  auto* changes = memory.as<std::int32_t>();
  auto* output = memory.as() + changeBytes;

  HostFileSink sink(handle);
  BitWriter writer(output, kOutputBufferBytes, sink);
  PageEncoder encoder(*coding, width, changes, writer);
  // A bitmap narrower than 16 pixels codes empty rows; its callback reads no pixels at all.
  static const std::uint8_t kNoPixels[8] = {};
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row =
        hasRows ? bitmap->pixels + static_cast<std::size_t>(y) * bitmap->rowStride : kNoPixels;
    encoder.EncodeRow(row);
    if (writer.failed()) return codec_status::kCodecWriteFailed;
    if (rowCallback != nullptr) rowCallback(request, row, callbackState);
  }
  if (!encoder.Finish()) return codec_status::kCodecWriteFailed;
  StoreLe32(static_cast<std::uint8_t*>(dataSize),
            static_cast<std::uint32_t>(writer.bytesWritten()));
  return codec_status::kSuccess;
}
