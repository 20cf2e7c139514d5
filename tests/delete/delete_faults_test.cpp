// fltDeletePage on damaged files and on a failing host: impossible page sizes refused before the
// first write, the transfer buffer shrinking when memory is short, and short or failed reads and
// writes inside the move, driven through the host kernel's fault seam.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "delete_fixture.h"
#include "support/host_faults.h"

namespace deletetest {
namespace {

using hostkernel::FaultKind;
using hostkernel::InjectFault;

using DeleteUnderFaults = DeleteTest;

// The dataSize field that makes the header's 32-bit size sum come out at `size`.
std::uint32_t DataSizeGiving(const PageRecipe& recipe, std::uint32_t size) {
  return size - kPageHeaderSize - std::uint32_t{recipe.thumbRowBytes} * recipe.thumbRows -
         static_cast<std::uint32_t>(recipe.extra.size());
}

// A file of three pages whose page `index` records `size` as its size, and which page to delete.
struct SizeCase {
  const char* name;
  std::size_t index;
  std::function<std::uint32_t(std::uint32_t position)> size;
  std::int32_t request;
};
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name;
}

class ImpossibleSize : public DeleteTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ImpossibleSize, IsRefusedBeforeAnythingIsWritten) {
  const SizeCase& c = GetParam();
  auto pages = ThreePages();
  const std::uint32_t position = PagePositions(pages)[c.index];
  pages[c.index].dataSizeField = DataSizeGiving(pages[c.index], c.size(position));
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);

  EXPECT_EQ(Delete(path, c.request), -13);
  EXPECT_EQ(CallCount(HostOperation::kWrite), 0u);
  EXPECT_EQ(CallCount(HostOperation::kAllocate), 0u);
  EXPECT_EQ(ReadBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpossibleSize,
    ::testing::Values(
        // Sizes whose 32-bit sum wraps below a header's length: the body to copy would come to
        // some four billion bytes.
        SizeCase{"DeletedPageWrapsBelow128", 1, [](std::uint32_t) { return 64u; }, 2},
        SizeCase{"DeletedPageWrapsToZero", 1, [](std::uint32_t) { return 0u; }, 2},
        SizeCase{"NextPageWrapsBelow128", 1, [](std::uint32_t) { return 64u; }, 1},
        SizeCase{"LastMovingPageWrapsBelow128", 2, [](std::uint32_t) { return 127u; }, 1},
        SizeCase{"LastMovingPageWrapsToZero", 2, [](std::uint32_t) { return 0u; }, 2},
        // Sizes that carry a page past the end of the 32-bit file positions.
        SizeCase{"LastMovingPageEndsPast4GiB", 2,
                 [](std::uint32_t position) { return 0u - position + 10; }, 1},
        // ... and back onto page 1, so that the chain would run round for ever.
        SizeCase{"LastMovingPageLeadsBackToPage1", 2,
                 [](std::uint32_t position) { return 0u - position; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Cutting the last page moves nothing, so its recorded size does not matter.
TEST_F(DeleteUnderFaults, TheLastPageIsCutWhateverItsSize) {
  auto pages = ThreePages();
  pages[2].dataSizeField = DataSizeGiving(pages[2], 64);
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);
  ASSERT_EQ(Delete(path, -1), 1);
  Bytes expected = before;
  expected[PagePositions(pages)[2]] = 0;
  EXPECT_EQ(ReadBytes(path), expected);
}

// The transfer buffer is the first of 32,768, 31,744, ... 1,024 bytes that the host lends. Page 2
// has a body of exactly the expected size and page 3 one byte more, so deleting page 1 copies
// them in 1 + 2 chunks with that buffer, in 1 + 1 with the next larger one and in 2 + 2 with the
// next smaller one.
struct BufferCase {
  std::uint64_t failures;
  std::size_t expectedSize;
};
void PrintTo(const BufferCase& c, std::ostream* out) {
  *out << c.failures << " failed allocations";
}

class ShortOfMemory : public DeleteTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ShortOfMemory, TheMoveUsesTheFirstBufferTheHostLends) {
  const BufferCase& c = GetParam();
  const std::vector<PageRecipe> pages{TaggedPage(1, 40), TaggedPage(2, c.expectedSize - 6),
                                      TaggedPage(3, c.expectedSize + 1 - 6)};
  const Bytes before = BuildFaxFile(pages);
  const std::string path = Write(before);
  if (c.failures > 0) InjectFault(HostOperation::kAllocate, 1, c.failures);

  ASSERT_EQ(Delete(path, 1), 1);

  EXPECT_EQ(CallCount(HostOperation::kAllocate), c.failures + 1);
  // Two moved headers, three chunks, the zeros at the new end.
  EXPECT_EQ(CallCount(HostOperation::kWrite), 2u + 3u + 1u);
  EXPECT_EQ(ReadBytes(path), ExpectedAfterDeleting(before, pages, 0));
}

INSTANTIATE_TEST_SUITE_P(Failures, ShortOfMemory,
                         ::testing::Values(BufferCase{0, 32768},
                                           BufferCase{3, 32768 - 3 * 1024},  // the fourth size
                                           BufferCase{31, 1024}),
                         [](const auto& info) {
                           return std::to_string(info.param.failures) + "Failures";
                         });

TEST_F(DeleteUnderFaults, NoBufferAtAllWritesNothing) {
  const Bytes before = BuildFaxFile(ThreePages());
  const std::string path = Write(before);
  InjectFault(HostOperation::kAllocate, 1, 32);

  EXPECT_EQ(Delete(path, 2), -1);

  EXPECT_EQ(CallCount(HostOperation::kAllocate), 32u) << "32,768 down to 1,024 in steps of 1,024";
  EXPECT_EQ(CallCount(HostOperation::kWrite), 0u);
  EXPECT_EQ(ReadBytes(path), before);
}

// Page 2 of three is deleted; page 3's body of two and a half buffers moves in three chunks. The
// host's n-th read or write fails or comes back short, for every n the deletion makes.
class HostFailure : public DeleteTest, public ::testing::WithParamInterface<FaultKind> {
 protected:
  void SetUp() override {
    DeleteTest::SetUp();
    pages_ = ThreePages();
    pages_[2] = TaggedPage(3, 81920 - 6);
    before_ = BuildFaxFile(pages_);
  }

  // Runs the deletion on a fresh copy of the file with the n-th call of op failing.
  std::int32_t DeleteWithFault(HostOperation op, std::uint64_t n) {
    path_ = Write(before_);
    hostkernel::ResetFaults();
    InjectFault(op, n, 1, GetParam());
    const std::int32_t status = Delete(path_, 2);
    writes_ = CallCount(HostOperation::kWrite);
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0) << "call " << n;
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0) << "call " << n;
    return status;
  }

  // Calls of op that a deletion without faults makes.
  std::uint64_t CallsWithoutFaults(HostOperation op) {
    const std::string path = Write(before_);
    hostkernel::ResetFaults();
    EXPECT_EQ(Delete(path, 2), 1);
    return CallCount(op);
  }

  std::uint16_t Page1Count() { return PageCountAt(ReadBytes(path_), 0); }

  std::vector<PageRecipe> pages_;
  Bytes before_;
  std::string path_;
  std::uint64_t writes_ = 0;
};

