// codecSavePage as the filter module meets it: a real file opened through the host's file
// services, a page header to store the count into, the row callback, and the host's fault seam
// for the writes and the working memory. That the bytes themselves are a correct page is shown
// against libtiff in the interop suite; here the question is what lands where, and what comes
// back when something fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "encode_support.h"
#include "faxcodec/codec_status.h"
#include "format/page_header.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "hostkernel/fault_injection.h"
#include "module/requests.h"
#include "support/fax_file_builder.h"
#include "support/host_faults.h"

namespace {

using faxtest::BitPage;
using faxtest::SourceBitmap;
using hostkernel::FaultKind;
using hostkernel::HostOperation;

constexpr std::int32_t kReadWriteCreate =
    host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate;

BitPage Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  BitPage page = BitPage::White(width, height);
  for (auto& byte : page.rows) byte = static_cast<std::uint8_t>(random());
  page.ClearPadding();
  return page;
}

// What the callback saw.
struct CallbackLog {
  struct Call {
    const void* context;
    void* state;
    std::vector<std::uint8_t> row;
  };
  std::vector<Call> calls;
  std::size_t rowBytes = 0;  // bytes the callback reads of each row: 2 * W
};

CallbackLog* gLog = nullptr;

std::int32_t HOST_CALL RecordRow(const void* context, const std::uint8_t* row, void* state) {
  gLog->calls.push_back({context, state, std::vector<std::uint8_t>(row, row + gLog->rowBytes)});
  return 1;
}

class CodecSavePage : public testing::Test {
 protected:
  void SetUp() override {
    hostkernel::ResetFaults();
    gLog = &log_;
  }
  void TearDown() override {
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    gLog = nullptr;
  }

  // Saves the bitmap into a new file from offset `at` and returns the status; the file's bytes
  // and the stored count are left in bytes_ and dataSize_.
  std::int32_t Save(HostBitmap* bitmap, std::int32_t compression, std::int32_t at = 0) {
    HostFile file(path_, kReadWriteCreate, host_open::kModeWrite);
    EXPECT_TRUE(file.IsOpen());
    if (at > 0) hostSeek(file.handle(), at, host_seek::kFromStart);
    const std::int32_t status = codecSavePage(request_, file.handle(), bitmap, 1, compression, 0, 0,
                                              0, &dataSize_, 3, RecordRow, &state_);
    bytes_ = Reopen();
    return status;
  }

  std::vector<std::uint8_t> Reopen() const { return faxtest::ReadBytes(path_); }

  faxtest::TempDir dir_;
  std::string path_ = dir_.File("page.fax");
  SaveRequest requestRecord_{};
  const SaveRequest* request_ = &requestRecord_;
  std::int32_t state_[8] = {};  // the callback's state: any object, handed through unread
  std::uint32_t dataSize_ = 0xDEADBEEF;
  std::vector<std::uint8_t> bytes_;
  CallbackLog log_;
};

TEST_F(CodecSavePage, WritesFromTheHandlesPositionAndStoresTheCount) {
  SourceBitmap bitmap(Noise(1728, 60, 1));
  for (std::int32_t compression : {codec_compression::kGroup3, codec_compression::kGroup4}) {
    ASSERT_EQ(Save(bitmap.get(), compression), codec_status::kSuccess);
    const std::vector<std::uint8_t> alone = bytes_;
    EXPECT_EQ(alone.size(), dataSize_);

    // The same page behind 200 bytes that are already there: those stay, the page follows.
    const std::vector<std::uint8_t> prefix(300, 0x5A);
    faxtest::WriteBytes(path_, prefix);
    {
      HostFile file(path_, host_open::kBinary | host_open::kReadWrite, host_open::kModeWrite);
      ASSERT_TRUE(file.IsOpen());
      hostSeek(file.handle(), 200, host_seek::kFromStart);
      ASSERT_EQ(codecSavePage(request_, file.handle(), bitmap.get(), 1, compression, 0, 0, 0,
                              &dataSize_, 3, nullptr, nullptr),
                codec_status::kSuccess);
      EXPECT_EQ(file.Position(), static_cast<std::int32_t>(200 + dataSize_));
    }
    const std::vector<std::uint8_t> behind = Reopen();
    ASSERT_EQ(behind.size(), std::max<std::size_t>(300, 200 + dataSize_));
    EXPECT_EQ(std::vector<std::uint8_t>(behind.begin(), behind.begin() + 200),
              std::vector<std::uint8_t>(200, 0x5A));
    EXPECT_EQ(std::vector<std::uint8_t>(behind.begin() + 200, behind.begin() + 200 + dataSize_),
              alone);
  }
}

