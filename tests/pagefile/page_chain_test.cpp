// Walking the chain of page headers on real files.
#include <gtest/gtest.h>

#include <limits>

#include "format/page_chain.h"
#include "host/host_file.h"
#include "hostkernel/fault_injection.h"
#include "support/fax_file_builder.h"

namespace {

using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::PagePositions;
using faxtest::PageRecipe;
using faxtest::TempDir;

// The outputs of one walk, preset to a sentinel so that "not written" can be seen.
struct WalkResult {
  // Starts as 0, which is neither the success status 1 nor the failure status -9 that the tests
  // expect.
  std::int32_t status = 0;
  // Serves as input and output: it carries the wanted page number into the walk and the number of
  // the page reached out of it.
  std::int32_t reached = 0;
  std::int32_t previousPosition = -77;
  std::int32_t previousSize = -77;
  std::int32_t currentPosition = -77;
  std::int32_t currentSize = -77;
  PageDescription description{-77, -77, -77, -77, -77, -77, -77, -77};
  // Where the walk left the file handle, which callers rely on as much as on the outputs.
  std::int32_t positionAfter = 0;
};

// The walk begins wherever the handle stands. To walk the same handle twice from the first page, a
// test must seek back to 0 in between.
WalkResult Walk(const HostFile& file, std::int32_t wanted) {
  WalkResult result;
  result.reached = wanted;
  result.status =
      WalkPages(file.handle(), &result.description, &result.reached, &result.previousPosition,
                &result.previousSize, &result.currentPosition, &result.currentSize);
  result.positionAfter = file.Position();
  return result;
}

// The pages differ in size so that a wrong step shows. Page 1 takes 128 + 40 + 2 * 3 = 174 bytes,
// page 2 takes 128 + 300 = 428 and page 3 takes 128 + 7 = 135. They start at 0, 174 and 602, and
// the file ends at 737.
std::vector<PageRecipe> ThreePages() {
  PageRecipe first;
  first.data = Bytes(40, 0x11);
  first.thumbRowBytes = 2;
  first.thumbRows = 3;
  PageRecipe second;
  second.width = 1728;
  second.height = 2200;
  second.compression = 0;
  second.fineResolution = 0;
  second.data = Bytes(300, 0x22);
  PageRecipe third;
  third.data = Bytes(7, 0x33);
  return {first, second, third};
}

// The wanted and reached numbers count from 1 as in the interface, while reachedIndex selects the
// entry in the vectors of pages, positions and sizes.
struct WalkCase {
  const char* name;
  std::int32_t wanted;
  std::int32_t reached;
  int reachedIndex;  // page reached, 0-based
  bool endOfChain;   // handle left at the end of the last page rather than behind a header
};
void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class WalkThreePages : public ::testing::TestWithParam<WalkCase> {};

// Checks the position and size of the page reached and of the one before it, which is what a
// caller needs to cut a page or to append behind it.
TEST_P(WalkThreePages, ReachesThePageAndLeavesTheHandleWhereCallersExpect) {
  const WalkCase& c = GetParam();
  TempDir dir;
  const auto pages = ThreePages();
  const Bytes file = BuildFaxFile(pages);
  faxtest::WriteBytes(dir.File("f"), file);
  const auto positions = PagePositions(pages);
  // A page's size is the distance to the next header; the last page has none behind it, so its
  // size runs to the end of the file.
  const std::vector<std::int32_t> sizes = {static_cast<std::int32_t>(positions[1] - positions[0]),
                                           static_cast<std::int32_t>(positions[2] - positions[1]),
                                           static_cast<std::int32_t>(file.size() - positions[2])};

  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, c.wanted);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, c.reached);
  const int i = c.reachedIndex;
  EXPECT_EQ(r.currentPosition, static_cast<std::int32_t>(positions[i]));
  EXPECT_EQ(r.currentSize, sizes[i]);
  // The first page has no predecessor. Position and size are then written as 0, not left at the
  // sentinel.
  EXPECT_EQ(r.previousPosition, i == 0 ? 0 : static_cast<std::int32_t>(positions[i - 1]));
  EXPECT_EQ(r.previousSize, i == 0 ? 0 : sizes[i - 1]);
  // For page 3 asked for by number the handle stands at 602 + 128 = 730, where its data begin. If
  // the walk looked for a page behind it, the handle stands at 737, ready for appending.
  EXPECT_EQ(r.positionAfter,
            c.endOfChain ? static_cast<std::int32_t>(file.size()) : r.currentPosition + 128);
  EXPECT_EQ(r.description.width, pages[i].width);
  EXPECT_EQ(r.description.height, pages[i].height);
}

