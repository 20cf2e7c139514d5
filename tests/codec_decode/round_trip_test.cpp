// Our two halves agree: what codecSavePage writes into a file, codecLoadPage reads back as the
// same bitmap, in both codings, on every build (no libtiff needed).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode_harness.h"
#include "hostkernel/fault_injection.h"
#include "support/bench_pages.h"

namespace {

using faxtest::BitPage;

std::int32_t HOST_CALL IgnoreRow(const void*, const std::uint8_t*, ThumbnailState*) {
  return 1;
}

// Saves page (its width a multiple of 16) with our encoder into path.
std::int32_t SaveWithOurEncoder(const BitPage& page, std::int32_t compression,
                                const std::string& path) {
  HostBitmap bitmap{};
  if (hostBitmapAllocate(&bitmap, page.width, page.height) != 1) return 0;
  for (int y = 0; y < page.height; ++y) {
    std::copy_n(page.rows.begin() + static_cast<std::ptrdiff_t>(y) * page.stride, page.stride,
                bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride);
  }
  faxtest::HostFile file(
      path, host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate,
      host_open::kModeWrite);
  std::uint8_t dataSize[4] = {};
  const std::int32_t status = codecSavePage(nullptr, file.handle(), &bitmap, 1, compression, 0, 0,
                                            0, dataSize, 3, IgnoreRow, nullptr);
  hostBitmapRelease(&bitmap);
  return status;
}

BitPage Noise(int width, int height, int maxRun, unsigned seed) {
  BitPage page = BitPage::White(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    bool black = random() % 2 == 0;
    for (int x = 0; x < width;) {
      const int run = 1 + static_cast<int>(random() % static_cast<unsigned>(maxRun));
      for (int i = x; i < x + run && i < width; ++i) page.Set(i, y, black);
      x += run;
      black = !black;
    }
  }
  return page;
}

BitPage Text() {
  const faxbench::Page text = faxbench::TextPage(1728, 800);
  BitPage page = BitPage::White(text.width, text.height);
  page.rows = text.rows;
  return page;
}

TEST(RoundTrip, OurEncoderThenOurDecoderGiveBackTheBitmap) {
  faxtest::TempDir dir;
  struct Case {
    const char* name;
    BitPage page;
  };
  BitPage black = BitPage::White(2432, 5);
  std::fill(black.rows.begin(), black.rows.end(), 0xFF);
  const Case cases[] = {
      {"text", Text()},
      {"short runs", Noise(1728, 100, 4, 1)},
      {"width 16", Noise(16, 40, 5, 2)},
      {"black 2432", black},
      {"long runs at 65520", Noise(65520, 8, 12000, 3)},
      {"alternating at 65520", Noise(65520, 3, 1, 4)},
  };
  for (const Case& c : cases) {
    for (const std::int32_t compression :
         {codec_compression::kGroup3, codec_compression::kGroup4}) {
      SCOPED_TRACE(std::string(c.name) +
                   (compression == codec_compression::kGroup4 ? " G4" : " G3"));
      hostkernel::ResetFaults();
      const std::string path = dir.File("round.trip");
      ASSERT_EQ(SaveWithOurEncoder(c.page, compression, path), 1);
      const auto decoded =
          faxtest::DecodeFile(path, faxtest::Describe(compression, c.page.width, c.page.height));
      EXPECT_EQ(decoded.status, 1);
      EXPECT_TRUE(decoded.page == c.page);
      EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    }
  }
}

}  // namespace
