// The encoder's output bit for bit on pages small enough to code by hand, and the pieces under
// it (change finding, buffered output) against plain reference computations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "change_finder.h"
#include "encode_support.h"

namespace {

using faxcodec::Coding;
using faxtest::BitPage;
using faxtest::EncodeInMemory;
using faxtest::FromBits;

BitPage Page(int width, int height, std::initializer_list<std::pair<int, int>> blackSpans = {}) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    for (auto [from, to] : blackSpans) {
      for (int x = from; x < to; ++x) page.Set(x, y);
    }
  }
  return page;
}

// Row after row: each row's black spans.
BitPage Rows(int width, std::vector<std::vector<std::pair<int, int>>> rows) {
  BitPage page = BitPage::White(width, static_cast<int>(rows.size()));
  for (int y = 0; y < page.height; ++y) {
    for (auto [from, to] : rows[y]) {
      for (int x = from; x < to; ++x) page.Set(x, y);
    }
  }
  return page;
}

const std::string kEol = "000000000001 ";
const std::string kEofb = kEol + kEol;
const std::string kRtc = kEol + kEol + kEol + kEol + kEol + kEol;

struct StreamCase {
  const char* name;
  BitPage page;
  Coding coding;
  std::string bits;
};
void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class EncoderStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(EncoderStreams, MatchHandCodedBits) {
  const StreamCase& c = GetParam();
  EXPECT_EQ(EncodeInMemory(c.page, c.coding), FromBits(c.bits));
}

INSTANTIATE_TEST_SUITE_P(
    HandCoded, EncoderStreams,
    testing::Values(
        // No rows: only the end of the page.
        StreamCase{"Group4NoRows", Page(16, 0), Coding::kGroup4, kEofb},
        StreamCase{"Group3NoRows", Page(16, 0), Coding::kGroup3, kRtc},
        // A white row is V0 against the imaginary white row; in MH a white run of 16.
        StreamCase{"Group4WhiteRow", Page(16, 1), Coding::kGroup4, "1 " + kEofb},
        StreamCase{"Group3WhiteRow", Page(16, 1), Coding::kGroup3, kEol + "101010 " + kRtc},
        // A row that starts black starts with a white run of length 0.
        StreamCase{"Group3BlackRow", Page(16, 1, {{0, 16}}), Coding::kGroup3,
                   kEol + "00110101 0000010111 " + kRtc},
        StreamCase{"Group4BlackRow", Page(16, 1, {{0, 16}}), Coding::kGroup4,
                   "001 00110101 0000010111 " + kEofb},
        // The second black row repeats the first: V0 at each change.
        StreamCase{"Group4TwoBlackRows", Page(16, 2, {{0, 16}}), Coding::kGroup4,
                   "001 00110101 0000010111  1 1 " + kEofb},
        // A short black run above a white row is passed over.
        StreamCase{"Group4PassMode", Rows(16, {{{2, 4}}, {}}), Coding::kGroup4,
                   "001 0111 11 1  0001 1 " + kEofb},
        // Edges three pixels right and left of those above: VR3 then VL3.
        StreamCase{"Group4VerticalThree", Rows(32, {{{10, 20}}, {{13, 17}}}), Coding::kGroup4,
                   "001 00111 0000100 1  0000011 0000010 1 " + kEofb},
        StreamCase{"Group4VerticalOne", Rows(32, {{{10, 20}}, {{9, 21}}}), Coding::kGroup4,
                   "001 00111 0000100 1  010 011 1 " + kEofb},
        // A run longer than the longest make-up code repeats the 2560 code.
        StreamCase{"Group3RunPast2560", Page(5136, 1, {{0, 5136}}), Coding::kGroup3,
                   kEol + "00110101 000000011111 000000011111 0000010111 " + kRtc},
        // A make-up code and a terminating code: 1728 = 1728 + 0 white.
        StreamCase{"Group3White1728", Page(1728, 1), Coding::kGroup3,
                   kEol + "010011011 00110101 " + kRtc},
        // Pixels past the last multiple of 16 are not part of the page.
        StreamCase{"Group3CropsToSixteen", Page(20, 1, {{16, 20}}), Coding::kGroup3,
                   kEol + "101010 " + kRtc},
        // A bitmap narrower than 16 pixels gives rows of width 0: one white run of 0 in MH,
        // one V0 in T.6 (a0 starts before the first pixel, so every row has one code).
        StreamCase{"Group3WidthZero", Page(10, 2, {{0, 10}}), Coding::kGroup3,
                   kEol + "00110101 " + kEol + "00110101 " + kRtc},
        StreamCase{"Group4WidthZero", Page(10, 2, {{0, 10}}), Coding::kGroup4, "1 1 " + kEofb}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Changes found 64 pixels at a time against a pixel-by-pixel scan, on widths that end inside a
// word and rows that change colour right at word boundaries.
TEST(FindChanges, AgreesWithAPixelScan) {
  std::mt19937 random(7);
  for (int width = 8; width <= 264; width += 8) {
    for (int trial = 0; trial < 20; ++trial) {
      BitPage row = BitPage::White(width, 1);
      const int density = 1 + trial % 5;  // from noisy to long runs
      bool black = trial % 2 == 1;
      for (int x = 0; x < width; ++x) {
        if (static_cast<int>(random() % 16) < density) black = !black;
        row.Set(x, 0, black);
      }
      std::vector<std::int32_t> expected;
      bool previous = false;
      for (int x = 0; x < width; ++x) {
        if (row.Pixel(x, 0) != previous) expected.push_back(x);
        previous = row.Pixel(x, 0);
      }
      std::vector<std::int32_t> changes(faxcodec::ChangeListEntries(width), -1);
      const int count = faxcodec::FindChanges(row.rows.data(), width, changes.data());
      ASSERT_EQ(std::vector<std::int32_t>(changes.begin(), changes.begin() + count), expected)
          << "width " << width;
      for (int i = count; i < count + faxcodec::kChangeListSentinels; ++i)
        EXPECT_EQ(changes[i], width);
    }
  }
}

// The bytes do not depend on how often the output buffer fills: a buffer of 8 bytes gives the
// same stream as one of 64 KiB.
TEST(BitWriter, OutputDoesNotDependOnBufferSize) {
  std::mt19937 random(3);
  BitPage page = BitPage::White(320, 60);
  for (auto& byte : page.rows) byte = static_cast<std::uint8_t>(random() & random());
  for (Coding coding : {Coding::kGroup3, Coding::kGroup4}) {
    EXPECT_EQ(EncodeInMemory(page, coding, 8), EncodeInMemory(page, coding));
    EXPECT_EQ(EncodeInMemory(page, coding, 13), EncodeInMemory(page, coding));
  }
}

}  // namespace
