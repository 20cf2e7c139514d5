// The Group 3 decoder gives the same page whatever the size of its read buffer: from a few
// bytes, far less than a row, up to the 64 KiB that codecLoadPage uses. Whether the data are
// coded two-dimensionally is decided by decoding the first rows both ways, and that decision
// must not depend on how many of those rows the buffer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "page_decoder.h"
#include "support/bit_page.h"
#include "support/libtiff_peer.h"
#include "support/test_pages.h"

namespace {

using faxtest::Alternating;
using faxtest::BitPage;
using faxtest::RandomRuns;
using faxtest::TiffCoding;

// Compressed bytes from memory, handed over at most chunk bytes at a time.
class MemorySource final : public faxcodec::ChunkSource {
 public:
  MemorySource(const std::vector<std::uint8_t>& data, std::int32_t chunk)
      : data_(data), chunk_(chunk) {}
  std::int32_t ReadChunk(std::uint8_t* buffer, std::int32_t capacity) override {
    const auto left = static_cast<std::int32_t>(data_.size() - position_);
    const std::int32_t count = std::min({capacity, chunk_, left});
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return count;
  }
  bool Restart() override {
    position_ = 0;
    return true;
  }

 private:
  const std::vector<std::uint8_t>& data_;
  std::int32_t chunk_;
  std::size_t position_ = 0;
};

struct Decoded {
  faxcodec::PageResult result;
  BitPage page;
};

// Decodes data as a Group 3 page of the given geometry through a read buffer of capacity bytes.
Decoded DecodeGroup3(const std::vector<std::uint8_t>& data, int width, int height,
                     std::int32_t capacity, std::int32_t chunk) {
  const std::int32_t stride = (width + 63) / 64 * 8;
  std::vector<std::uint64_t> pixels(static_cast<std::size_t>(stride / 8) * height);
  std::vector<faxcodec::ChangePosition> rows(
      2 * static_cast<std::size_t>(faxcodec::ChangeCapacity(width)));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
  MemorySource source(data, chunk);
  faxcodec::BitReader in(&source, buffer.data(), capacity);
  const faxcodec::PageOutput out{reinterpret_cast<std::uint8_t*>(pixels.data()), stride, width,
                                 height};
  const faxcodec::RowBuffers buffers{rows.data(), rows.data() + faxcodec::ChangeCapacity(width)};
  Decoded decoded;
  decoded.result = faxcodec::DecodeGroup3Page(in, buffers, out);
  decoded.page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(decoded.page.rows.data() + static_cast<std::size_t>(y) * decoded.page.stride,
                out.Row(y), static_cast<std::size_t>(decoded.page.stride));
  }
  decoded.page.ClearPadding();
  return decoded;
}

TEST(Group3ReadBufferSize, DoesNotChangeTheDecodedPage) {
  struct PageCase {
    const char* name;
    BitPage page;
  };
  const PageCase pages[] = {
      {"alternating 1728", Alternating(1728, 9, false)},
      {"alternating 32768", Alternating(32768, 9, false)},
      {"alternating 65520", Alternating(65520, 6, false)},
      {"short runs 65535", RandomRuns(65535, 6, 5, 11)},
  };
  const TiffCoding codings[] = {TiffCoding::kGroup3OneD, TiffCoding::kGroup3OneDFillBits,
                                TiffCoding::kGroup3TwoD, TiffCoding::kGroup3TwoDFillBits};
  const std::int32_t capacities[] = {8, 100, 4096, 64 * 1024};
  for (const PageCase& p : pages) {
    for (const TiffCoding coding : codings) {
      const auto data = faxtest::EncodeWithLibtiff(p.page, coding);
      for (const std::int32_t capacity : capacities) {
        // Whole reads, and reads of 3 bytes that end anywhere inside a code.
        for (const std::int32_t chunk : {capacity, 3}) {
          SCOPED_TRACE(std::string(p.name) + ", coding " +
                       std::to_string(static_cast<int>(coding)) + ", buffer " +
                       std::to_string(capacity) + ", reads of " + std::to_string(chunk));
          const Decoded decoded = DecodeGroup3(data, p.page.width, p.page.height, capacity, chunk);
          EXPECT_FALSE(decoded.result.damaged);
          EXPECT_TRUE(decoded.page == p.page);
        }
      }
    }
  }
}

}  // namespace