// "third" and "beyond" reach the same page and differ only in where the handle is left.
// kLastPageNumber behaves like any other number past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkThreePages,
    ::testing::Values(WalkCase{"zero", 0, 1, 0, false}, WalkCase{"negative", -5, 1, 0, false},
                      WalkCase{"lowest", std::numeric_limits<std::int32_t>::min(), 1, 0, false},
                      WalkCase{"first", 1, 1, 0, false}, WalkCase{"second", 2, 2, 1, false},
                      WalkCase{"third", 3, 3, 2, false}, WalkCase{"beyond", 4, 3, 2, true},
                      WalkCase{"last", kLastPageNumber, 3, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalkPages, DescribesThePageFromItsHeader) {
  TempDir dir;
  const auto pages = ThreePages();
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  HostFile handle(dir.File("f"));
  const auto positions = PagePositions(pages);

  WalkResult r = Walk(handle, 1);
  EXPECT_EQ(r.description.format, 70);
  EXPECT_EQ(r.description.width, 32);
  EXPECT_EQ(r.description.height, 16);
  EXPECT_EQ(r.description.bitsPerPixel, 1);
  EXPECT_EQ(r.description.xResolution, 204);
  EXPECT_EQ(r.description.yResolution, 196);
  EXPECT_EQ(r.description.dataOffset, 128);
  EXPECT_EQ(r.description.flags, 9);

  // The first walk left the handle behind page 1's header, at 128. Without the seek the next walk
  // would look for a header there.
  hostSeek(handle.handle(), 0, host_seek::kFromStart);
  r = Walk(handle, 2);
  // Page 2 has zero in both its compression and its resolution byte, which gives the other format
  // number and 98 lines instead of 196.
  EXPECT_EQ(r.description.format, 69);
  EXPECT_EQ(r.description.yResolution, 98);
  // The data offset counts from the start of the file, not of the page: 174 + 128 = 302.
  EXPECT_EQ(r.description.dataOffset, static_cast<std::int32_t>(positions[1] + 128));
}

// Page numbers count from the starting position, so page 1 here is the file's second page. The
// positions reported remain offsets from the start of the file, here 174.
TEST(WalkPages, StartsAtTheCurrentPosition) {
  TempDir dir;
  const auto pages = ThreePages();
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  const auto positions = PagePositions(pages);
  HostFile handle(dir.File("f"));
  hostSeek(handle.handle(), static_cast<std::int32_t>(positions[1]), host_seek::kFromStart);
  const WalkResult r = Walk(handle, 1);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.currentPosition, static_cast<std::int32_t>(positions[1]));
  EXPECT_EQ(r.description.width, 1728);
}

// The handle and the page number are enough for a caller that only wants to count pages; the
// number reached is still written back.
TEST(WalkPages, OptionalOutputsMayBeAbsent) {
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(ThreePages()));
  HostFile handle(dir.File("f"));
  std::int32_t wanted = kLastPageNumber;
  EXPECT_EQ(WalkPages(handle.handle(), nullptr, &wanted, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(wanted, 3);
}

// The third signature byte may be 0x64 or 0xC8, and one chain may mix them: pages 1 and 3 are
// changed here, page 2 keeps its own.
TEST(WalkPages, AcceptsBothSignatures) {
  TempDir dir;
  auto pages = ThreePages();
  pages[0].signature2 = 0xC8;
  pages[2].signature2 = 0xC8;
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, kLastPageNumber);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, 3);
}

// A damaged tail ends the chain after the last whole page; only the first header matters.
struct ChainEndCase {
  const char* name;
  // A function rather than the bytes themselves, so the file is built when its test runs.
  Bytes (*make)();
  std::int32_t pages;
};
void PrintTo(const ChainEndCase& c, std::ostream* out) {
  *out << c.name;
}

// Cuts the file at 602 + 100 bytes, which leaves 100 of the third header's 128. A partial header
// does not count as a page.
Bytes TruncatedInThirdHeader() {
  const auto pages = ThreePages();
  Bytes file = BuildFaxFile(pages);
  file.resize(PagePositions(pages)[2] + 100);
  return file;
}

