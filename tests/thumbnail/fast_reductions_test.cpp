// The thumbnail reductions that count pixels a word or a byte at a time (with the processor's
// population count, or without it) against the plain ones, on random pages: sparse and dense,
// all white and all black, with runs of white words, of widths that leave bytes split between
// picture columns and of odd strides with garbage past the width. Every way must give exactly
// the plain result, the page thumbnail's block sums after every row and the contact sheet's
// picture alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "block_sums.h"
#include "contact_sheet.h"
#include "pixel_counts.h"
#include "support/plain_reductions.h"

namespace faxtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Random bytes, each bit black with probability density; in bursts, so that whole words are
// white or black as on a page of text.
Bytes RandomBytes(std::mt19937& random, std::size_t size, double density) {
  Bytes bytes(size);
  std::bernoulli_distribution black(density);
  std::uniform_int_distribution<int> mode(0, 5);
  for (std::size_t i = 0; i < size;) {
    const int kind = mode(random);
    const std::size_t run = std::min<std::size_t>(size - i, 1 + random() % 40);
    for (std::size_t j = i; j < i + run; ++j) {
      if (kind == 0) {
        bytes[j] = 0;
      } else if (kind == 1) {
        bytes[j] = 0xFF;
      } else {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
          byte = static_cast<std::uint8_t>(byte << 1 | black(random));
        bytes[j] = byte;
      }
    }
    i += run;
  }
  return bytes;
}

constexpr double kDensities[] = {0.0, 0.02, 0.2, 0.5, 0.9, 1.0};

// Block sums after every row, each way of counting beside the table's.
TEST(FastReductions, BlockSumsAreTheTablesEveryWay) {
  std::mt19937 random(20270102);
  std::vector<std::uint8_t> table(256);
  for (unsigned value = 0; value < 256; ++value)
    table[value] = static_cast<std::uint8_t>(__builtin_popcount(value));
  ASSERT_TRUE(thumbnail_sums::IsBitCountTable(table.data()));
  std::vector<std::uint8_t> other = table;  // a table of another count is used as it stands
  other[3] = 1;
  ASSERT_FALSE(thumbnail_sums::IsBitCountTable(other.data()));

  std::vector<thumbnail_sums::BlockSums> ways = {thumbnail_sums::AddBlockSumsInLanes,
                                                 thumbnail_sums::ChosenBlockSums()};
#if FAXPAGE_X86_BIT_COUNT
  if (__builtin_cpu_supports("popcnt")) ways.push_back(thumbnail_sums::AddBlockSumsWithBitCount);
  if (__builtin_cpu_supports("sse2")) ways.push_back(thumbnail_sums::AddBlockSumsInSse2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
    ways.push_back(thumbnail_sums::AddBlockSumsWithVectors);
#endif
  for (int round = 0; round < 300; ++round) {
    const auto width = static_cast<std::int32_t>(random() % 200);
    const double density = kDensities[random() % std::size(kDensities)];
    const Bytes row = RandomBytes(random, 2 * static_cast<std::size_t>(width) + 8, density);
    std::vector<std::int32_t> expected(static_cast<std::size_t>(width), 7);
    thumbnail_sums::AddBlockSumsWithTable(table.data(), row.data(), width, expected.data());
    for (const thumbnail_sums::BlockSums way : ways) {
      std::vector<std::int32_t> sums(static_cast<std::size_t>(width), 7);
      way(row.data(), width, sums.data());
      ASSERT_EQ(sums, expected) << "width " << width << ", density " << density;
    }
  }
}

// Whole thumbnails, row by row, beside the plain routine: sums, error terms and rows.
TEST(FastReductions, ThumbnailsAreThePlainOnes) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const auto width = static_cast<std::int32_t>(1 + random() % 120);
    const auto height = static_cast<std::int32_t>(1 + random() % 6);
    const int imageRows = 16 * height + static_cast<int>(random() % 16);
    const double density = kDensities[random() % std::size(kDensities)];
    struct Thumb {
      std::vector<std::int32_t> sums, error;
      Bytes rows;
      ThumbnailState state{};
    };
    Thumb fast;
    Thumb plain;
    for (Thumb* t : {&fast, &plain}) {
      t->sums.assign(static_cast<std::size_t>(width), 0);
      t->error.assign(static_cast<std::size_t>(width) + 2, 0);
      t->rows.assign(static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8),
                     0xFF);
      t->state = {
          t->sums.data(), t->error.data(), t->rows.data(), (width + 7) / 8, width, height, 0, 0};
    }
    for (int y = 0; y < imageRows; ++y) {
      const Bytes row = RandomBytes(random, 2 * static_cast<std::size_t>(width), density);
      AddThumbnailRow(fast.state, row.data());
      PlainAddThumbnailRow(plain.state, row.data());
      ASSERT_EQ(fast.sums, plain.sums) << "row " << y;
      ASSERT_EQ(fast.error, plain.error) << "row " << y;
    }
    EXPECT_EQ(fast.rows, plain.rows);
    EXPECT_EQ(fast.state.rowsDone, plain.state.rowsDone);
  }
}

