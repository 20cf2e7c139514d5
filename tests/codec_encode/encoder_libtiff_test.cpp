// Every page we encode, wrapped unchanged into a TIFF strip, must decode in libtiff to exactly
// the source bitmap cut to the width the page records (a multiple of 16). libtiff is an
// independent reader: a code we write wrongly, a run split wrongly, a 2D mode chosen against the
// wrong reference element, all show here as a different image or a decoding error.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "encode_support.h"
#include "faxcodec/codec_status.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "support/bench_bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"

namespace {

using faxcodec::Coding;
using faxtest::BitPage;
using faxtest::FromBenchPage;
using faxtest::TiffCoding;

BitPage Filled(int width, int height, std::uint8_t evenRows, std::uint8_t oddRows) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < page.stride; ++i) {
      page.rows[static_cast<std::size_t>(y) * page.stride + i] = y % 2 ? oddRows : evenRows;
    }
  }
  page.ClearPadding();
  return page;
}

// Rows of independent runs with lengths drawn from [shortest, longest].
BitPage RandomRuns(int width, int height, int shortest, int longest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(shortest, longest);
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    bool black = random() % 2 == 0;
    for (int x = 0; x < width;) {
      const int end = std::min(width, x + length(random));
      for (; x < end; ++x) page.Set(x, y, black);
      black = !black;
    }
  }
  return page;
}

// Each row's edges are those of the row above moved by up to five pixels either way, with runs
// now and then appearing or vanishing: the material of the vertical and pass modes.
BitPage JitteredEdges(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  BitPage page = BitPage::White(width, height);
  std::vector<int> edges;
  for (int x = static_cast<int>(random() % 20); x < width;
       x += 2 + static_cast<int>(random() % 40)) {
    edges.push_back(x);
  }
  for (int y = 0; y < height; ++y) {
    std::vector<int> next;
    for (int edge : edges) {
      if (random() % 50 == 0) continue;  // a run vanishes (changes pair up differently)
      const int moved = edge + static_cast<int>(random() % 11) - 5;
      if (moved >= 0 && moved < width && (next.empty() || moved > next.back()))
        next.push_back(moved);
      if (random() % 60 == 0 && moved + 3 < width) next.push_back(moved + 3);  // a run appears
    }
    edges = next;
    bool black = false;
    std::size_t e = 0;
    for (int x = 0; x < width; ++x) {
      while (e < edges.size() && edges[e] == x) {
        black = !black;
        ++e;
      }
      page.Set(x, y, black);
    }
  }
  return page;
}

struct PageCase {
  const char* name;
  std::function<BitPage()> make;
  // libtiff's one-dimensional decoder keeps room for `width` runs per row, one too few for a
  // row that starts black and changes colour at every pixel: it cannot read such a page even
  // when libtiff itself encoded it. Those pages are checked in Group 4 only here, and in Group 3
  // against libtiff's encoder below.
  bool group3 = true;
};

const PageCase kPages[] = {
    {"TextPage", [] { return FromBenchPage(faxbench::TextPage()); }},
    {"AllWhite", [] { return BitPage::White(1728, 100); }},
    {"AllBlack", [] { return Filled(1728, 100, 0xFF, 0xFF); }},
    {"AlternatingPixels", [] { return Filled(1728, 40, 0x55, 0x55); }},
    {"AlternatingPixelsBlackFirst", [] { return Filled(1728, 40, 0xAA, 0xAA); }, false},
    {"Checkerboard", [] { return Filled(1728, 40, 0xAA, 0x55); }, false},
    {"AlternatingRows", [] { return Filled(2432, 40, 0xFF, 0x00); }},
    {"RandomShortRuns", [] { return RandomRuns(1728, 200, 1, 12, 1); }},
    {"RandomRuns", [] { return RandomRuns(1728, 200, 1, 300, 2); }},
    {"JitteredEdges", [] { return JitteredEdges(2432, 300, 3); }},
    {"RunsPast2560", [] { return RandomRuns(65520, 12, 2000, 9000, 4); }},
    {"OneRunAcross65520", [] { return Filled(65520, 3, 0xFF, 0x00); }},
    {"Width16", [] { return RandomRuns(16, 300, 1, 6, 5); }},
    {"Width2432", [] { return RandomRuns(2432, 100, 1, 80, 6); }},
    {"Width65520", [] { return RandomRuns(65520, 10, 1, 200, 7); }},
    {"WidthNotMultipleOf16", [] { return RandomRuns(1735, 50, 1, 30, 8); }},
};