Bytes GarbageAsThirdHeader() {
  const auto pages = ThreePages();
  Bytes file = BuildFaxFile(pages);
  // Changes the second signature byte from 0x23 to 0x24 and leaves the rest of the header valid,
  // so the signature alone ends the chain.
  file[PagePositions(pages)[2] + 1] = 0x24;
  return file;
}

Bytes UnknownThirdSignature() {
  auto pages = ThreePages();
  pages[2].signature2 = 0x65;
  return BuildFaxFile(pages);
}

Bytes WrappedSecondSize() {
  // Page 2's sizes wrap around in 32 bits and point back into page 1's data, where no header
  // starts.
  auto pages = ThreePages();
  // The sum 174 + 128 + dataSize comes to 5 once it wraps at 32 bits. The walk must not take that
  // as a step forward.
  pages[1].dataSizeField = 5u - PagePositions(pages)[1] - 128u;  // next "header" at offset 5
  return BuildFaxFile(pages);
}

Bytes BodyCutShort() {
  // The last page's body is cut: it still counts, the chain simply ends behind it.
  const auto pages = ThreePages();
  Bytes file = BuildFaxFile(pages);
  // Keeps the third header and 2 of its 7 data bytes. A page counts once its header is whole; its
  // body is not checked.
  file.resize(PagePositions(pages)[2] + 130);
  return file;
}

Bytes ExtraBlockInSecondPage() {
  auto pages = ThreePages();
  // The block is filled with the first signature byte, so a walk that left out the extra size
  // would land on bytes that begin like a header but do not continue like one.
  pages[1].extra = Bytes(1000, 0x0B);
  return BuildFaxFile(pages);
}

class ChainEnd : public ::testing::TestWithParam<ChainEndCase> {};

// A broken tail is no error: the walk returns 1 and reports the pages in front of the break.
TEST_P(ChainEnd, EndsQuietlyAfterTheLastValidPage) {
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), GetParam().make());
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, kLastPageNumber);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainEnd,
                         ::testing::Values(ChainEndCase{"short_header", TruncatedInThirdHeader, 2},
                                           ChainEndCase{"garbage", GarbageAsThirdHeader, 2},
                                           ChainEndCase{"unknown_signature", UnknownThirdSignature,
                                                        2},
                                           ChainEndCase{"wrapped_size", WrappedSecondSize, 2},
                                           ChainEndCase{"body_cut_short", BodyCutShort, 3},
                                           ChainEndCase{"extra_block", ExtraBlockInSecondPage, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalkPages, ExtraBlockIsSteppedOver) {
  TempDir dir;
  auto pages = ThreePages();
  pages[1].extra = Bytes(1000, 0x0B);
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, 3);
  EXPECT_EQ(r.currentPosition, static_cast<std::int32_t>(PagePositions(pages)[2]));
  // The extra block belongs to the page's size. Page 2 grows from 428 to 1428 bytes, which moves
  // page 3 from 602 to 1602.
  EXPECT_EQ(r.previousSize, 128 + 300 + 1000);
}

// A page whose next header would not lie behind it ends the chain there: followed, the chain
// would visit the same pages again and again. Each case names the page that ends it.
struct LoopCase {
  const char* name;
  std::size_t pages;     // pages written
  std::size_t looping;   // index of the page whose sizes lead back
  std::uint32_t nextAt;  // where they lead: a position, or kItself
  std::int32_t reached;  // pages the walk finds
};
// A marker that the test replaces by the looping page's own position; it is not used as an offset.
constexpr std::uint32_t kItself = UINT32_MAX;

class ChainThatDoesNotRunForward : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ChainThatDoesNotRunForward, EndsAtThePageThatLeadsBack) {
  const LoopCase& c = GetParam();
  // Copies of the 174-byte first page, so page starts are multiples of 174; the offsets in the
  // cases below rely on that.
  auto pages = std::vector<PageRecipe>(c.pages, ThreePages()[0]);
  const auto positions = PagePositions(pages);
  const std::uint32_t position = positions[c.looping];
  const std::uint32_t target = c.nextAt == kItself ? position : c.nextAt;
  // dataSize such that the 32-bit sum of the sizes comes to target - position.
  pages[c.looping].dataSizeField =
      target - position - 128u - pages[c.looping].thumbRowBytes * pages[c.looping].thumbRows;
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  HostFile handle(dir.File("f"));
  // Clears the call counts just before the walk, so that the reads counted below are the walk's
  // own.
  hostkernel::ResetFaults();
  const WalkResult r = Walk(handle, kLastPageNumber);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, c.reached);
  EXPECT_EQ(r.currentPosition, static_cast<std::int32_t>(position));
  // One read per page: the page that leads back is not followed.
  EXPECT_EQ(hostkernel::CallCount(hostkernel::HostOperation::kRead),
            static_cast<std::uint64_t>(c.reached));
}

