// fltSave under every single host fault: appending to a file of three real pages, and creating
// a new file. Whatever fails, the status is the documented one, every handle is closed, no
// working memory is left, and the pages in front of the new page keep their bytes and load as
// before; a failed append leaves the file's chain as it was.
#include <gtest/gtest.h>

#include <set>

#include "fault_matrix.h"
#include "page_files.h"
#include "support/fax_file_builder.h"
#include "support/page_bitmap.h"

namespace {

using faultmatrix::Fault;
using faultmatrix::PatternPage;
using faultmatrix::Snapshot;
using faxtest::SourceBitmap;
using hostkernel::HostOperation;

constexpr std::int32_t kCodecNoMemory = -1003;
constexpr std::int32_t kCodecWriteFailed = -1004;

// The statuses a save may return when one call of op fails or comes back short: a failed open
// for appending falls back to creating the file; a read that fails while the chain is walked
// stops the append with -7 rather than putting the page inside the chain (or replacing the
// file); a seek that fails counts as the failure of the read (-7) or write (-5) behind it; the
// writes that bring the page counts up to date are not examined.
std::set<std::int32_t> DocumentedStatuses(HostOperation op, bool appending) {
  switch (op) {
    case HostOperation::kOpen:
      return appending ? std::set{1} : std::set{-14};
    case HostOperation::kRead:
      return {1, -7};
    case HostOperation::kWrite:
      return {1, -5, kCodecWriteFailed};
    case HostOperation::kSeek:
      return {1, -5, -7};
    case HostOperation::kAllocate:
      return {-1, kCodecNoMemory};
    case HostOperation::kClose:
      return {1};
  }
  return {};
}

class SaveFaultMatrix : public ::testing::Test {
 protected:
  faxtest::TempDir dir_;
  std::string path_ = dir_.File("matrix.fax");
};

TEST_F(SaveFaultMatrix, AppendingToThreePages) {
  SourceBitmap first(PatternPage(1728, 40, 1)), second(PatternPage(200, 33, 2)),
      third(PatternPage(64, 16, 3)), added(PatternPage(300, 50, 4));
  const faxfuzz::Bytes original =
      faultmatrix::SavedFile(path_, {first.get(), second.get(), third.get()});
  ASSERT_FALSE(original.empty());
  const Snapshot before = faultmatrix::Take(path_);
  ASSERT_EQ(before.chain.size(), 3u);
  faxtest::WriteBytes(path_, original);
  ASSERT_EQ(faultmatrix::SavePage(path_, added.get(), kFormatGroup4, true), 1);
  const faxfuzz::LoadedPage addedPage = faultmatrix::Take(path_).loads.back();

  const auto run = [&] {
    faxtest::WriteBytes(path_, original);
    return faultmatrix::SavePage(path_, added.get(), kFormatGroup4, true);
  };
  const auto faults = faultmatrix::EveryFault(faultmatrix::CountCalls([&] { run(); }));
  ASSERT_FALSE(faults.empty());
  for (const Fault& fault : faults) {
    SCOPED_TRACE(faultmatrix::Describe(fault));
    faxtest::WriteBytes(path_, original);
    faultmatrix::Plan(fault);
    const std::int32_t status = faultmatrix::SavePage(path_, added.get(), kFormatGroup4, true);
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    EXPECT_TRUE(DocumentedStatuses(fault.op, true).count(status)) << "status " << status;

    const Snapshot after = faultmatrix::Take(path_);
    if (status == 1) {
      // The new page ends the chain; a fault in the walk may have ended the old chain early
      // (a read that fails looks like the end of the file), never moved a page.
      ASSERT_GE(after.chain.size(), 1u);
      const std::size_t kept = after.chain.size() - 1;
      EXPECT_TRUE(kept == 3 || fault.op == HostOperation::kRead || fault.op == HostOperation::kOpen)
          << kept << " pages kept";
      for (std::size_t i = 0; i < kept; ++i)
        EXPECT_EQ(faultmatrix::SamePage(before, i, after, i), "") << "page " << i + 1;
      EXPECT_EQ(after.loads.back(), addedPage);
    } else {
      ASSERT_EQ(after.chain.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(faultmatrix::SamePage(before, i, after, i), "") << "page " << i + 1;
      EXPECT_TRUE(std::equal(original.begin(), original.end(), after.bytes.begin()))
          << "a failed append changed the old pages";
    }
  }
}

TEST_F(SaveFaultMatrix, CreatingANewFile) {
  SourceBitmap page(PatternPage(500, 70, 5));
  ASSERT_EQ(faultmatrix::SavePage(path_, page.get(), kFormatGroup3, false), 1);
  const faxfuzz::LoadedPage saved = faultmatrix::Take(path_).loads.back();

  const auto faults = faultmatrix::EveryFault(faultmatrix::CountCalls([&] {
    std::filesystem::remove(path_);
    faultmatrix::SavePage(path_, page.get(), kFormatGroup3, false);
  }));
  for (const Fault& fault : faults) {
    SCOPED_TRACE(faultmatrix::Describe(fault));
    std::filesystem::remove(path_);
    faultmatrix::Plan(fault);
    const std::int32_t status = faultmatrix::SavePage(path_, page.get(), kFormatGroup3, false);
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    EXPECT_TRUE(DocumentedStatuses(fault.op, false).count(status)) << "status " << status;
    const Snapshot after = faultmatrix::Take(path_);
    if (status == 1) {
      ASSERT_EQ(after.chain.size(), 1u);
      EXPECT_EQ(after.loads[0], saved);
    } else {
      EXPECT_TRUE(after.chain.empty()) << "a failed save left a page behind";
    }
  }
}

}  // namespace
