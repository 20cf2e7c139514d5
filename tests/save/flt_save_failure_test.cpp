// Every way fltSave can fail, driven through the host kernel's fault seam: the status it
// returns, that the file is closed and the working memory released, and that no header ever
// refers to a page that was not completely written.
#include <gtest/gtest.h>

#include <filesystem>

#include "faxcodec/codec_status.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "save_fixture.h"
#include "support/host_faults.h"

namespace savetest {
namespace {

using hostkernel::FaultKind;
using hostkernel::HostOperation;

using codec_status::kCodecBadRequest;
using codec_status::kCodecWriteFailed;

enum class Target { kNewFile, kAppend };
void PrintTo(Target target, std::ostream* out) {
  *out << (target == Target::kAppend ? "append" : "new file");
}

class FltSaveFailure : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    hostkernel::ResetFaults();
    path_ = dir_.File("target");
    if (GetParam() == Target::kAppend) {
      std::vector<PageRecipe> pages(3);
      pages[1].thumbRowBytes = 2;
      pages[1].thumbRows = 2;
      before_ = BuildFaxFile(pages);
      faxtest::WriteBytes(path_, before_);
    }
  }
  void TearDown() override { hostkernel::ResetFaults(); }

  // Saves page_ with faults planned by plan (after ResetFaults); checks that nothing is left
  // open or allocated and returns the status.
  template <typename Plan>
  std::int32_t SaveWith(Plan plan) {
    SourceBitmap bitmap(page_);
    SaveRequest request = faxtest::MakeSaveRequest(path_, bitmap.get());
    if (GetParam() == Target::kAppend) request.flags38 = 0x800;
    hostkernel::ResetFaults();
    plan();
    const std::int32_t result = fltSave(&request);
    writes_ = hostkernel::CallCount(HostOperation::kWrite);
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0) << "file left open";
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0) << "working memory left allocated";
    hostkernel::ResetFaults();
    return result;
  }

  // The writes an unfaulted save makes, the file then put back as it was. The last ones are
  // the thumbnail, the two header writes and, when appending, one count update for each
  // of the four pages then in the file.
  std::uint64_t WritesOfAGoodSave() {
    EXPECT_EQ(SaveWith([] {}), 1);
    Restore();
    return writes_;
  }
  void Restore() {
    if (GetParam() == Target::kAppend) {
      faxtest::WriteBytes(path_, before_);
    } else {
      std::filesystem::remove(path_);
    }
  }
  std::uint64_t CountUpdates() const { return GetParam() == Target::kAppend ? 4 : 0; }
  bool Exists() const { return std::filesystem::exists(path_); }

  // The file holds exactly the pages it held before, each unchanged; new bytes may lie only
  // behind the chain.
  void ExpectNoNewPage() {
    const Bytes after = faxtest::ReadBytes(path_);
    if (GetParam() == Target::kNewFile) {
      EXPECT_TRUE(ReadChain(after).empty()) << "a header refers to the failed page";
      return;
    }
    ASSERT_GE(after.size(), before_.size());
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before_.size())),
              before_);
    EXPECT_EQ(ReadChain(after).size(), 3u) << "a header refers to the failed page";
  }

  // The file as it was before the save, byte for byte (empty for a new file).
  void ExpectNothingWritten() {
    if (GetParam() == Target::kNewFile) {
      EXPECT_TRUE(faxtest::ReadBytes(path_).empty());
    } else {
      EXPECT_EQ(faxtest::ReadBytes(path_), before_);
    }
  }

  TempDir dir_;
  std::string path_;
  Bytes before_;
  BitPage page_ = faxtest::StrokePage(640, 160, 3);  // thumbnail: 40 x 10, 10 rows of 4 bytes
  std::uint64_t writes_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Targets, FltSaveFailure,
                         testing::Values(Target::kNewFile, Target::kAppend),
                         [](const testing::TestParamInfo<Target>& info) {
                           return info.param == Target::kNewFile ? "NewFile" : "Append";
                         });

TEST_P(FltSaveFailure, EachWorkingArrayFailingWritesNothing) {
  for (std::uint64_t allocation = 1; allocation <= 3; ++allocation) {
    EXPECT_EQ(SaveWith([&] { hostkernel::InjectFault(HostOperation::kAllocate, allocation); }), -1)
        << "allocation " << allocation;
    ExpectNothingWritten();
  }
}

