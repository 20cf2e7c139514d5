// What libtiff encodes, in every Group 3 and Group 4 variant, our decoder reads back as exactly
// the page libtiff was given: realistic text pages and synthetic ones that stress the codes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode_harness.h"
#include "hostkernel/fault_injection.h"
#include "support/bench_bit_page.h"
#include "support/libtiff_peer.h"
#include "support/test_pages.h"

namespace {

using faxtest::Alternating;
using faxtest::BitPage;
using faxtest::RandomRuns;
using faxtest::TiffCoding;

constexpr TiffCoding kCodings[] = {TiffCoding::kGroup4, TiffCoding::kGroup3OneD,
                                   TiffCoding::kGroup3OneDFillBits, TiffCoding::kGroup3TwoD,
                                   TiffCoding::kGroup3TwoDFillBits};

const char* CodingName(TiffCoding coding) {
  switch (coding) {
    case TiffCoding::kGroup4:
      return "G4";
    case TiffCoding::kGroup3OneD:
      return "G3_1D";
    case TiffCoding::kGroup3OneDFillBits:
      return "G3_1D_Fill";
    case TiffCoding::kGroup3TwoD:
      return "G3_2D";
    case TiffCoding::kGroup3TwoDFillBits:
      return "G3_2D_Fill";
  }
  return "?";
}

std::int32_t CompressionOf(TiffCoding coding) {
  return coding == TiffCoding::kGroup4 ? codec_compression::kGroup4 : codec_compression::kGroup3;
}

BitPage TextPage(int width, int height) {
  return faxtest::FromBenchPage(faxbench::TextPage(width, height));
}

BitPage Filled(int width, int height, bool black) {
  BitPage page = BitPage::White(width, height);
  if (black) {
    std::fill(page.rows.begin(), page.rows.end(), 0xFF);
    page.ClearPadding();
  }
  return page;
}

// Vertical bars whose edges move a few pixels from row to row: every vertical mode code.
BitPage ShiftingBars(int width, int height) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    for (int bar = 0; bar < width / 24; ++bar) {
      const int start = bar * 24 + (y * 7 + bar * 3) % 5;
      const int end = start + 6 + (y + bar) % 7;
      for (int x = start; x < end && x < width; ++x) page.Set(x, y);
    }
  }
  return page;
}

struct PageCase {
  std::string name;
  BitPage page;
};

std::vector<PageCase> Pages() {
  return {
      {"Text1728x2292", TextPage(1728, 2292)},
      {"White1728", Filled(1728, 40, false)},
      {"Black1728", Filled(1728, 40, true)},
      {"Alternating1728", Alternating(1728, 24, true)},
      {"RandomRuns1728", RandomRuns(1728, 200, 80, 1)},
      {"ShiftingBars1728", ShiftingBars(1728, 60)},
      {"Width16", RandomRuns(16, 50, 6, 2)},
      {"Width16Black", Filled(16, 3, true)},
      {"Width2432", RandomRuns(2432, 60, 300, 3)},
      {"Width2432Black", Filled(2432, 4, true)},
      {"Width65520LongRuns", RandomRuns(65520, 12, 9000, 4)},
      {"Width65520Alternating", Alternating(65520, 6, true)},
      // Rows so long that the first rows of the page do not fit the decoder's read buffer
      // (an alternating row of 32768 pixels codes to about 18 KB in one-dimensional coding).
      {"Width16384Alternating", Alternating(16384, 10, false)},
      {"Width32768Alternating", Alternating(32768, 10, false)},
      {"Width32768AlternatingBlackFirst", Alternating(32768, 10, true)},
      {"Width65520Alternating10", Alternating(65520, 10, false)},
      {"Width16384ShortRuns", RandomRuns(16384, 10, 6, 8)},
      {"Width32768ShortRuns", RandomRuns(32768, 10, 6, 9)},
      {"Width65520ShortRuns", RandomRuns(65520, 10, 6, 10)},
      {"Width65520White", Filled(65520, 3, false)},
      {"Width65520Black", Filled(65520, 3, true)},
      {"Width1000Odd", RandomRuns(1000, 30, 40, 5)},
      {"Width1", RandomRuns(1, 40, 2, 6)},
      {"Width13", RandomRuns(13, 40, 4, 7)},
  };
}

