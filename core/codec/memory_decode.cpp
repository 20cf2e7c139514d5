// The memory codec's decoding side: the decoder core fed from a byte buffer.
#include <algorithm>
#include <cstring>

#include "faxcodec/memory_codec.h"
#include "page_decoder.h"

namespace faxcodec {
namespace {

// Bytes the bit reader takes from the data at a time.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The data as a source of chunks; counts what it handed out.
class BufferSource final : public ChunkSource {
 public:
  BufferSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Hands out the next bytes, at most capacity of them, and returns 0 once the data are used up.
  // No path returns an error. The count never exceeds capacity, so it fits the 32-bit result.
  std::int32_t ReadChunk(std::uint8_t* buffer, std::int32_t capacity) override {
    const std::size_t count = std::min(size_ - offset_, static_cast<std::size_t>(capacity));
    if (count > 0) std::memcpy(buffer, data_ + offset_, count);
    offset_ += count;
    return static_cast<std::int32_t>(count);
  }
  // Rewinding also resets what delivered() reports, so after a second reading of the first rows
  // the bytes are not counted twice.
  bool Restart() override {
    offset_ = 0;
    return true;
  }
  std::size_t delivered() const { return offset_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Decodes the data into pixels, or only checks them when pixels is null; the caller has
// checked the geometry and cleared the pixels.
DecodeReport DecodePage(PageCoding coding, const std::uint8_t* data, std::size_t size,
                        std::int32_t width, std::int32_t height, std::uint8_t* pixels,
                        std::size_t stride) {
  DecodeReport report;
  if (data == nullptr) size = 0;
  // A small page gets a buffer of its own size and a large one is read in chunks; the floor of 8
  // keeps the buffer from being empty: 0 bytes give 8, 100 give 100, 1,000,000 give 65,536.
  std::vector<std::uint8_t> readBuffer(std::max<std::size_t>(std::min(size, kReadChunkBytes), 8));
  const auto slots = static_cast<std::size_t>(ChangeCapacity(width));
  // One allocation holds both change lists, the second starting slots entries in; it must outlive
  // the decode, since RowBuffers gets bare pointers into it.
  std::vector<ChangePosition> rows(2 * slots);
  BufferSource source(data, size);
  BitReader in(&source, readBuffer.data(), static_cast<std::int32_t>(readBuffer.size()));
  const RowBuffers buffers{rows.data(), rows.data() + slots};
  const PageOutput out{pixels, static_cast<std::int32_t>(stride), width, height};
  const PageResult result = coding == PageCoding::kGroup4 ? DecodeGroup4Page(in, buffers, out)
                                                          : DecodeGroup3Page(in, buffers, out);
  // readFailed is not passed on: BufferSource reports no read errors and its Restart always
  // succeeds.
  report.damaged = result.damaged;
  report.damagedRows = result.damagedRows;
  report.firstDamagedRow = result.firstDamagedRow;
  report.twoDimensional = result.twoDimensional;
  report.endOfLines = result.endOfLines;
  // Bits handed to the reader but not used are taken off, then the rest is rounded up to whole
  // bytes: 100 bytes delivered with 13 bits unread leave 787 bits, so 99 bytes. Raising a negative
  // count to 0 before the unsigned cast keeps it from wrapping to a huge value.
  const std::int64_t consumedBits =
      static_cast<std::int64_t>(source.delivered()) * 8 - in.UnreadBits();
  report.bytesConsumed =
      std::min(size, static_cast<std::size_t>(std::max<std::int64_t>(consumedBits, 0) + 7) / 8);
  return report;
}

bool ImpossibleGeometry(std::int32_t width, std::int32_t height) {
  return width < 0 || width > kMaxDecodeWidth || height < 0;
}

}  // namespace

DecodeReport DecodeToRows(PageCoding coding, const std::uint8_t* data, std::size_t size,
                          std::int32_t width, std::int32_t height, std::uint8_t* pixels,
                          std::size_t stride) {
  // With no pixels to fill, pixels may be null and stride is not checked.
  const bool hasRows = width > 0 && height > 0;
  if (ImpossibleGeometry(width, height) || (hasRows && pixels == nullptr) ||
      (hasRows && (stride % 8 != 0 || stride < DecodeStride(width)))) {
    DecodeReport report;
    report.badRequest = true;
    return report;
  }
  if (!hasRows) return DecodeReport{};
  // Clears the padding of each row too. Damaged rows are left as they stand, so this is what makes
  // them white.
  std::memset(pixels, 0, stride * static_cast<std::size_t>(height));
  return DecodePage(coding, data, size, width, height, pixels, stride);
}

DecodeReport ValidateRows(PageCoding coding, const std::uint8_t* data, std::size_t size,
                          std::int32_t width, std::int32_t height) {
  if (ImpossibleGeometry(width, height)) {
    DecodeReport report;
    report.badRequest = true;
    return report;
  }
  if (width == 0 || height == 0) return DecodeReport{};
  // Null pixels make PageOutput::Fill skip its write, so the stride of 0 sets no row address
  // there.
  return DecodePage(coding, data, size, width, height, nullptr, 0);
}

}  // namespace faxcodec
