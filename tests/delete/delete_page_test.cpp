// fltDeletePage on real files: pages deleted by number and as the last page, and every request
// it must refuse without touching the file.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "delete_fixture.h"

namespace deletetest {
namespace {

using faxtest::HeaderAt;

using FltDeletePage = DeleteTest;

// The header fields are checked one at a time first, so a failure names the field that is wrong;
// the comparison at the end then covers every other byte of the file.
TEST_F(FltDeletePage, Page2Of3MovesPage3UpAndPatchesTheCounts) {
  const auto pages = ThreePages();
  const Bytes before = BuildFaxFile(pages);
  const auto positions = PagePositions(pages);
  // Positions are consecutive, so this is the full size of page 2, header and body, and therefore
  // the distance that page 3 travels.
  const std::uint32_t delta = positions[2] - positions[1];
  const std::string path = Write(before);

  ASSERT_EQ(Delete(path, 2), 1);

  const Bytes after = ReadBytes(path);
  EXPECT_EQ(after.size(), before.size());
  const PageHeader moved = HeaderAt(after, positions[1]);
  const PageHeader old = HeaderAt(before, positions[2]);
  // Offsets in a header count from the start of the file, not of the page, so a page that moves
  // must have them lowered by the same distance.
  EXPECT_EQ(LoadLe32(moved.dataOffset), LoadLe32(old.dataOffset) - delta);
  // The same value reached without the old header: the data starts right behind the header at the
  // page's new position.
  EXPECT_EQ(LoadLe32(moved.dataOffset), positions[1] + kPageHeaderSize);
  EXPECT_EQ(LoadLe32(moved.thumbOffset), LoadLe32(old.thumbOffset) - delta);
  EXPECT_EQ(LoadLe16(moved.pageCount), 2);
  EXPECT_EQ(PageCountAt(after, 0), 2);
  EXPECT_EQ(CountPages(path), 2);
  EXPECT_EQ(after, ExpectedAfterDeleting(before, pages, 1));
}

// Deletions by number, each checked against the file a correct deletion leaves, byte by byte.
struct ByNumberCase {
  const char* name;
  // Called in the test body, so each run builds its own pages.
  std::function<std::vector<PageRecipe>()> pages;
  // Numbers are 1-based. The cases pin down the rest: 0 and anything below -1 mean page 1, while
  // -1 alone means the last page.
  std::int32_t request;
  std::size_t deleted;  // 0-based index of the page that must go
};
// GoogleTest finds this overload through the namespace of the struct, so it has to stay beside it;
// without it a failing case is printed as raw bytes.
void PrintTo(const ByNumberCase& c, std::ostream* out) {
  *out << c.name;
}

class DeleteByNumber : public DeleteTest, public ::testing::WithParamInterface<ByNumberCase> {};

TEST_P(DeleteByNumber, LeavesTheOtherPagesCompactedAndPatched) {
  const ByNumberCase& c = GetParam();
  const auto pages = c.pages();
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  ASSERT_EQ(Delete(path, c.request), 1);

  const Bytes after = ReadBytes(path);
  // Since the length stays, the end of the chain has to be marked by the bytes there and not by
  // the end of the file.
  EXPECT_EQ(after.size(), before.size()) << "the host cannot shorten a file";
  EXPECT_EQ(after, ExpectedAfterDeleting(before, pages, c.deleted));
  // In the StaleCounts case the headers are left with 6 and 0, yet the result must be 2: the pages
  // are counted along the chain, not taken from a stored count.
  EXPECT_EQ(CountPages(path), static_cast<std::int32_t>(pages.size()) - 1);
}

std::vector<PageRecipe> TwoPages() {
  return {TaggedPage(1, 40), TaggedPage(2, 90)};
}

// The blocks differ in length and fill byte, so one that is left behind or ends up with the wrong
// page shows in the byte comparison. Deleting page 1 moves both blocks; deleting page 2 drops the
// first and moves the second.
std::vector<PageRecipe> ExtraBlocks() {
  auto pages = ThreePages();
  pages[1].extra = Bytes(50, 0xE2);
  pages[2].extra = Bytes(33, 0xE3);
  return pages;
}

// Page 3 differs in its second signature byte. It must still be recognised as a page, and the byte
// must survive the move unchanged.
std::vector<PageRecipe> AlternateSignature() {
  auto pages = ThreePages();
  pages[2].signature2 = 0xC8;
  return pages;
}

// Counts that disagree with the chain are decremented as they stand, never recomputed.
std::vector<PageRecipe> StaleCounts() {
  // With page 2 deleted, page 1 goes from 7 to 6 and page 3 from 1 to 0, although two pages
  // remain.
  auto pages = ThreePages();
  pages[0].pageCount = 7;
  pages[1].pageCount = 0;  // wraps to 65535
  pages[2].pageCount = 1;
  return pages;
}

// Page 2 becomes a bare header; the thumbnail dimensions are zeroed along with its bytes so that
// the header announces no body. Deleting it moves page 3 by the header size only, and deleting
// page 1 makes the move handle a body of length zero.
std::vector<PageRecipe> HeaderOnlyPage() {
  auto pages = ThreePages();
  pages[1].data.clear();
  pages[1].thumbRowBytes = 0;
  pages[1].thumbRows = 0;
  pages[1].thumbnail.clear();
  return pages;
}

// In each case the request is 1-based and the last number 0-based, so Page2Of3 reads 2, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteByNumber,
    ::testing::Values(ByNumberCase{"Page2Of3", ThreePages, 2, 1},
                      ByNumberCase{"Page1Of2", TwoPages, 1, 0},
                      ByNumberCase{"Page2Of2ByNumber", TwoPages, 2, 1},
                      ByNumberCase{"Page3Of3ByNumber", ThreePages, 3, 2},
                      ByNumberCase{"Page1Of3", ThreePages, 1, 0},
                      ByNumberCase{"RequestZeroIsPage1", ThreePages, 0, 0},
                      ByNumberCase{"RequestMinus2IsPage1", ThreePages, -2, 0},
                      ByNumberCase{"MostNegativeRequestIsPage1", ThreePages, INT_MIN, 0},
                      ByNumberCase{"ExtraBlocksMoveWithTheirPages", ExtraBlocks, 1, 0},
                      ByNumberCase{"ExtraBlockOfTheDeletedPage", ExtraBlocks, 2, 1},
                      ByNumberCase{"AlternateSignatureMoves", AlternateSignature, 2, 1},
                      ByNumberCase{"StaleCountsAreDecremented", StaleCounts, 2, 1},
                      ByNumberCase{"HeaderOnlyPageDeleted", HeaderOnlyPage, 2, 1},
                      ByNumberCase{"HeaderOnlyPageMoves", HeaderOnlyPage, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With page 1 gone no page lies in front, so the expected values can be written out without
// ExpectedAfterDeleting: the data offset is just the header size.
TEST_F(FltDeletePage, Page1Of2PutsPage2AtOffsetZeroWithCount1) {
  const auto pages = TwoPages();
  const std::string path = Write(BuildFaxFile(pages));
  ASSERT_EQ(Delete(path, 1), 1);
  const Bytes after = ReadBytes(path);
  EXPECT_EQ(LoadLe16(HeaderAt(after, 0).pageCount), 1);
  EXPECT_EQ(LoadLe32(HeaderAt(after, 0).dataOffset), kPageHeaderSize);
  EXPECT_EQ(CountPages(path), 1);
}

// Naming the last page by its number is not the same as request -1: here the counts in front are
// lowered, whereas DeleteLastPage expects them untouched.
TEST_F(FltDeletePage, TheLastPageByNumberMovesNothing) {
  const auto pages = ThreePages();
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);
  ASSERT_EQ(Delete(path, 3), 1);
  // One write ends the chain; the other two bring the counts of pages 1 and 2 down to 2.
  EXPECT_EQ(CallCount(HostOperation::kWrite), 3u);
  const Bytes after = ReadBytes(path);
  const auto positions = PagePositions(pages);
  EXPECT_EQ(PageCountAt(after, positions[0]), 2);
  EXPECT_EQ(PageCountAt(after, positions[1]), 2);
  EXPECT_EQ(CountPages(path), 2);
}

// Request -1 cuts the chain at the last page's header: one byte changes, nothing else.
class DeleteLastPage : public DeleteTest, public ::testing::WithParamInterface<int> {};

TEST_P(DeleteLastPage, BreaksOnlyTheLastSignature) {
  auto pages = ThreePages();
  pages.resize(static_cast<std::size_t>(GetParam()));
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  ASSERT_EQ(Delete(path, -1), 1);

  Bytes expected = before;
  // The first byte of the header belongs to the signature. Zeroing it ends the chain there, and
  // the rest of the page stays in the file unreachable.
  expected[PagePositions(pages).back()] = 0;
  EXPECT_EQ(ReadBytes(path), expected) << "counts and length stay as they were";
  EXPECT_EQ(CountPages(path), GetParam() - 1);
  EXPECT_EQ(CallCount(HostOperation::kAllocate), 0u) << "cutting needs no buffer";
}

INSTANTIATE_TEST_SUITE_P(Pages, DeleteLastPage, ::testing::Values(2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Pages"; });

// Requests refused before anything is written: the file stays byte for byte as it was.
struct RefusalCase {
  const char* name;
  std::function<Bytes()> file;
  std::int32_t request;
  // The cases give -311 for the only page of a file, -310 for a number past the last page and -9
  // when the file does not start with a valid header.
  std::int32_t status;
};
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class Refusal : public DeleteTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, WritesNothing) {
  const RefusalCase& c = GetParam();
  const Bytes before = c.file();
  const std::string path = Write(before);
  EXPECT_EQ(Delete(path, c.request), c.status);
  // Checked besides the bytes, because a write that put back identical bytes would pass the
  // comparison below.
  EXPECT_EQ(CallCount(HostOperation::kWrite), 0u);
  EXPECT_EQ(ReadBytes(path), before);
}

Bytes OnePage() {
  return BuildFaxFile({TaggedPage(1, 40)});
}
Bytes Three() {
  return BuildFaxFile(ThreePages());
}
// Only the first header is damaged. Pages 2 and 3 are intact, but without a valid first page there
// is no chain to walk, hence -9.
Bytes WrongSignature() {
  Bytes file = Three();
  file[2] = 0x65;
  return file;
}
// One byte less than a header. The case asks for page 2 and still gets -9, not -310, because the
// first header is judged before the number.
Bytes ShortFirstHeader() {
  Bytes file = Three();
  file.resize(kPageHeaderSize - 1);
  return file;
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal,
                         ::testing::Values(RefusalCase{"OnlyPageByNumber", OnePage, 1, -311},
                                           RefusalCase{"OnlyPageByZero", OnePage, 0, -311},
                                           RefusalCase{"OnlyPageByMinus2", OnePage, -2, -311},
                                           RefusalCase{"OnlyPageAsLast", OnePage, -1, -311},
                                           RefusalCase{"Page4Of3", Three, 4, -310},
                                           RefusalCase{"Page32767Of3", Three, 32767, -310},
                                           RefusalCase{"LargestPageNumber", Three, INT_MAX, -310},
                                           RefusalCase{"WrongSignature", WrongSignature, 1, -9},
                                           RefusalCase{"ShortFirstHeader", ShortFirstHeader, 2, -9},
                                           RefusalCase{"EmptyFile", [] { return Bytes(); }, -1,
                                                       -9}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls fltDeletePage directly to pass a null name; the request must be refused before the file is
// opened.
TEST_F(FltDeletePage, NoFileNameOpensNothing) {
  DeleteRequest request{nullptr, 1};
  EXPECT_EQ(fltDeletePage(&request), -8);
  EXPECT_EQ(CallCount(HostOperation::kOpen), 0u);
}

TEST_F(FltDeletePage, AMissingFileDoesNotOpen) {
  EXPECT_EQ(Delete(dir_.File("missing"), 1), -10);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing"))) << "deleting creates no file";
}

// Bodies are copied in chunks of the transfer buffer (32,768 bytes when memory is plentiful) or
// of what is left: page 2's body of each size moves to offset 0 in this many writes.
struct ChunkCase {
  std::size_t body;
  // The body size divided by 32,768, rounded up: 32,769 bytes take 2 chunks, the second of a
  // single byte.
  std::uint64_t chunks;
};
void PrintTo(const ChunkCase& c, std::ostream* out) {
  *out << "body " << c.body << ", " << c.chunks << " chunks";
}

class BodyChunks : public DeleteTest, public ::testing::WithParamInterface<ChunkCase> {};

// Page 1 is deleted so that page 2 has to move whole. A body of 32,769 bytes gives 1 + 2 + 1 = 4
// writes.
TEST_P(BodyChunks, MoveInBufferSizedChunks) {
  PageRecipe second = TaggedPage(2, GetParam().body - 6);  // 6 thumbnail bytes complete the body
  const std::vector<PageRecipe> pages{TaggedPage(1, 40), second};
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  ASSERT_EQ(Delete(path, 1), 1);

  EXPECT_EQ(ReadBytes(path), ExpectedAfterDeleting(before, pages, 0));
  // The moved header, the chunks, the zeros at the new end; no page lies in front of page 1.
  EXPECT_EQ(CallCount(HostOperation::kWrite), 1 + GetParam().chunks + 1);
}

// The sizes sit on both sides of a full buffer; 65,536 must take exactly 2 chunks, with no empty
// third write.
INSTANTIATE_TEST_SUITE_P(Sizes, BodyChunks,
                         ::testing::Values(ChunkCase{6, 1}, ChunkCase{32767, 1},
                                           ChunkCase{32768, 1}, ChunkCase{32769, 2},
                                           ChunkCase{65536, 2},
                                           // two and a half buffers: 32,768 + 32,768 + 16,384
                                           ChunkCase{81920, 3}),
                         [](const auto& info) { return "Body" + std::to_string(info.param.body); });

}  // namespace
}  // namespace deletetest