struct InteropCase {
  std::size_t page;
  TiffCoding coding;
};

void PrintTo(const InteropCase& c, std::ostream* out) {
  *out << "page " << c.page << " " << CodingName(c.coding);
}

class LibtiffEncoded : public ::testing::TestWithParam<InteropCase> {
 protected:
  static void SetUpTestSuite() { pages_ = new std::vector<PageCase>(Pages()); }
  static void TearDownTestSuite() {
    delete pages_;
    pages_ = nullptr;
  }
  void SetUp() override { hostkernel::ResetFaults(); }
  static std::vector<PageCase>* pages_;
  faxtest::TempDir dir_;
};
std::vector<PageCase>* LibtiffEncoded::pages_ = nullptr;

TEST_P(LibtiffEncoded, DecodesToLibtiffsInput) {
  const BitPage& page = (*pages_)[GetParam().page].page;
  const auto data = faxtest::EncodeWithLibtiff(page, GetParam().coding);
  const auto decoded =
      faxtest::DecodeBytes(dir_, data, CompressionOf(GetParam().coding), page.width, page.height);
  EXPECT_EQ(decoded.status, 1);
  EXPECT_EQ(decoded.damagedRows, 0);
  EXPECT_EQ(decoded.firstDamagedRow, -1);
  ASSERT_EQ(decoded.page.height, page.height);
  for (int y = 0; y < page.height; ++y) {
    const auto* want = page.rows.data() + static_cast<std::size_t>(y) * page.stride;
    const auto* got = decoded.page.rows.data() + static_cast<std::size_t>(y) * page.stride;
    ASSERT_TRUE(std::equal(want, want + page.stride, got)) << "first differing row " << y;
  }
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

std::vector<InteropCase> AllCases() {
  std::vector<InteropCase> cases;
  const std::size_t count = Pages().size();
  for (std::size_t page = 0; page < count; ++page) {
    for (const TiffCoding coding : kCodings) cases.push_back({page, coding});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, LibtiffEncoded, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           static const std::vector<PageCase> pages = Pages();
                           return pages[info.param.page].name + "_" + CodingName(info.param.coding);
                         });

// The file services may hand over less than asked at every read; chunks then end anywhere,
// also inside a code.
TEST(LibtiffEncodedShortReads, DecodeTheSame) {
  faxtest::TempDir dir;
  const BitPage page = TextPage(1728, 600);
  for (const TiffCoding coding : kCodings) {
    const auto data = faxtest::EncodeWithLibtiff(page, coding);
    hostkernel::ResetFaults();
    hostkernel::InjectFault(hostkernel::HostOperation::kRead, 1, 1u << 30,
                            hostkernel::FaultKind::kShort);
    const auto decoded =
        faxtest::DecodeBytes(dir, data, CompressionOf(coding), page.width, page.height);
    EXPECT_GT(hostkernel::CallCount(hostkernel::HostOperation::kRead), 1u);
    hostkernel::ResetFaults();
    EXPECT_EQ(decoded.status, 1) << CodingName(coding);
    EXPECT_TRUE(decoded.page == page) << CodingName(coding);
  }
}

}  // namespace