// Most cases lead to the page itself or to an earlier one. The last leads forward from 174 to 238,
// but those 64 bytes are less than a header, so the next header would overlap this one and the
// chain ends there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainThatDoesNotRunForward,
    ::testing::Values(LoopCase{"only_page_points_at_itself", 1, 0, kItself, 1},
                      LoopCase{"last_page_points_at_itself", 2, 1, kItself, 2},
                      LoopCase{"third_page_points_back_to_page_1", 4, 2, 0, 3},
                      LoopCase{"middle_page_sizes_wrap_to_0", 4, 1, kItself, 2},
                      LoopCase{"middle_page_points_back_to_page_2", 5, 2, 174, 3},
                      LoopCase{"sizes_wrap_below_a_header", 3, 1, 174 + 64, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalkPages, APageEndingAt4GiBEndsTheChain) {
  // The sizes of page 2 add up to exactly the rest of the 32-bit positions: the next header
  // would be at 0 again.
  auto pages = ThreePages();
  const auto positions = PagePositions(pages);
  // 174 + 128 + dataSize is exactly 2^32, which is 0 in 32 bits. A valid header stands at 0, so
  // the signature check alone would not stop the walk from starting over.
  pages[1].dataSizeField = 0u - positions[1] - 128u;
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(pages));
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, kLastPageNumber);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, 2);
}

// The file holds one valid page more than the walk will count, so the limit ends this walk and not
// the end of the chain.
TEST(WalkPages, StopsAtPage32767OfALongerChain) {
  TempDir dir;
  PageRecipe tiny;
  tiny.data.clear();
  faxtest::WriteBytes(dir.File("f"), BuildFaxFile(std::vector<PageRecipe>(32768, tiny)));
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, kLastPageNumber);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.reached, 32767);
  EXPECT_EQ(r.currentPosition, 32766 * 128);
  // The handle stands behind the last counted page, at 4,194,176, which is where the header of
  // page 32,768 begins. Here the end position is not the end of the file.
  EXPECT_EQ(r.positionAfter, 32767 * 128);
}

struct NotFaxCase {
  const char* name;
  Bytes bytes;
};
void PrintTo(const NotFaxCase& c, std::ostream* out) {
  *out << c.name;
}

class NotAFaxFile : public ::testing::TestWithParam<NotFaxCase> {};

// With a bad first header there is no page to report. The sentinels show that the outputs stay
// untouched, so callers must look at the status before using them.
TEST_P(NotAFaxFile, FailsWithMinus9AndWritesNoOutput) {
  TempDir dir;
  faxtest::WriteBytes(dir.File("f"), GetParam().bytes);
  HostFile handle(dir.File("f"));
  const WalkResult r = Walk(handle, 2);
  EXPECT_EQ(r.status, -9);
  // The wanted number 2 is still in place; a walk that had stored a page count or a clamped number
  // would have changed it.
  EXPECT_EQ(r.reached, 2);
  EXPECT_EQ(r.previousPosition, -77);
  EXPECT_EQ(r.previousSize, -77);
  EXPECT_EQ(r.currentPosition, -77);
  EXPECT_EQ(r.currentSize, -77);
  EXPECT_EQ(r.description.format, -77);
}

Bytes ShortFirstHeader() {
  Bytes file = BuildFaxFile(ThreePages());
  // One byte less than a header, the longest file that is still too short.
  file.resize(127);
  return file;
}

// Replaces a single byte of an otherwise valid file, so each of the three signature bytes is shown
// to matter on its own.
Bytes WrongFirstSignature(int index, std::uint8_t value) {
  Bytes file = BuildFaxFile(ThreePages());
  file[index] = value;
  return file;
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAFaxFile,
                         ::testing::Values(NotFaxCase{"empty", {}},
                                           NotFaxCase{"short", ShortFirstHeader()},
                                           NotFaxCase{"byte0", WrongFirstSignature(0, 0x0C)},
                                           NotFaxCase{"byte1", WrongFirstSignature(1, 0x22)},
                                           NotFaxCase{"byte2", WrongFirstSignature(2, 0x63)},
                                           NotFaxCase{"text", Bytes(200, 'a')}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
