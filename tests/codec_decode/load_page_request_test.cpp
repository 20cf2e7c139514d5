// codecLoadPage's handling of the request itself: what it refuses, what it fills in besides the
// pixels, and how failures of the host's services come back.
#include <gtest/gtest.h>

#include <random>

#include "decode_harness.h"
#include "hostkernel/fault_injection.h"
#include "module/requests.h"

namespace {

using faxtest::BitsToBytes;
using faxtest::Bytes;
using faxtest::Describe;
using hostkernel::HostOperation;

constexpr std::int32_t kG3 = codec_compression::kGroup3;
constexpr std::int32_t kG4 = codec_compression::kGroup4;

// A 16 x 2 Group 4 page: ....####........ twice, then EOFB.
const Bytes kPage = BitsToBytes(
    "001 1011 011 1"
    "111"
    "000000000001000000000001");

// Every test starts with the small Group 4 page on disk at path_, and a test that needs other
// bytes overwrites that file. Faults are cleared both before and after each test, so that an
// injected failure cannot reach the next one.
class CodecLoadPage : public ::testing::Test {
 protected:
  void SetUp() override {
    hostkernel::ResetFaults();
    path_ = dir_.File("page");
    faxtest::WriteBytes(path_, kPage);
  }
  void TearDown() override { hostkernel::ResetFaults(); }
  faxtest::TempDir dir_;
  std::string path_;
};

// Every case goes through the same open file, which holds a decodable page, so the refusal has to
// come from the description and not from the data.
TEST_F(CodecLoadPage, RefusesImpossibleRequestsAndLeavesTheBitmapAlone) {
  struct Case {
    const char* what;
    CodecPageDescription description;
  };
  const Case cases[] = {
      {"compression 69 (a format code, not a compression code)", Describe(69, 16, 2)},
      {"compression 67", Describe(67, 16, 2)},
      {"compression 0", Describe(0, 16, 2)},
      {"two bits per pixel", CodecPageDescription{kG4, 16, 2, 2, 204, 196, 0, 9}},
      {"negative width", Describe(kG4, -16, 2)},
      {"width beyond 65535", Describe(kG4, 65536, 2)},
      {"negative height", Describe(kG3, 16, -1)},
  };
  HostFile file(path_);
  for (const Case& c : cases) {
    HostBitmap bitmap{};
    // The width of 77 and the null pixel pointer serve as markers: a refused call may neither fill
    // in geometry nor attach pixels, which is also why nothing is released in this loop.
    bitmap.width = 77;
    EXPECT_EQ(codecLoadPage(nullptr, file.handle(), &c.description, 0, &bitmap, 0, 0, 0), -1002)
        << c.what;
    EXPECT_EQ(bitmap.width, 77) << c.what;
    EXPECT_EQ(bitmap.pixels, nullptr) << c.what;
  }
  // With a valid description, the null bitmap is the sole reason left to refuse; the last call
  // swaps the roles.
  const CodecPageDescription good = Describe(kG4, 16, 2);
  EXPECT_EQ(codecLoadPage(nullptr, file.handle(), &good, 0, nullptr, 0, 0, 0), -1002);
  HostBitmap bitmap{};
  EXPECT_EQ(codecLoadPage(nullptr, file.handle(), nullptr, 0, &bitmap, 0, 0, 0), -1002);
}

TEST_F(CodecLoadPage, FillsGeometryAndResolutionsAndIgnoresThePassThroughValues) {
  HostFile file(path_);
  CodecPageDescription description = Describe(kG4, 16, 2);
  description.yResolution = 98;
  HostBitmap bitmap{};
  // Both damage fields start at 5, so the 0 and -1 expected below can only have been written by
  // the call.
  bitmap.damagedRows = 5;
  bitmap.firstDamagedRow = 5;
  LoadRequest request{};
  ASSERT_EQ(codecLoadPage(&request, file.handle(), &description, -7, &bitmap, 0x12345678, -1, 99),
            1);
  EXPECT_EQ(bitmap.width, 16);
  EXPECT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.bitsPerPixel, 1);
  EXPECT_EQ(bitmap.xResolution, 204);
  EXPECT_EQ(bitmap.yResolution, 98);
  EXPECT_EQ(bitmap.damagedRows, 0);
  EXPECT_EQ(bitmap.firstDamagedRow, -1);
  // Four white pixels, then four black ones, leftmost pixel in the highest bit and black as 1:
  // 0000 1111 is 0x0F.
  EXPECT_EQ(bitmap.pixels[0], 0x0F);
  // The second row is coded as three "no shift" vertical codes against the first, so it must
  // repeat it. It is found through rowStride, since rows may be padded beyond their two bytes of
  // pixels.
  EXPECT_EQ(bitmap.pixels[bitmap.rowStride], 0x0F);
  hostBitmapRelease(&bitmap);
}

