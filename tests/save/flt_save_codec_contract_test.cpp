// fltSave against a codec of the test's own in place of the fax codec library: what the module
// hands the codec (the twelve arguments, the handle's position), and what it stores when a
// codec reports success after delivering fewer rows than the thumbnail has.
#include <gtest/gtest.h>

#include <cstring>

#include "format/thumbnail.h"
#include "host/fax_codec.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "save_fixture.h"
#include "thumbnail_callback.h"

namespace {

// What the test's codec saw and is to do.
struct CodecCall {
  const void* request = nullptr;
  std::int32_t position = -1;  // the handle's position on entry
  const HostBitmap* bitmap = nullptr;
  std::int32_t bitsPerPixel = 0, compression = 0, flags10 = 0, value14 = 0, value18 = 0;
  std::int32_t options = 0;
  RowCallback callback = nullptr;
  ThumbnailState state{};  // as it was on entry
  int rowsToDeliver = 0;   // rows handed to the callback before reporting success
  int calls = 0;
};
CodecCall g_codec;

const std::uint8_t kData[] = {'D', 'A', 'T', 'A', '!'};

}  // namespace

extern "C" std::int32_t HOST_CALL codecSavePage(const void* request, FileHandle handle,
                                                const HostBitmap* bitmap, std::int32_t bitsPerPixel,
                                                std::int32_t compression, std::int32_t flags10,
                                                std::int32_t value14, std::int32_t value18,
                                                void* dataSize, std::int32_t options,
                                                RowCallback rowCallback, void* callbackState) {
  ++g_codec.calls;
  g_codec.request = request;
  g_codec.position = hostSeek(handle, 0, host_seek::kFromCurrent);
  g_codec.bitmap = bitmap;
  g_codec.bitsPerPixel = bitsPerPixel;
  g_codec.compression = compression;
  g_codec.flags10 = flags10;
  g_codec.value14 = value14;
  g_codec.value18 = value18;
  g_codec.options = options;
  g_codec.callback = rowCallback;
  g_codec.state = *static_cast<const ThumbnailState*>(callbackState);
  for (int y = 0; y < g_codec.rowsToDeliver; ++y) {
    rowCallback(request, bitmap->pixels + static_cast<std::size_t>(y) * bitmap->rowStride,
                callbackState);
  }
  hostWrite(handle, kData, sizeof kData);
  const std::uint8_t size[4] = {sizeof kData, 0, 0, 0};
  std::memcpy(dataSize, size, 4);
  return 1;
}

// Loading is not exercised here; the module's objects only need the symbol.
extern "C" std::int32_t HOST_CALL codecLoadPage(const void*, FileHandle,
                                                const CodecPageDescription*, std::int32_t,
                                                HostBitmap*, std::int32_t, std::int32_t,
                                                std::int32_t) {
  return -1002;
}

namespace {

using faxtest::BitPage;
using faxtest::Bytes;
using faxtest::ReadChain;
using faxtest::SourceBitmap;
using faxtest::TempDir;

class CodecContract : public ::testing::Test {
 protected:
  void SetUp() override {
    hostkernel::ResetFaults();
    g_codec = CodecCall{};
  }
  TempDir dir_;
};

TEST_F(CodecContract, TheCodecGetsTheRequestThePositionAndTheThumbnail) {
  const std::string path = dir_.File("three");
  faxtest::WriteBytes(path, faxtest::BuildFaxFile(std::vector<faxtest::PageRecipe>(3)));
  const std::uint32_t end = static_cast<std::uint32_t>(faxtest::ReadBytes(path).size());

  const BitPage page = faxtest::StrokePage(999, 70);
  SourceBitmap bitmap(page);
  for (const auto& [format, compression] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{70, 68}, {69, 66}, {5, 66}}) {
    SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get(), format);
    request.flags10 = 0x80000004u;  // appends; the whole word goes to the codec
    request.value14 = 1234;
    request.value18 = -77;
    g_codec = CodecCall{};
    ASSERT_EQ(fltSave(&request), 1);
    ASSERT_EQ(g_codec.calls, 1);
    EXPECT_EQ(g_codec.request, &request);
    EXPECT_EQ(g_codec.bitmap, bitmap.get());
    EXPECT_EQ(g_codec.bitsPerPixel, 1);
    EXPECT_EQ(g_codec.compression, compression) << "format " << format;
    EXPECT_EQ(g_codec.flags10, static_cast<std::int32_t>(0x80000004u));
    EXPECT_EQ(g_codec.value14, 1234);
    EXPECT_EQ(g_codec.value18, -77);
    EXPECT_EQ(g_codec.options, 3);
    EXPECT_EQ(g_codec.callback, &ReduceThumbnailRow);
    // The new page's data starts just behind its header, which goes at the end of the chain.
    const auto chain = ReadChain(faxtest::ReadBytes(path));
    ASSERT_GE(chain.size(), 4u);
    EXPECT_EQ(chain[3].position, end);
    EXPECT_EQ(g_codec.position, static_cast<std::int32_t>(end + 128));
    EXPECT_EQ(chain[3].data, Bytes(kData, kData + sizeof kData));
    // The thumbnail of the recorded 992 x 70 page: 62 columns, 4 rows of 8 bytes.
    EXPECT_EQ(g_codec.state.thumbWidth, 62);
    EXPECT_EQ(g_codec.state.thumbHeight, 4);
    EXPECT_EQ(g_codec.state.rowBytes, 8);
    EXPECT_EQ(g_codec.state.rowsDone, 0);
    EXPECT_EQ(g_codec.state.bandRows, 0);
    faxtest::WriteBytes(path, faxtest::BuildFaxFile(std::vector<faxtest::PageRecipe>(3)));
  }
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

// Rows the codec never completes are stored unmarked (0xFF), never as whatever the working
// memory held before.
TEST_F(CodecContract, RowsTheCodecNeverDeliversAreStoredWhite) {
  const BitPage page = faxtest::StrokePage(1024, 160, 5);  // thumbnail: 64 x 10, 8 bytes a row
  const Bytes full = faxtest::ReferenceThumbnail(page, 1024, 160);
  for (int delivered : {0, 15, 16, 47, 159}) {
    const std::string path = dir_.File("partial");
    SourceBitmap bitmap(page);
    SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get());
    g_codec.rowsToDeliver = delivered;
    ASSERT_EQ(fltSave(&request), 1);
    const auto chain = ReadChain(faxtest::ReadBytes(path));
    ASSERT_EQ(chain.size(), 1u);
    Bytes expected(full.begin(), full.begin() + (delivered / 16) * 8);
    expected.resize(full.size(), 0xFF);
    EXPECT_EQ(chain[0].thumbnail, expected) << delivered << " rows delivered";
  }
}

}  // namespace
