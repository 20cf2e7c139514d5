// The library's failure paths, driven through the host kernel's fault seam: every read and
// write it makes for a decode, an append or a delete fails once, and the file keeps its pages.
#include <gtest/gtest.h>

#include "hostkernel/fault_injection.h"
#include "library_support.h"
#include "support/clean_host_test.h"
#include "support/fax_file_builder.h"

namespace librarytest {
namespace {

using hostkernel::CallCount;
using hostkernel::FaultKind;
using hostkernel::HostOperation;
using hostkernel::InjectFault;

// Runs library operations with one host call made to fail, and checks the error code thrown and
// the state left behind. The append and deletion tests first run undisturbed on a copy to count
// host calls, then repeat the operation on fresh bytes once for each counted call, with the fault
// on call k. Call counts and the pending fault are held by the host kernel, outside the test
// objects, so ResetFaults comes before a fault numbered from 1, and a fault for a later step is
// numbered from the current CallCount.
class LibraryFaults : public faxtest::CleanHostTest {};

TEST_F(LibraryFaults, AFailedOpenOrReadIsReported) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, SamplePages()));
  hostkernel::ResetFaults();
  InjectFault(HostOperation::kOpen, 1);
  try {
    FaxFile::Open(path);
    ADD_FAILURE() << "opened";
  } catch (const faxpage::Error& error) {
    EXPECT_EQ(error.code(), ErrorCode::kOpenFailed);
  }
  hostkernel::ResetFaults();
  InjectFault(HostOperation::kRead, 1);
  try {
    FaxFile::Open(path);
    ADD_FAILURE() << "opened";
  } catch (const faxpage::Error& error) {
    EXPECT_EQ(error.code(), ErrorCode::kReadFailed);
  }
  hostkernel::ResetFaults();
  const FaxFile file = FaxFile::Open(path);
  // Opening has already used up some reads, so the fault is numbered from the current count: after
  // 5 reads it would hit the sixth, the first one Decode makes.
  InjectFault(HostOperation::kRead, CallCount(HostOperation::kRead) + 1);
  try {
    file.Decode(1);
    ADD_FAILURE() << "decoded";
  } catch (const faxpage::Error& error) {
    EXPECT_EQ(error.code(), ErrorCode::kReadFailed);
  }
}

// Each write of an append fails once, failing outright or coming back short: the append
// throws kWriteFailed, and the pages that were there still walk and load.
TEST_F(LibraryFaults, AFailedWriteOfAnAppendLeavesThePagesThatWereThere) {
  TempDir dir;
  const auto samples = SamplePages();
  const std::string original = dir.File("original.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(original, {samples[0], samples[1]}));
  const Bytes before = faxtest::ReadBytes(original);
  const faxpage::Bitmap added = ToBitmap(samples[3].page);

  // A dry run counts the writes of one append and its page-count update.
  const std::string dry = dir.File("dry.fax");
  faxtest::WriteBytes(dry, before);
  hostkernel::ResetFaults();
  {
    FaxFile file = FaxFile::OpenForAppend(dry);
    file.Append(added, Coding::kGroup3);
    file.Close();
  }
  const std::uint64_t writes = CallCount(HostOperation::kWrite);
  // Guards the loops below, which would pass without testing anything if the count were 0.
  ASSERT_GE(writes, 4u);

  for (const FaultKind kind : {FaultKind::kFail, FaultKind::kShort}) {
    for (std::uint64_t k = 1; k <= writes; ++k) {
      const std::string path = dir.File("f.fax");
      faxtest::WriteBytes(path, before);
      hostkernel::ResetFaults();
      InjectFault(HostOperation::kWrite, k, 1, kind);
      // Starts as a code other than kWriteFailed, so only a caught error can satisfy the check
      // below.
      ErrorCode code = ErrorCode::kBadImage;
      bool thrown = false;
      try {
        // The dry run was also counted from a reset before OpenForAppend, so write k here is the
        // same call as write k there.
        FaxFile file = FaxFile::OpenForAppend(path);
        file.Append(added, Coding::kGroup3);
        file.Close();
      } catch (const faxpage::Error& error) {
        thrown = true;
        code = error.code();
      }
      ASSERT_TRUE(thrown) << "write " << k;
      EXPECT_EQ(code, ErrorCode::kWriteFailed) << "write " << k;
      // Clears the fault state before the file is read back for the checks.
      hostkernel::ResetFaults();
      const int pages = ModulePageCount(path);
      // Two pages when the write failed before the new page joined the chain, three when it failed
      // afterwards, for instance in the page-count update.
      EXPECT_TRUE(pages == 2 || pages == 3) << "write " << k;
      EXPECT_EQ(faxtest::LoadPage(path, 1), faxtest::Recorded(samples[0].page)) << "write " << k;
      EXPECT_EQ(faxtest::LoadPage(path, 2), faxtest::Recorded(samples[1].page)) << "write " << k;
      EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    }
  }
}

// Each read and write of a deletion fails once: the deletion throws, and no handle stays open.
TEST_F(LibraryFaults, AFailedTransferOfADeletionIsReported) {
  TempDir dir;
  const std::string original = dir.File("original.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(original, SamplePages()));
  const Bytes before = faxtest::ReadBytes(original);
  hostkernel::ResetFaults();
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  {
    const std::string dry = dir.File("dry.fax");
    faxtest::WriteBytes(dry, before);
    FaxFile file = FaxFile::Open(dry, FaxFile::Mode::kReadWrite);
    // Opening reads too, and those reads are subtracted because the loop below injects its faults
    // only after the file is open.
    const std::uint64_t readsBefore = CallCount(HostOperation::kRead);
    file.Delete({0, 2});
    file.Close();
    reads = CallCount(HostOperation::kRead) - readsBefore;
    writes = CallCount(HostOperation::kWrite);
  }
  for (const HostOperation op : {HostOperation::kRead, HostOperation::kWrite}) {
    const std::uint64_t count = op == HostOperation::kRead ? reads : writes;
    for (std::uint64_t k = 1; k <= count; ++k) {
      const std::string path = dir.File("f.fax");
      faxtest::WriteBytes(path, before);
      hostkernel::ResetFaults();
      bool thrown = false;
      try {
        FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
        // Skips the calls already made by Open, so k = 1 is the first transfer of the deletion
        // itself.
        InjectFault(op, CallCount(op) + k);
        file.Delete({0, 2});
        file.Close();
      } catch (const faxpage::Error& error) {
        thrown = true;
        EXPECT_TRUE(error.code() == ErrorCode::kReadFailed ||
                    error.code() == ErrorCode::kWriteFailed);
      }
      EXPECT_TRUE(thrown) << (op == HostOperation::kRead ? "read " : "write ") << k;
      EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    }
  }
}

}  // namespace
}  // namespace librarytest