TEST_P(HostFailure, AFailedWriteInsideTheMoveStopsIt) {
  // The writes in their order: page 3's header, its three body chunks, the zeros that end the
  // chain (no old header stands at the new end, so the deletion is complete without them),
  // page 1's count (not examined).
  const std::vector<std::int32_t> expected{-5, -5, -5, -5, 1, 1};
  ASSERT_EQ(CallsWithoutFaults(HostOperation::kWrite), expected.size());
  for (std::uint64_t n = 1; n <= expected.size(); ++n) {
    const std::int32_t status = DeleteWithFault(HostOperation::kWrite, n);
    EXPECT_EQ(status, expected[n - 1]) << "write " << n;
    if (status == -5) {
      EXPECT_EQ(Page1Count(), 3) << "write " << n << ": the count in front is left alone";
    }
  }
}

TEST_P(HostFailure, AFailedReadNeverLosesAPageQuietly) {
  const std::uint64_t reads = CallsWithoutFaults(HostOperation::kRead);
  const Bytes deleted = ExpectedAfterDeleting(before_, pages_, 1);
  bool stoppedInsideTheMove = false;
  for (std::uint64_t n = 1; n <= reads; ++n) {
    const std::int32_t status = DeleteWithFault(HostOperation::kRead, n);
    EXPECT_TRUE(std::set<std::int32_t>({1, -7, -9, -310}).count(status))
        << "read " << n << ": " << status;
    if (status == -9 || status == -310) {
      EXPECT_EQ(writes_, 0u) << "read " << n << ": a refusal writes nothing";
    }
    if (status == -7) {
      EXPECT_EQ(Page1Count(), 3) << "read " << n << ": the count in front is left alone";
      if (writes_ > 0) stoppedInsideTheMove = true;
    }
    // A read that fails outright is no end of file: a success must still hold both pages. The
    // count of page 1 may be left at 3 when the failed read is the one that patches it.
    if (status == 1 && GetParam() == FaultKind::kFail) {
      Bytes after = ReadBytes(path_);
      EXPECT_EQ(CountPages(path_), 2) << "read " << n;
      if (PageCountAt(after, 0) == 3) AddLe(after, 101, 2, 0xFFFF);
      EXPECT_EQ(after, deleted) << "read " << n;
    }
  }
  EXPECT_TRUE(stoppedInsideTheMove) << "a short read of page 3's body gives -7";
}