namespace {

// Rows [from, to) of a and b are the same.
bool RowsEqual(const BitPage& a, const BitPage& b, int from, int to) {
  const auto begin = static_cast<std::ptrdiff_t>(from) * a.stride;
  const auto end = static_cast<std::ptrdiff_t>(to) * a.stride;
  return std::equal(a.rows.begin() + begin, a.rows.begin() + end, b.rows.begin() + begin);
}

bool RowsWhite(const BitPage& page, int from) {
  return std::all_of(page.rows.begin() + static_cast<std::ptrdiff_t>(from) * page.stride,
                     page.rows.end(), [](std::uint8_t b) { return b == 0; });
}

// Data cut short anywhere, also inside a code: every row coded wholly before the cut is kept
// exactly, the rest of the page is white and reported lost.
TEST(LibtiffEncodedDamage, CutShortKeepsEveryRowBeforeTheCut) {
  faxtest::TempDir dir;
  const BitPage page = TextPage(1728, 300);
  for (const TiffCoding coding : kCodings) {
    const auto data = faxtest::EncodeWithLibtiff(page, coding);
    for (const double fraction : {0.1, 0.37, 0.5, 0.81, 0.99}) {
      auto cut = data;
      cut.resize(static_cast<std::size_t>(static_cast<double>(data.size()) * fraction));
      const auto decoded =
          faxtest::DecodeBytes(dir, cut, CompressionOf(coding), page.width, page.height);
      SCOPED_TRACE(std::string(CodingName(coding)) + " cut at " + std::to_string(cut.size()));
      EXPECT_EQ(decoded.status, -1001);
      const int first = decoded.firstDamagedRow;
      EXPECT_EQ(first + decoded.damagedRows, page.height);
      // Text rows cost roughly the same, so about that fraction of the rows survives.
      EXPECT_GT(first, static_cast<int>(page.height * fraction * 0.5));
      EXPECT_TRUE(RowsEqual(decoded.page, page, 0, first));
      EXPECT_TRUE(RowsWhite(decoded.page, first));
    }
  }
}

// One flipped bit in Group 3 data with EOLs costs a few rows, not the rest of the page:
// decoding resumes at the next EOL (and the next one-dimensional row).
TEST(LibtiffEncodedDamage, Group3ResynchronisesAfterAFlippedBit) {
  faxtest::TempDir dir;
  const BitPage page = TextPage(1728, 300);
  std::mt19937 random(5);
  for (const TiffCoding coding : {TiffCoding::kGroup3OneD, TiffCoding::kGroup3OneDFillBits,
                                  TiffCoding::kGroup3TwoD, TiffCoding::kGroup3TwoDFillBits}) {
    const auto data = faxtest::EncodeWithLibtiff(page, coding);
    for (int round = 0; round < 100; ++round) {
      auto flipped = data;
      const std::size_t bit = data.size() * 4 + random() % (data.size() * 4);  // in the second half
      flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      const auto decoded =
          faxtest::DecodeBytes(dir, flipped, CompressionOf(coding), page.width, page.height);
      SCOPED_TRACE(std::string(CodingName(coding)) + " bit " + std::to_string(bit));
      ASSERT_TRUE(decoded.status == 1 || decoded.status == -1001);
      EXPECT_LE(decoded.damagedRows, 8);
      // A flipped bit may also turn into other valid codes, undetected, and in
      // two-dimensional coding the rows below inherit that until the next one-dimensional
      // row. A flip that destroys an EOL merges two rows, one that makes an EOL splits one:
      // the rest of the page then comes one row early or late, as on any fax receiver.
      int firstDifferent = 0;
      while (firstDifferent < page.height &&
             RowsEqual(decoded.page, page, firstDifferent, firstDifferent + 1)) {
        ++firstDifferent;
      }
      const int settled = firstDifferent + 16;
      bool recovered = false;
      for (const int shift : {0, 1, -1}) {
        bool same = true;
        for (int y = settled; y + 1 < page.height && same; ++y) {
          same = std::equal(
              decoded.page.rows.begin() + static_cast<std::ptrdiff_t>(y) * page.stride,
              decoded.page.rows.begin() + static_cast<std::ptrdiff_t>(y + 1) * page.stride,
              page.rows.begin() + static_cast<std::ptrdiff_t>(y + shift) * page.stride);
        }
        recovered = recovered || same;
      }
      EXPECT_TRUE(recovered);
    }
  }
}

}  // namespace