TEST_F(CodecLoadPage, AnEmptyPageNeedsNoData) {
  // With the file emptied, any attempt to decode rows would run out of data; a page with zero
  // width or zero height must still succeed and keep its other dimension.
  faxtest::WriteBytes(path_, {});
  for (const CodecPageDescription& description : {Describe(kG4, 0, 10), Describe(kG3, 1728, 0)}) {
    const auto decoded = faxtest::DecodeFile(path_, description);
    EXPECT_EQ(decoded.status, 1);
    EXPECT_EQ(decoded.page.width, description.width);
    EXPECT_EQ(decoded.page.height, description.height);
  }
}

TEST_F(CodecLoadPage, ReadsFromTheDataOffsetNotFromWhereTheHandleIs) {
  // The filler is chosen to decode without complaint: in Group 4 a row of one bits against a white
  // reference line is simply white. Starting at byte 0 or 17 would thus give 0x00 as the first
  // pixel byte, which the 0x0F check catches even if the status is 1.
  Bytes file(300 + kPage.size(), 0xFF);
  std::copy(kPage.begin(), kPage.end(), file.begin() + 300);
  faxtest::WriteBytes(path_, file);
  HostFile handle(path_);
  hostSeek(handle.handle(), 17, host_seek::kFromStart);
  const CodecPageDescription description = Describe(kG4, 16, 2, 300);
  HostBitmap bitmap{};
  EXPECT_EQ(codecLoadPage(nullptr, handle.handle(), &description, 0, &bitmap, 0, 0, 0), 1);
  EXPECT_EQ(bitmap.pixels[0], 0x0F);
  hostBitmapRelease(&bitmap);

  // Data offsets beyond the end of the file, also from 2 GiB on (where the seek's answer
  // reads as negative): no data, every row lost.
  for (const std::uint32_t offset : {0x7FFFFF00u, 0x80000000u, 0xFFFFFFF0u}) {
    // The offset field is a signed 32-bit value, so 0xFFFFFFF0 is passed as -16, while 0x7FFFFF00
    // stays positive just below 2 GiB.
    const auto decoded =
        faxtest::DecodeFile(path_, Describe(kG4, 16, 2, static_cast<std::int32_t>(offset)));
    // An offset past the end counts as missing data (-1001), not as a failed host service (-1005).
    EXPECT_EQ(decoded.status, -1001) << offset;
    EXPECT_EQ(decoded.damagedRows, 2) << offset;
  }
}

