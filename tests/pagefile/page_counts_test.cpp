// Patching the page counts of a run of headers in place.
#include <gtest/gtest.h>

#include "format/page_chain.h"
#include "host/host_file.h"
#include "support/fax_file_builder.h"

namespace {

using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::HeaderAt;
using faxtest::PagePositions;
using faxtest::PageRecipe;
using faxtest::TempDir;

// AdjustPageCounts patches headers in place, so the handle needs both read and write access.
constexpr std::int32_t kReadWrite = host_open::kBinary | host_open::kReadWrite;

// The data lengths 10, 17 and 24 differ on purpose: the pages start at 0, 138 and 283, so an
// update with a fixed step would miss a header.
std::vector<PageRecipe> Pages(int count, std::uint16_t pageCount) {
  std::vector<PageRecipe> pages(count);
  for (int i = 0; i < count; ++i) {
    pages[i].data = Bytes(10 + 7 * i, static_cast<std::uint8_t>(i));
    pages[i].pageCount = pageCount;
  }
  return pages;
}

// The positions are passed in rather than found by walking, so headers behind a damaged one can be
// checked too.
std::vector<std::uint16_t> Counts(const Bytes& file, const std::vector<std::uint32_t>& at) {
  std::vector<std::uint16_t> counts;
  for (std::uint32_t position : at) counts.push_back(LoadLe16(HeaderAt(file, position).pageCount));
  return counts;
}

// Runs AdjustPageCounts on a file holding pages and returns the file's bytes afterwards.
Bytes Adjust(const std::vector<PageRecipe>& pages, std::uint32_t start, std::uint32_t limit,
             std::int32_t setMode, std::int32_t value) {
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  {
    HostFile file(dir.File("f"), kReadWrite, host_open::kModeWrite);
    EXPECT_EQ(AdjustPageCounts(file.handle(), start, limit, setMode, value), 1);
  }
  return faxtest::ReadBytes(dir.File("f"));
}

TEST(AdjustPageCounts, SetsEveryHeaderWithinTheLimit) {
  const auto pages = Pages(3, 3);
  const Bytes after = Adjust(pages, 0, kPageCountByteLimit, 1, 4);
  EXPECT_EQ(Counts(after, PagePositions(pages)), (std::vector<std::uint16_t>{4, 4, 4}));
}

TEST(AdjustPageCounts, PatchesExactlyThePagesStartingBeforeTheLimit) {
  const auto pages = Pages(3, 3);
  const auto at = PagePositions(pages);
  const std::uint32_t firstSize = at[1];
  EXPECT_EQ(Counts(Adjust(pages, 0, firstSize, 1, 9), at), (std::vector<std::uint16_t>{9, 3, 3}));
  EXPECT_EQ(Counts(Adjust(pages, 0, firstSize + 1, 1, 9), at),
            (std::vector<std::uint16_t>{9, 9, 3}));
  EXPECT_EQ(Counts(Adjust(pages, at[1], firstSize, 0, -1), at),
            (std::vector<std::uint16_t>{3, 2, 3}));
}

// Results keep their low 16 bits: 0 - 1 gives 65535, 65535 + 2 gives 1, and setting 0x12345 stores
// 0x2345.
TEST(AdjustPageCounts, AddsInSixteenBitArithmetic) {
  const auto pages = Pages(2, 0);
  const auto at = PagePositions(pages);
  EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 0, -1), at),
            (std::vector<std::uint16_t>{65535, 65535}));
  EXPECT_EQ(Counts(Adjust(Pages(1, 65535), 0, kPageCountByteLimit, 0, 2), {0}),
            (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(Counts(Adjust(Pages(1, 1), 0, kPageCountByteLimit, 1, 0x12345), {0}),
            (std::vector<std::uint16_t>{0x2345}));
}

TEST(AdjustPageCounts, ZeroLimitTouchesNothing) {
  const auto pages = Pages(2, 2);
  EXPECT_EQ(Adjust(pages, 0, 0, 1, 7), BuildFaxFile(pages));
}

// The limit is an unsigned byte count: one of 2 GiB or more (negative as a signed 32-bit
// number) reaches every page, as does a start and limit that add up to 4 GiB or more.
TEST(AdjustPageCounts, LimitsOf2GiBAndMoreReachEveryPage) {
  const auto pages = Pages(3, 3);
  const auto at = PagePositions(pages);
  for (const std::uint32_t limit : {0x80000000u, 0xFFFFFFFBu}) {
    EXPECT_EQ(Counts(Adjust(pages, 0, limit, 1, 7), at), (std::vector<std::uint16_t>{7, 7, 7}))
        << limit;
    EXPECT_EQ(Counts(Adjust(pages, at[1], limit, 0, -1), at), (std::vector<std::uint16_t>{3, 2, 2}))
        << limit;
  }
}

TEST(AdjustPageCounts, EndsAtADamagedHeader) {
  auto pages = Pages(3, 3);
  // Positions are taken while the pages are still intact, so page 3 can be checked behind the
  // damaged header.
  const auto at = PagePositions(pages);
  pages[1].signature2 = 0x00;
  EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 1, 8), at),
            (std::vector<std::uint16_t>{8, 3, 3}));
}

