// fltDeletePage on chains longer than the 32,767 pages that the walk counts to: no page beyond
// that point may be lost.
#include <gtest/gtest.h>

#include "delete_fixture.h"

namespace deletetest {
namespace {

// Pages of a header and no body, 128 bytes each: 32,770 of them make a file of 4 MiB.
std::vector<PageRecipe> HeaderOnlyPages(std::size_t count) {
  PageRecipe recipe;
  recipe.data.clear();
  return std::vector<PageRecipe>(count, recipe);
}

class LongChain : public DeleteTest {
 protected:
  // Deletes the last page of a chain of count header-only pages: only that page's header may
  // change, its signature cut.
  void DeleteTheLastOf(std::size_t count) {
    const auto pages = HeaderOnlyPages(count);
    const Bytes before = BuildFaxFile(pages);
    const std::string path = Write(before);

    ASSERT_EQ(Delete(path, -1), 1);

    Bytes expected = before;
    expected[PagePositions(pages).back()] = 0;
    EXPECT_EQ(ReadBytes(path), expected);
    path_ = path;
  }
  std::string path_;  // the file of the last DeleteTheLastOf
};

TEST_F(LongChain, TheLastPageIsTheTrueLastPage) {
  ASSERT_NO_FATAL_FAILURE(DeleteTheLastOf(32770));
  EXPECT_EQ(CountPages(path_), 32769);
}

TEST_F(LongChain, OnExactly32767PagesThatIsPage32767) {
  ASSERT_NO_FATAL_FAILURE(DeleteTheLastOf(32767));
}

// Behind page 32,767 the chain runs into a page whose size leads back to page 1: the chain ends
// at that page, so it is the last page, and cutting it changes its first byte only.
TEST_F(LongChain, APageThatLeadsRoundIsTheLastPage) {
  auto pages = HeaderOnlyPages(32770);
  const std::uint32_t position = PagePositions(pages)[32768];
  pages[32768].dataSizeField = 0u - position - kPageHeaderSize;  // size 2^32 - position
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  EXPECT_EQ(Delete(path, -1), 1);
  Bytes expected = before;
  expected[position] = 0;
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(LongChain, PagesBeyond32767CanBeDeletedByNumber) {
  const auto pages = HeaderOnlyPages(32770);
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  ASSERT_EQ(Delete(path, 32768), 1);

  EXPECT_EQ(ReadBytes(path), ExpectedAfterDeleting(before, pages, 32767));
  EXPECT_EQ(CountPages(path), 32769);
}

}  // namespace
}  // namespace deletetest