// Contact sheet pictures of random pages beside the plain reduction, and every way of counting
// a row beside the others.
TEST(FastReductions, ContactSheetPicturesAreThePlainOnes) {
  std::mt19937 random(11);
  constexpr faxpage::io::Resolution kResolutions[] = {{204, 196}, {204, 98}, {0, 0}, {300, 300}};
  for (int round = 0; round < 80; ++round) {
    // Narrow pages too, whose bytes mostly fall into two picture columns.
    const int width = round % 4 == 0 ? static_cast<int>(1 + random() % 300)
                                     : static_cast<int>(1 + random() % 2600);
    const int height = static_cast<int>(1 + random() % 2400);
    const int stride = (width + 7) / 8 + static_cast<int>(random() % 3);
    const double density = kDensities[random() % std::size(kDensities)];
    const Bytes pixels = RandomBytes(
        random, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), density);
    const faxpage::io::BitView page{pixels.data(), width, height, stride,
                                    kResolutions[random() % std::size(kResolutions)]};
    const faxpage::io::GrayImage fast = faxpage::ReducePage(page);
    const faxpage::io::GrayImage plain = PlainReducePage(page);
    ASSERT_EQ(fast.width, plain.width);
    ASSERT_EQ(fast.height, plain.height);
    ASSERT_EQ(fast.pixels, plain.pixels) << width << " x " << height << ", density " << density;
    EXPECT_EQ(faxpage::ReducePage(page, faxpage::pixel_counts::CountRowWithTable).pixels,
              plain.pixels);

    // The ways of counting a row, on the page's first rows.
    std::vector<int> columnOf(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
      columnOf[x] = static_cast<int>(std::int64_t{x} * fast.width / width);
    const auto layout = faxpage::pixel_counts::RowColumnsOf(columnOf, width);
    for (int y = 0; y < std::min(height, 8); ++y) {
      std::vector<std::int64_t> expected(static_cast<std::size_t>(fast.width) + 1, 0);
      for (int x = 0; x < width; ++x) expected[columnOf[x]] += page.Pixel(x, y);
      std::vector<std::int64_t> table(expected.size(), 0);
      faxpage::pixel_counts::CountRowWithTable(layout, page.Row(y), table.data());
      ASSERT_EQ(table, expected);
#if FAXPAGE_X86_BIT_COUNT
      if (__builtin_cpu_supports("popcnt")) {
        std::vector<std::int64_t> counted(expected.size(), 0);
        faxpage::pixel_counts::CountRowWithBitCount(layout, page.Row(y), counted.data());
        ASSERT_EQ(counted, expected);
      }
#endif
    }
  }
}

}  // namespace
}  // namespace faxtest