TEST_F(CodecSavePage, StoresTheCountIntoAPageHeaderLittleEndian) {
  SourceBitmap bitmap(Noise(64, 8, 2));
  PageHeader header;
  std::memset(&header, 0xEE, sizeof header);
  HostFile file(path_, kReadWriteCreate, host_open::kModeWrite);
  ASSERT_EQ(codecSavePage(request_, file.handle(), bitmap.get(), 1, codec_compression::kGroup3, 0,
                          0, 0, header.dataSize, 3, nullptr, nullptr),
            codec_status::kSuccess);
  EXPECT_EQ(LoadLe32(header.dataSize), static_cast<std::uint32_t>(file.Position()));
  EXPECT_EQ(header.fineResolution, 0xEE);  // the bytes around the field are left alone
  EXPECT_EQ(header.reserved120[0], 0xEE);
}

TEST_F(CodecSavePage, HandsEveryRowToTheCallbackInOrder) {
  const BitPage page = Noise(1735, 37, 3);  // recorded 1728 wide: W = 108, 216 bytes a row
  SourceBitmap bitmap(page);
  log_.rowBytes = 216;
  for (std::int32_t compression : {codec_compression::kGroup3, codec_compression::kGroup4}) {
    log_.calls.clear();
    ASSERT_EQ(Save(bitmap.get(), compression), codec_status::kSuccess);
    ASSERT_EQ(log_.calls.size(), 37u);
    for (int y = 0; y < 37; ++y) {
      const auto& call = log_.calls[y];
      EXPECT_EQ(call.context, request_);
      EXPECT_EQ(call.state, &state_);
      const auto* row = page.rows.data() + static_cast<std::size_t>(y) * page.stride;
      EXPECT_EQ(call.row, std::vector<std::uint8_t>(row, row + 216)) << "row " << y;
    }
  }
}

// Pages with no pixels or no rows still make a valid stream: the end-of-page codes, and for
// every row its EOL (Group 3) or its one mode code (Group 4).
TEST_F(CodecSavePage, TinyPagesGiveTinyValidStreams) {
  struct Tiny {
    int width, height;
    std::int32_t compression;
    std::vector<std::uint8_t> bytes;
  };
  const std::string eol = "000000000001";
  const std::vector<Tiny> cases = {
      {1728, 0, codec_compression::kGroup4, faxtest::FromBits(eol + eol)},
      {1728, 0, codec_compression::kGroup3, faxtest::FromBits(eol + eol + eol + eol + eol + eol)},
      {10, 2, codec_compression::kGroup4, faxtest::FromBits("11" + eol + eol)},
      {10, 1, codec_compression::kGroup3,
       faxtest::FromBits(eol + "00110101" + eol + eol + eol + eol + eol + eol)},
      {0, 0, codec_compression::kGroup4, faxtest::FromBits(eol + eol)},
  };
  for (const Tiny& tiny : cases) {
    SCOPED_TRACE(testing::Message() << tiny.width << " x " << tiny.height);
    SourceBitmap bitmap(BitPage::White(tiny.width, tiny.height));
    log_.calls.clear();
    ASSERT_EQ(Save(bitmap.get(), tiny.compression), codec_status::kSuccess);
    EXPECT_EQ(bytes_, tiny.bytes);
    EXPECT_EQ(dataSize_, tiny.bytes.size());
    EXPECT_EQ(log_.calls.size(), static_cast<std::size_t>(tiny.height));
  }
}