struct Variant {
  Coding coding;
  TiffCoding tiff;
};

struct InteropCase {
  PageCase page;
  Variant variant;
};
void PrintTo(const InteropCase& c, std::ostream* out) {
  *out << c.page.name << (c.variant.coding == Coding::kGroup4 ? " Group 4" : " Group 3");
}

std::vector<InteropCase> InteropCases() {
  std::vector<InteropCase> cases;
  for (const PageCase& page : kPages) {
    if (page.group3) cases.push_back({page, {Coding::kGroup3, TiffCoding::kGroup3OneD}});
    cases.push_back({page, {Coding::kGroup4, TiffCoding::kGroup4}});
  }
  return cases;
}

class LibtiffReadsOurPages : public testing::TestWithParam<InteropCase> {};

TEST_P(LibtiffReadsOurPages, ToTheSourceBitmap) {
  const auto& [pageCase, variant] = GetParam();
  const BitPage page = pageCase.make();
  const int width = page.width & ~15;
  const auto data = faxtest::EncodeInMemory(page, variant.coding);
  const auto decoded = faxtest::DecodeWithLibtiff(data, width, page.height, variant.tiff);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == page.Cropped(width, page.height));
}

INSTANTIATE_TEST_SUITE_P(Pages, LibtiffReadsOurPages, testing::ValuesIn(InteropCases()),
                         [](const testing::TestParamInfo<InteropCase>& info) {
                           return std::string(info.param.page.name) +
                                  (info.param.variant.coding == Coding::kGroup4 ? "Group4"
                                                                                : "Group3");
                         });

// Where libtiff's decoder gives up, its encoder still agrees: a row that starts black and
// changes at every pixel codes exactly as libtiff codes it (libtiff writes no RTC; these two
// rows end on a byte boundary, so our stream is libtiff's followed by the six EOLs).
TEST(LibtiffEncodesOurPages, RowsThatChangeAtEveryPixel) {
  const BitPage page = Filled(1728, 2, 0xAA, 0xAA);
  auto expected = faxtest::EncodeWithLibtiff(page, TiffCoding::kGroup3OneD);
  const auto rtc = faxtest::FromBits(
      "000000000001 000000000001 000000000001 000000000001 000000000001 000000000001");
  expected.insert(expected.end(), rtc.begin(), rtc.end());
  EXPECT_EQ(faxtest::EncodeInMemory(page, Coding::kGroup3), expected);
}

// The same through the host-facing operation and a real file: what codecSavePage leaves in the
// file, from the handle's position on, is a page libtiff reads back.
TEST(LibtiffReadsSavedPages, ThroughAFile) {
  const BitPage page = FromBenchPage(faxbench::TextPage(1730, 400, 9));
  faxtest::SourceBitmap bitmap(page);
  for (std::int32_t compression : {codec_compression::kGroup3, codec_compression::kGroup4}) {
    faxtest::TempDir dir;
    const std::string path = dir.File("page.fax");
    std::uint32_t dataSize = 0;
    {
      HostFile file(
          path,
          host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate,
          host_open::kModeWrite);
      ASSERT_TRUE(file.IsOpen());
      hostSeek(file.handle(), 128, host_seek::kFromStart);
      ASSERT_EQ(codecSavePage(nullptr, file.handle(), bitmap.get(), 1, compression, 0, 0, 0,
                              &dataSize, 3, nullptr, nullptr),
                codec_status::kSuccess);
    }
    const auto bytes = faxtest::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 128 + dataSize);
    const std::vector<std::uint8_t> data(bytes.begin() + 128, bytes.end());
    const auto coding =
        compression == codec_compression::kGroup4 ? TiffCoding::kGroup4 : TiffCoding::kGroup3OneD;
    const auto decoded = faxtest::DecodeWithLibtiff(data, 1728, page.height, coding);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == page.Cropped(1728, page.height));
  }
}

}  // namespace