TEST_F(CodecLoadPage, HostFailuresComeBackAsCodecStatuses) {
  struct Case {
    const char* what;
    HostOperation op;
    std::int32_t status;
  };
  for (const Case c : {Case{"seek fails", HostOperation::kSeek, -1005},
                       Case{"first read fails", HostOperation::kRead, -1005},
                       Case{"no working memory", HostOperation::kAllocate, -1003}}) {
    for (const std::int32_t compression : {kG3, kG4}) {
      hostkernel::ResetFaults();
      // The fault strikes the first call of the chosen operation, so resetting before each round
      // keeps one round's fault out of the next.
      hostkernel::InjectFault(c.op, 1);
      const auto decoded = faxtest::DecodeFile(path_, Describe(compression, 16, 2));
      EXPECT_EQ(decoded.status, c.status) << c.what;
      // The failure paths must give back whatever they had allocated before the fault struck.
      EXPECT_EQ(hostkernel::LiveAllocationCount(), 0) << c.what;
    }
  }
  // The rows lost to a failed read are reported like damaged ones.
  hostkernel::ResetFaults();
  hostkernel::InjectFault(HostOperation::kRead, 1);
  const auto decoded = faxtest::DecodeFile(path_, Describe(kG4, 16, 2));
  EXPECT_EQ(decoded.damagedRows, 2);
  EXPECT_EQ(decoded.firstDamagedRow, 0);
}

TEST_F(CodecLoadPage, ABitmapTooLargeForMemoryIsRefused) {
  // A row of 65535 pixels takes at least 8192 bytes, so 2147483647 rows need about 17.6 TB. A size
  // wrapped to 32 bits could look affordable; the expected answer is out of memory (-1003), not a
  // bad request (-1002).
  const auto decoded = faxtest::DecodeFile(path_, Describe(kG4, 65535, 0x7FFFFFFF));
  EXPECT_EQ(decoded.status, -1003);
}

// Random bytes, decoded as either coding at random geometries: every call ends, with success
// or damaged data, with a consistent damage report, and damaged Group 4 rows are white.
TEST(CodecLoadPageGarbage, EndsWithAConsistentReport) {
  faxtest::TempDir dir;
  // The fixed seed makes a failing round number reproducible.
  std::mt19937 random(20261222);
  for (int round = 0; round < 1000; ++round) {
    Bytes data(random() % 3000);
    // Style repeats every three rounds and compression every two, so six consecutive rounds pair
    // each style with both codings.
    const int style = round % 3;
    for (auto& byte : data) {
      // Plain noise, mostly zeros (long fill and EOL-like runs), or mostly ones.
      const auto noise = static_cast<std::uint8_t>(random());
      // In the second style only bits 0 and 4 can be set, each about one time in four; in the
      // third each bit is set about three times in four.
      byte = style == 0   ? noise
             : style == 1 ? (noise & static_cast<std::uint8_t>(random()) & 0x11)
                          : (noise | static_cast<std::uint8_t>(random()));
    }
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % 2500);
    const std::int32_t height = static_cast<std::int32_t>(random() % 300);
    const std::int32_t compression = round % 2 == 0 ? kG3 : kG4;
    const auto decoded = faxtest::DecodeBytes(dir, data, compression, width, height);
    ASSERT_TRUE(decoded.status == 1 || decoded.status == -1001) << round;
    // Success and an empty damage report must go together, in both directions.
    ASSERT_EQ(decoded.status == 1, decoded.damagedRows == 0) << round;
    if (decoded.status == 1) continue;
    ASSERT_GE(decoded.firstDamagedRow, 0) << round;
    // Group 3 can pick up again at a later EOL, so its damage need not reach the last row and only
    // the upper bound holds.
    ASSERT_LE(decoded.firstDamagedRow + decoded.damagedRows, height) << round;
    if (compression == kG4) {
      // Group 4 codes each row against the one above and has no EOLs to resume at, so once a row
      // is lost all rows below it are lost too: first damaged row 120 of 300 must mean 180 damaged
      // rows.
      ASSERT_EQ(decoded.firstDamagedRow + decoded.damagedRows, height) << round;
      const auto* rows = decoded.page.rows.data();
      const std::size_t from =
          static_cast<std::size_t>(decoded.firstDamagedRow) * decoded.page.stride;
      ASSERT_TRUE(std::all_of(rows + from, rows + decoded.page.rows.size(), [](std::uint8_t b) {
        return b == 0;
      })) << round;
    }
  }
  // Checked once after all rounds, so a leak in any of them shows up here.
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

}  // namespace
