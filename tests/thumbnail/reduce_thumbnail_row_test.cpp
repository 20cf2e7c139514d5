// The thumbnail row routine fed image rows directly, as the codec does while it encodes: block
// sums through the host's count table, error diffusion across columns and bands, and the bound
// that keeps the bands of very tall images out of memory the thumbnail does not own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/thumbnail.h"
#include "thumbnail_callback.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;

// n copies of row.
Rows Repeat(const Bytes& row, int n) {
  return Rows(static_cast<std::size_t>(n), row);
}

Rows operator+(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One band of 16 rows (2 * W bytes each) in which block i holds exactly sums[i] marked pixels,
// set row by row from the block's top left corner.
Rows BandWithSums(const std::vector<int>& sums) {
  const int width = static_cast<int>(sums.size());
  Rows rows = Repeat(Bytes(static_cast<std::size_t>(2 * width), 0x00), 16);
  for (int i = 0; i < width; ++i) {
    for (int p = 0; p < sums[static_cast<std::size_t>(i)]; ++p) {
      const int x = p % 16;
      rows[static_cast<std::size_t>(p / 16)][static_cast<std::size_t>(2 * i + x / 8)] |=
          static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return rows;
}

// The page's thumbnail state and arrays, sized exactly as a save allocates them, so that the
// sanitizer build sees any access outside them.
struct Thumbnail {
  Thumbnail(int width, int height)
      : sums(static_cast<std::size_t>(width), 0),
        error(static_cast<std::size_t>(width) + 2, 0),
        rows(static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8), 0xA5) {
    state.blockSums = sums.data();
    state.errorRow = error.data();
    state.thumbnail = rows.data();
    state.rowBytes = (width + 7) / 8;
    state.thumbWidth = width;
    state.thumbHeight = height;
    state.rowsDone = 0;
    state.bandRows = 0;
  }
  void Feed(const Rows& image) {
    for (const Bytes& row : image) ASSERT_EQ(ReduceThumbnailRow(nullptr, row.data(), &state), 1);
  }

  std::vector<std::int32_t> sums;
  std::vector<std::int32_t> error;
  Bytes rows;
  ThumbnailState state{};
};

struct ReductionCase {
  std::string name;
  int width;       // W, thumbnail columns
  Rows image;      // rows of 2 * W bytes
  Bytes expected;  // the thumbnail rows completed, rowBytes bytes each
};
void PrintTo(const ReductionCase& c, std::ostream* out) {
  *out << c.name;
}

class Reduction : public testing::TestWithParam<ReductionCase> {};

TEST_P(Reduction, GivesTheDiffusedThumbnail) {
  const ReductionCase& c = GetParam();
  const int rowBytes = (c.width + 7) / 8;
  const int bands = static_cast<int>(c.image.size()) / 16;
  Thumbnail thumbnail(c.width, bands);
  thumbnail.Feed(c.image);
  EXPECT_EQ(thumbnail.state.rowsDone, bands);
  EXPECT_EQ(thumbnail.state.bandRows, 0);
  ASSERT_EQ(c.expected.size(), static_cast<std::size_t>(bands * rowBytes));
  EXPECT_EQ(thumbnail.rows, c.expected);
}

const Bytes kZeros8(8, 0x00);
const Bytes kOnes8(8, 0xFF);
const Bytes kLowBits8(8, 0x01);

INSTANTIATE_TEST_SUITE_P(
    Cases, Reduction,
    testing::Values(
        ReductionCase{"WhiteBandMarksNothing", 4, Repeat(kZeros8, 16), {0xFF}},
        ReductionCase{
            "BlackBandMarksAllColumnsAndKeepsTrailingBits", 4, Repeat(kOnes8, 16), {0x0F}},
        // 16 of 256 per block: each mark leaves -240, which keeps the next column unmarked.
        ReductionCase{"ThresholdBlocksAlternate", 4, Repeat({1, 0, 1, 0, 1, 0, 1, 0}, 16), {0x5F}},
        // Column 1 alone is black; the next band is white again: sums restart at 0 per band.
        ReductionCase{"OneColumnThenWhite",
                      4,
                      Repeat({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 16) + Repeat(kZeros8, 16),
                      {0xBF, 0xFF}},
        // 32 of 256 per block: the error carried from band to band decides rows 2 and 3 (the
        // third band takes -714 / 16 = -44 into column 2).
        ReductionCase{"CarryAcrossBands", 4, Repeat(kLowBits8, 48), {0x5F, 0xEF, 0x7F}},
        // 128 of 256 per block: the whole first band is marked because the threshold is 16.
        ReductionCase{"HalfGreyEightColumns",
                      8,
                      (Repeat(Bytes(16, 0xFF), 8) + Repeat(Bytes(16, 0x00), 8)) +
                          (Repeat(Bytes(16, 0xFF), 8) + Repeat(Bytes(16, 0x00), 8)) +
                          (Repeat(Bytes(16, 0xFF), 8) + Repeat(Bytes(16, 0x00), 8)),
                      {0x00, 0x7E, 0x02}},
        // Two bytes per row: the four bits past column 11 stay 1.
        ReductionCase{"TwelveColumnsBlack", 12, Repeat(Bytes(24, 0xFF), 16), {0x00, 0x0F}},
        // Six columns: four white ones, then two black ones past them.
        ReductionCase{"BlackColumnsAfterWhiteOnes",
                      6,
                      Repeat({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 16),
                      {0xF3}},
        // 256 + 6 is clamped to 256 and passes on no error, so column 2 (14) stays unmarked.
        ReductionCase{"SumClampedAtFullBlock", 4, BandWithSums({15, 256, 14, 0}), {0xBF}},
        // 50 - 105 is clamped to 0, so column 2 (20) still reaches the threshold.
        ReductionCase{"SumClampedAtZero", 4, BandWithSums({16, 50, 20, 0}), {0x5F}}),
    [](const testing::TestParamInfo<ReductionCase>& info) { return info.param.name; });

TEST(ReduceThumbnailRow, FewerThanSixteenRowsCompleteNoRow) {
  Thumbnail thumbnail(4, 1);
  thumbnail.Feed(Repeat(kOnes8, 15));
  EXPECT_EQ(thumbnail.state.rowsDone, 0);
  EXPECT_EQ(thumbnail.state.bandRows, 15);
  EXPECT_EQ(thumbnail.rows, Bytes{0xA5});  // untouched
  EXPECT_EQ(thumbnail.sums, (std::vector<std::int32_t>{240, 240, 240, 240}));
}

TEST(ReduceThumbnailRow, RowsAfterTheLastCompleteBandAreNotEmitted) {
  Thumbnail thumbnail(4, 1);
  thumbnail.Feed(Repeat(kOnes8, 16) + Repeat(kZeros8, 9));
  EXPECT_EQ(thumbnail.state.rowsDone, 1);
  EXPECT_EQ(thumbnail.rows, Bytes{0x0F});
}

// The header keeps the height in 16 bits: an image of 65,536 + 32 rows records 32 rows, so the
// thumbnail has 2 rows, but the codec delivers 4,098 bands. Only the first two are stored.
TEST(ReduceThumbnailRow, BandsBeyondTheThumbnailAreDropped) {
  Thumbnail thumbnail(4, 2);
  const Bytes white(8, 0x00);
  const Bytes black(8, 0xFF);
  for (int y = 0; y < 65536 + 32; ++y) {
    const Bytes& row = y < 16 ? black : white;
    ASSERT_EQ(ReduceThumbnailRow(nullptr, row.data(), &thumbnail.state), 1);
  }
  EXPECT_EQ(thumbnail.state.rowsDone, 2);
  EXPECT_EQ(thumbnail.state.bandRows, 0);
  EXPECT_EQ(thumbnail.rows, (Bytes{0x0F, 0xFF}));
}

TEST(ReduceThumbnailRow, ThumbnailOfNoRowsIsNeverWritten) {
  Thumbnail thumbnail(4, 0);
  thumbnail.Feed(Repeat(kOnes8, 64));
  EXPECT_EQ(thumbnail.state.rowsDone, 0);
  EXPECT_TRUE(thumbnail.rows.empty());
}

TEST(ReduceThumbnailRow, NoColumnsStillCountsBands) {
  Thumbnail thumbnail(0, 2);
  thumbnail.Feed(Repeat(Bytes{}, 32));
  EXPECT_EQ(thumbnail.state.rowsDone, 2);
}

}  // namespace