// A read error while the later pages are checked, before anything is written, is reported; it
// must not pass for the end of the chain and make the deletion drop page 3.
TEST_F(DeleteUnderFaults, AReadErrorBeforeTheMoveIsReported) {
  const Bytes before = BuildFaxFile(ThreePages());
  for (std::uint64_t n = 1;; ++n) {
    ASSERT_LT(n, 100u) << "the deletion never began to write";
    const std::string path = Write(before);
    hostkernel::ResetFaults();
    InjectFault(HostOperation::kRead, n, 1, FaultKind::kFail);
    const std::int32_t status = Delete(path, 1);
    if (CallCount(HostOperation::kWrite) > 0) break;  // the move has begun
    EXPECT_NE(status, 1) << "read " << n;
    EXPECT_EQ(ReadBytes(path), before) << "read " << n;
  }
}

// The zeros that end the chain at its new end fail or come back short. They matter only where
// a header stands there afterwards: then the chain would still run on behind its new end, and
// the deletion reports -5 with the counts in front untouched. Anywhere else the pages have
// moved and the chain ends there anyway: the deletion is complete, counts included.
struct ChainEndCase {
  const char* name;
  std::vector<PageRecipe> pages;
  std::int32_t request;
  std::int32_t statusWhenFailing;  // and when a short write clears the first 64 bytes: 1
};
void PrintTo(const ChainEndCase& c, std::ostream* out) {
  *out << c.name;
}

// Six pages of distinct sizes, no run of them adding up to another's size; page 6 as long as
// page 5 when `lastTwoAlike`.
std::vector<PageRecipe> SixPages(bool lastTwoAlike = false) {
  std::vector<PageRecipe> pages;
  const std::size_t data[] = {40, 300, 77, 150, 61, 95};
  for (std::uint8_t i = 0; i < 6; ++i) pages.push_back(TaggedPage(i + 1, data[i]));
  if (lastTwoAlike) pages[5] = TaggedPage(6, data[4]);
  return pages;
}

class ChainEndWrite : public DeleteTest,
                      public ::testing::WithParamInterface<std::tuple<ChainEndCase, FaultKind>> {};

TEST_P(ChainEndWrite, MattersOnlyWhereAHeaderStandsAtTheNewEnd) {
  const auto& [c, kind] = GetParam();
  const Bytes before = BuildFaxFile(c.pages);
  const auto index = static_cast<std::size_t>(c.request - 1);
  // The zeros are the last write before the counts of the pages in front, one write each.
  std::uint64_t zeroWrite = 0;
  {
    const std::string path = Write(before);
    hostkernel::ResetFaults();
    ASSERT_EQ(Delete(path, c.request), 1);
    zeroWrite = CallCount(HostOperation::kWrite) - index;
  }
  const std::string path = Write(before);
  hostkernel::ResetFaults();
  InjectFault(HostOperation::kWrite, zeroWrite, 1, kind);

  const std::int32_t status = Delete(path, c.request);

  // What a complete deletion leaves, except the zeros that did not land: a failed write leaves
  // the old bytes at the new end, a short one clears only its first half.
  const std::uint32_t end = static_cast<std::uint32_t>(before.size()) - PageSizes(c.pages)[index];
  const std::uint32_t cleared = kind == FaultKind::kShort ? kPageHeaderSize / 2 : 0;
  Bytes expected = ExpectedAfterDeleting(before, c.pages, index);
  std::copy(before.begin() + end + cleared, before.begin() + end + kPageHeaderSize,
            expected.begin() + end + cleared);
  const std::int32_t expectedStatus = kind == FaultKind::kShort ? 1 : c.statusWhenFailing;
  ASSERT_EQ(status, expectedStatus);
  if (status == 1) {
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(CountPages(path), 5);
  } else {
    // The pages have moved (or, for the last page, nothing has), the counts in front are as
    // they were.
    for (std::size_t i = 0; i < index; ++i) AddLe(expected, PagePositions(c.pages)[i] + 101, 2, 1);
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainEndWrite,
    ::testing::Combine(::testing::Values(
                           // Pages moved, and old page bytes, no header, stand at the new end.
                           ChainEndCase{"FirstOfSix", SixPages(), 1, 1},
                           ChainEndCase{"ThirdOfSix", SixPages(), 3, 1},
                           // Nothing moved: the deleted page's own header stands at the new end;
                           // the file is left as it was.
                           ChainEndCase{"LastOfSixByNumber", SixPages(), 6, -5},
                           // Page 6 moved over page 5, and its old header stands at the new end.
                           ChainEndCase{"FifthOfSixAsLongAsTheSixth", SixPages(true), 5, -5}),
                       ::testing::Values(FaultKind::kFail, FaultKind::kShort)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FaultKind::kFail ? "Fails" : "ComesBackShort");
    });

INSTANTIATE_TEST_SUITE_P(Kinds, HostFailure, ::testing::Values(FaultKind::kFail, FaultKind::kShort),
                         [](const auto& info) {
                           return info.param == FaultKind::kFail ? "Fails" : "ComesBackShort";
                         });

}  // namespace
}  // namespace deletetest