TEST(AdjustPageCounts, EndsInFrontOfAHeaderWhoseSizesWrap) {
  // Page 2's sizes wrap around in 32 bits to less than a header's length. Followed blindly,
  // the update would patch page 2 forever (sum 0) or walk backwards through the file; it stops
  // in front of page 2 instead, leaving it and page 3 as they were.
  for (const std::uint32_t pageSize : {0u, 56u, 127u}) {
    auto pages = Pages(3, 3);
    const auto at = PagePositions(pages);
    pages[1].dataSizeField = pageSize - 128u;
    EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 1, 8), at),
              (std::vector<std::uint16_t>{8, 3, 3}))
        << pageSize;
  }
}

// A page of 2 GiB or more is a page like any other: its header is patched. What lies behind it
// is beyond the limit, or (for a size that carries it past 4 GiB) beyond any 32-bit position,
// so the run ends after it.
TEST(AdjustPageCounts, APageOf2GiBOrMoreIsPatched) {
  for (const std::uint32_t pageSize : {0x80000000u, 0x90000000u, 0u - 72u}) {
    auto pages = Pages(3, 3);
    const auto at = PagePositions(pages);
    pages[1].dataSizeField = pageSize - 128u;
    EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 1, 8), at),
              (std::vector<std::uint16_t>{8, 8, 3}))
        << pageSize;
    EXPECT_EQ(Counts(Adjust(pages, 0, 0xFFFFFFFFu, 0, -1), at),
              (std::vector<std::uint16_t>{2, 2, 3}))
        << pageSize;
  }
}

TEST(AdjustPageCounts, AHugeSizeEndsTheRunAfterItsHeader) {
  auto pages = Pages(2, 2);
  const auto at = PagePositions(pages);
  // The size comes to 0x7FFFFF80, which is still positive in 32 signed bits. Page 1 is therefore
  // patched, unlike the wrapped sizes above, and the run ends because the next header would lie
  // far beyond the file.
  pages[0].dataSizeField = 0x7FFFFF00u;
  EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 1, 5), at),
            (std::vector<std::uint16_t>{5, 2}));
}

// Page 2 is exactly 128 bytes long, the smallest size that lets the run go on; 127 already stops
// it.
TEST(AdjustPageCounts, AnEmptyBodyIsAnOrdinaryPage) {
  auto pages = Pages(3, 3);
  pages[1].data.clear();
  const auto at = PagePositions(pages);
  EXPECT_EQ(Counts(Adjust(pages, 0, kPageCountByteLimit, 1, 6), at),
            (std::vector<std::uint16_t>{6, 6, 6}));
}

}  // namespace