TEST_P(FltSaveFailure, ShortThumbnailWriteLeavesNoHeader) {
  const std::uint64_t thumbnailWrite = WritesOfAGoodSave() - CountUpdates() - 2;
  for (FaultKind kind : {FaultKind::kShort, FaultKind::kFail}) {
    EXPECT_EQ(
        SaveWith([&] { hostkernel::InjectFault(HostOperation::kWrite, thumbnailWrite, 1, kind); }),
        -5);
    ExpectNoNewPage();
    Restore();
  }
}

TEST_P(FltSaveFailure, ShortHeaderWriteLeavesNoHeader) {
  const std::uint64_t lastHeaderWrite = WritesOfAGoodSave() - CountUpdates();
  // The header goes out in two writes, its signature last; either may come back short or fail.
  for (std::uint64_t write : {lastHeaderWrite - 1, lastHeaderWrite}) {
    for (FaultKind kind : {FaultKind::kShort, FaultKind::kFail}) {
      EXPECT_EQ(SaveWith([&] { hostkernel::InjectFault(HostOperation::kWrite, write, 1, kind); }),
                -5)
          << "write " << write;
      ExpectNoNewPage();
      Restore();
    }
  }
}

TEST_P(FltSaveFailure, CodecWriteFailureIsPassedThrough) {
  EXPECT_EQ(SaveWith([] { hostkernel::InjectFault(HostOperation::kWrite, 1, 1000); }),
            kCodecWriteFailed);
  ExpectNothingWritten();
  EXPECT_EQ(
      SaveWith([] { hostkernel::InjectFault(HostOperation::kWrite, 1, 1, FaultKind::kShort); }),
      kCodecWriteFailed);
  ExpectNoNewPage();
}

TEST_P(FltSaveFailure, CodecRejectingTheBitmapIsPassedThrough) {
  SourceBitmap bitmap(page_);
  HostBitmap broken = *bitmap.get();
  broken.bitsPerPixel = 8;  // pixels the codec cannot encode as a fax page
  SaveRequest request = faxtest::MakeSaveRequest(path_, &broken);
  if (GetParam() == Target::kAppend) request.flags38 = 0x800;
  EXPECT_EQ(fltSave(&request), kCodecBadRequest);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
  ExpectNoNewPage();
}

TEST_P(FltSaveFailure, EightBitsPerPixelTouchesNothing) {
  const Bytes existing = Exists() ? faxtest::ReadBytes(path_) : Bytes{};
  const std::int32_t result = [&] {
    SourceBitmap bitmap(page_);
    SaveRequest request = faxtest::MakeSaveRequest(path_, bitmap.get());
    request.bitsPerPixel = 8;
    hostkernel::ResetFaults();
    return fltSave(&request);
  }();
  EXPECT_EQ(result, -27);
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kOpen), 0u);
  if (GetParam() == Target::kNewFile) {
    EXPECT_FALSE(Exists());
  } else {
    EXPECT_EQ(faxtest::ReadBytes(path_), existing);
  }
}

TEST_P(FltSaveFailure, FileThatCannotBeCreated) {
  // Appending opens the existing file first; creating is the open after it.
  const std::uint64_t create = GetParam() == Target::kAppend ? 2 : 1;
  EXPECT_EQ(SaveWith([&] {
              if (GetParam() == Target::kAppend) {
                hostkernel::InjectFault(HostOperation::kOpen, 1);  // as if it were missing
              }
              hostkernel::InjectFault(HostOperation::kOpen, create);
            }),
            -14);
  if (GetParam() == Target::kAppend) {
    EXPECT_EQ(faxtest::ReadBytes(path_), before_);
  }
}

TEST(FltSaveCreate, MissingFolderCannotBeCreated) {
  TempDir dir;
  const BitPage page = faxtest::StrokePage(64, 32);
  SourceBitmap bitmap(page);
  const std::string path = dir.File("no-such-folder/page");
  SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get());
  EXPECT_EQ(fltSave(&request), -14);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

}  // namespace
}  // namespace savetest