// Requests the codec cannot carry out are refused before anything is allocated, written or
// called back, and the count is not touched.
TEST_F(CodecSavePage, RefusesImpossibleRequests) {
  struct Refused {
    const char* name;
    std::function<void(HostBitmap&, std::int32_t& bits, std::int32_t& compression,
                       FileHandle& handle, void*& dataSize)>
        spoil;
  };
  const std::vector<Refused> cases = {
      {"bits per pixel 8", [](auto&, auto& bits, auto&, auto&, auto&) { bits = 8; }},
      {"bitmap of 8 bits", [](auto& b, auto&, auto&, auto&, auto&) { b.bitsPerPixel = 8; }},
      {"compression 67", [](auto&, auto&, auto& c, auto&, auto&) { c = 67; }},
      {"compression 70 (a format code)", [](auto&, auto&, auto& c, auto&, auto&) { c = 70; }},
      {"negative width", [](auto& b, auto&, auto&, auto&, auto&) { b.width = -16; }},
      {"negative height", [](auto& b, auto&, auto&, auto&, auto&) { b.height = -1; }},
      {"width past 65535", [](auto& b, auto&, auto&, auto&, auto&) { b.width = 65536; }},
      {"height past 65535", [](auto& b, auto&, auto&, auto&, auto&) { b.height = 65536; }},
      {"no pixels", [](auto& b, auto&, auto&, auto&, auto&) { b.pixels = nullptr; }},
      {"rows shorter than the width", [](auto& b, auto&, auto&, auto&, auto&) { b.rowStride = 4; }},
      {"no place for the count", [](auto&, auto&, auto&, auto&, auto& d) { d = nullptr; }},
      {"no file", [](auto&, auto&, auto&, auto& h, auto&) { h = -1; }},
  };
  SourceBitmap bitmap(Noise(64, 16, 4));
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.name);
    HostBitmap spoiled = *bitmap.get();
    std::int32_t bits = 1;
    std::int32_t compression = codec_compression::kGroup4;
    std::uint32_t count = 0xDEADBEEF;
    void* dataSize = &count;
    {
      HostFile file(path_, kReadWriteCreate, host_open::kModeWrite);
      FileHandle handle = file.handle();
      refused.spoil(spoiled, bits, compression, handle, dataSize);
      hostkernel::ResetFaults();
      EXPECT_EQ(codecSavePage(request_, handle, &spoiled, bits, compression, 0, 0, 0, dataSize, 3,
                              RecordRow, &state_),
                codec_status::kCodecBadRequest);
      EXPECT_EQ(hostkernel::CallCount(HostOperation::kAllocate), 0u);
      EXPECT_EQ(hostkernel::CallCount(HostOperation::kWrite), 0u);
    }
    EXPECT_TRUE(Reopen().empty());
    EXPECT_TRUE(log_.calls.empty());
    EXPECT_EQ(count, 0xDEADBEEF);
  }
  EXPECT_EQ(codecSavePage(request_, 0, nullptr, 1, codec_compression::kGroup4, 0, 0, 0, &dataSize_,
                          3, RecordRow, &state_),
            codec_status::kCodecBadRequest);
}

// A page of noise makes several buffers of data, so that faults can strike the first write
// or one in the middle of the page.
TEST_F(CodecSavePage, WritesLargePagesInBoundedChunks) {
  SourceBitmap bitmap(Noise(1728, 600, 5));
  ASSERT_EQ(Save(bitmap.get(), codec_compression::kGroup3), codec_status::kSuccess);
  EXPECT_GT(dataSize_, 3u * 64 * 1024);
  EXPECT_EQ(bytes_.size(), dataSize_);
  EXPECT_GE(hostkernel::CallCount(HostOperation::kWrite), dataSize_ / (64 * 1024));
  EXPECT_LE(hostkernel::CallCount(HostOperation::kAllocate), 1u);
}

TEST_F(CodecSavePage, ReportsFailedWritesAndMemory) {
  struct Fault {
    const char* name;
    HostOperation op;
    std::uint64_t call;
    FaultKind kind;
    std::int32_t status;
  };
  const std::vector<Fault> faults = {
      {"first write fails", HostOperation::kWrite, 1, FaultKind::kFail,
       codec_status::kCodecWriteFailed},
      {"first write short", HostOperation::kWrite, 1, FaultKind::kShort,
       codec_status::kCodecWriteFailed},
      {"third write short", HostOperation::kWrite, 3, FaultKind::kShort,
       codec_status::kCodecWriteFailed},
      {"no working memory", HostOperation::kAllocate, 1, FaultKind::kFail,
       codec_status::kCodecNoMemory},
  };
  SourceBitmap bitmap(Noise(1728, 600, 6));
  for (std::int32_t compression : {codec_compression::kGroup3, codec_compression::kGroup4}) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(fault.name);
      dataSize_ = 0xDEADBEEF;
      HostFile file(path_, kReadWriteCreate, host_open::kModeWrite);
      hostkernel::ResetFaults();
      hostkernel::InjectFault(fault.op, fault.call, 1, fault.kind);
      EXPECT_EQ(codecSavePage(request_, file.handle(), bitmap.get(), 1, compression, 0, 0, 0,
                              &dataSize_, 3, nullptr, nullptr),
                fault.status);
      EXPECT_EQ(dataSize_, 0xDEADBEEF);
      EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
      // The codec stops at the first failed write instead of going on writing.
      if (fault.op == HostOperation::kWrite) {
        EXPECT_EQ(hostkernel::CallCount(HostOperation::kWrite), fault.call);
      } else {
        EXPECT_EQ(hostkernel::CallCount(HostOperation::kWrite), 0u);
      }
    }
  }
}

}  // namespace
