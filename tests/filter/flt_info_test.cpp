// fltInfo on real files: what it fills in, what it leaves alone, and counting.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_file.h"
#include "module/entry_points.h"
#include "support/fax_file_builder.h"

namespace {

using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::PageRecipe;
using faxtest::TempDir;

// Not zero, so a field that was cleared can be told from one that was never written. Four of these
// bytes in a row read as 0xCDCDCDCD.
constexpr std::uint8_t kSentinel = 0xCD;

// A FileInfo of sentinel bytes, so that every field fltInfo leaves alone can be checked.
FileInfo SentinelInfo() {
  FileInfo info;
  std::memset(&info, kSentinel, sizeof info);
  return info;
}

struct InfoCall {
  std::int32_t status;
  FileInfo info;
};

// Runs fltInfo on a freshly opened file. The status starts at 0, which is neither the 1 of success
// nor the -9 of a refused file, and request.info points into the result, so the caller sees
// exactly the bytes fltInfo left there.
InfoCall CallInfo(const std::string& path, std::int32_t page, const HostOptions* options) {
  HostFile file(path);
  EXPECT_TRUE(file.IsOpen());
  InfoCall call{0, SentinelInfo()};
  InfoRequest request{};
  request.handle = file.handle();
  request.info = &call.info;
  request.pageNumber = page;
  request.options = options;
  call.status = fltInfo(&request);
  return call;
}

HostOptions CountingOptions(bool count) {
  HostOptions options;
  std::memset(&options, 0xFE, sizeof options);  // every other bit set: only bit 0 matters
  // 0xFF and 0xFE differ in bit 0 alone. A filter that looked at another bit, or merely asked
  // whether the field is non-zero, would count in both cases and fail the test that expects no
  // total.
  options.infoFlags = count ? 0xFF : 0xFE;
  return options;
}

class FltInfo : public ::testing::Test {
 protected:
  // The running number gives each file of a test its own name, so a later Write does not replace
  // an earlier file.
  std::string Write(const std::vector<PageRecipe>& pages) {
    const std::string path = dir_.File("f" + std::to_string(files_++));
    faxtest::WriteBytes(path, BuildFaxFile(pages));
    return path;
  }
  TempDir dir_;
  int files_ = 0;
};

TEST_F(FltInfo, DescribesAGroup4FinePage) {
  const auto call = CallInfo(Write({PageRecipe{}}), 1, nullptr);
  ASSERT_EQ(call.status, 1);
  const FileInfo& info = call.info;
  EXPECT_EQ(info.format, 70);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 16);
  EXPECT_EQ(info.bitsPerPixel, 1);
  // 32 pixels at one bit each are 4 bytes a row, and 16 rows make 64.
  EXPECT_EQ(info.imageSize, 64u);
  EXPECT_STREQ(info.compressionName, "CCITT Group 4 Fax");
  EXPECT_EQ(info.field3C, 0);
  EXPECT_EQ(info.field40, 1);
  EXPECT_EQ(info.pageNumber, 1);
  EXPECT_EQ(info.xResolution, 204);
  EXPECT_EQ(info.yResolution, 196);
  // The sentinel bits must survive, so hostFlags may not be overwritten as a whole the way the
  // fields above are.
  EXPECT_EQ(info.hostFlags, 0xCDCDCDCDu | 0x40u);
}

TEST_F(FltInfo, LeavesEveryOtherFieldAsTheHostPutIt) {
  const auto call = CallInfo(Write({PageRecipe{}}), 1, nullptr);
  ASSERT_EQ(call.status, 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&call.info);
  for (std::size_t i = 0x04; i < 0x14; ++i) EXPECT_EQ(bytes[i], kSentinel) << i;
  for (std::size_t i = 0x20; i < 0x24; ++i) EXPECT_EQ(bytes[i], kSentinel) << i;
  // "CCITT Group 4 Fax" is 17 characters plus the terminating zero, 18 bytes from 0x28 on. The
  // rest of the name's space up to 0x3C must stay untouched, so the name may not be padded with
  // zeros.
  for (std::size_t i = 0x28 + 18; i < 0x3C; ++i) EXPECT_EQ(bytes[i], kSentinel) << i;
  // No options were passed, so nothing was counted and the total keeps the host's value.
  EXPECT_EQ(call.info.pageTotal, static_cast<std::int32_t>(0xCDCDCDCD));
}

struct SizeCase {
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t imageSize;
};
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height;
}

// Adding the parameter interface to FltInfo, instead of using TestWithParam, keeps Write and the
// temporary directory available to the parameterized test.
class FltInfoImageSize : public FltInfo, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FltInfoImageSize, PadsRowsToFourBytes) {
  PageRecipe page;
  page.width = GetParam().width;
  page.height = GetParam().height;
  const auto call = CallInfo(Write({page}), 1, nullptr);
  ASSERT_EQ(call.status, 1);
  EXPECT_EQ(call.info.imageSize, GetParam().imageSize);
}

// Rows round up to 32 bits: 33 pixels take 64 bits, or 8 bytes, and 16 such rows make 128. A width
// of 65535 rounds to 65536 bits, or 8192 bytes, and the largest page comes to 536862720 bytes,
// which still fits the 32-bit field. A width of 0 gives size 0.
INSTANTIATE_TEST_SUITE_P(Cases, FltInfoImageSize,
                         ::testing::Values(SizeCase{32, 16, 64}, SizeCase{33, 16, 128},
                                           SizeCase{0, 16, 0}, SizeCase{1728, 2292, 216 * 2292},
                                           SizeCase{65535, 65535, 8192u * 65535u}));

TEST_F(FltInfo, NamesGroup3AndStandardResolution) {
  PageRecipe page;
  page.compression = 0;
  page.fineResolution = 0;
  const auto call = CallInfo(Write({page}), 1, nullptr);
  ASSERT_EQ(call.status, 1);
  EXPECT_EQ(call.info.format, 69);
  EXPECT_STREQ(call.info.compressionName, "CCITT Group 3 Fax");
  EXPECT_EQ(call.info.yResolution, 98);
}

// 0x80 has its lowest bit clear and 7 is not 1, so neither a test of bit 0 nor a comparison with 1
// would pass for both bytes.
TEST_F(FltInfo, AnyNonZeroCompressionOrFineByteCounts) {
  PageRecipe page;
  page.compression = 0x80;
  page.fineResolution = 7;
  const auto call = CallInfo(Write({page}), 1, nullptr);
  EXPECT_EQ(call.info.format, 70);
  EXPECT_EQ(call.info.yResolution, 196);
}

// Each page has its own width, so the test sees whose header was really described and need not
// rely on the reported page number alone.
TEST_F(FltInfo, PageNumbersOutsideTheFileDescribeTheNearestPage) {
  std::vector<PageRecipe> pages(3);
  pages[0].width = 100;
  pages[1].width = 200;
  pages[2].width = 300;
  const std::string path = Write(pages);
  struct Case {
    std::int32_t wanted, reached, width;
  };
  // Numbers past the end settle on page 3, while 0 and negative numbers settle on page 1. The
  // status is 1 in each case: an out-of-range number is not an error.
  for (const Case c : {Case{1, 1, 100}, Case{2, 2, 200}, Case{3, 3, 300}, Case{4, 3, 300},
                       Case{0, 1, 100}, Case{-3, 1, 100}, Case{32767, 3, 300}}) {
    const auto call = CallInfo(path, c.wanted, nullptr);
    ASSERT_EQ(call.status, 1) << c.wanted;
    EXPECT_EQ(call.info.pageNumber, c.reached) << c.wanted;
    EXPECT_EQ(call.info.width, c.width) << c.wanted;
  }
}

TEST_F(FltInfo, CountsThePagesOnlyWhenAsked) {
  const std::string path = Write(std::vector<PageRecipe>(3));
  const HostOptions counting = CountingOptions(true);
  const HostOptions notCounting = CountingOptions(false);

  // Page 2 is asked for so that counting has to go on beyond it. The total must reach 3 while the
  // description stays that of page 2.
  auto call = CallInfo(path, 2, &counting);
  ASSERT_EQ(call.status, 1);
  EXPECT_EQ(call.info.pageTotal, 3);
  EXPECT_EQ(call.info.pageNumber, 2);

  // Options with bit 0 clear and no options at all must behave alike.
  call = CallInfo(path, 2, &notCounting);
  EXPECT_EQ(call.info.pageTotal, static_cast<std::int32_t>(0xCDCDCDCD));
  call = CallInfo(path, 2, nullptr);
  EXPECT_EQ(call.info.pageTotal, static_cast<std::int32_t>(0xCDCDCDCD));
}

TEST_F(FltInfo, CountingStopsAt32767) {
  // Pages without data keep the file small even with 32770 of them, three more than the largest
  // total, 32767, which is also the largest signed 16-bit number.
  PageRecipe tiny;
  tiny.data.clear();
  const std::string path = Write(std::vector<PageRecipe>(32770, tiny));
  const HostOptions counting = CountingOptions(true);
  const auto call = CallInfo(path, 1, &counting);
  ASSERT_EQ(call.status, 1);
  EXPECT_EQ(call.info.pageTotal, 32767);
}

// A page whose sizes lead back to itself or to a page in front is the last page fltInfo counts:
// the total is what the file holds, not a page counted again and again up to 32767, and a
// page asked for beyond it describes the page that leads back.
TEST_F(FltInfo, CountsNoMorePagesThanALoopingChainHolds) {
  struct Case {
    const char* name;
    std::size_t pages;     // pages written
    std::size_t looping;   // index of the page whose sizes lead back
    std::size_t nextPage;  // index of the page they lead to
  };
  // The next page lies at this page's position plus 128, the thumbnail bytes and dataSize, modulo
  // 2^32. To lead to itself, a page needs those sizes to sum to 0: without a thumbnail, dataSize
  // would be 4294967168, which is 2^32 - 128. To lead further back, the sum must wrap to minus the
  // distance.
  const Case cases[] = {{"page 2 of 2 points at itself", 2, 1, 1},
                        {"page 3 points back to page 1", 3, 2, 0},
                        {"sizes of the last page wrap to 0", 3, 2, 2},
                        {"sizes of a middle page wrap to 0", 4, 1, 1}};
  const HostOptions counting = CountingOptions(true);
  for (const Case& c : cases) {
    std::vector<PageRecipe> pages(c.pages);
    // Positions are taken while the recipes still have their ordinary sizes, because the field set
    // below is computed from them.
    const auto positions = faxtest::PagePositions(pages);
    PageRecipe& looping = pages[c.looping];
    // dataSize such that the 32-bit sum of the sizes comes to the target's position.
    looping.dataSizeField = positions[c.nextPage] - positions[c.looping] - 128u -
                            std::uint32_t{looping.thumbRowBytes} * looping.thumbRows;
    const std::string path = Write(pages);
    // Asking for page 32767 sends the search for the page into the loop as well as the count, so
    // both have to stop there.
    const auto call = CallInfo(path, 32767, &counting);
    ASSERT_EQ(call.status, 1) << c.name;
    // looping is 0-based and the total is 1-based. In the last case page 2 of 4 leads to itself,
    // so the total is 2 although two more pages follow in the file.
    EXPECT_EQ(call.info.pageTotal, static_cast<std::int32_t>(c.looping + 1)) << c.name;
    EXPECT_EQ(call.info.pageNumber, static_cast<std::int32_t>(c.looping + 1)) << c.name;
  }
}

TEST_F(FltInfo, ANonFaxFileFailsAndWritesNothing) {
  const std::string path = dir_.File("text");
  // 300 bytes are more than the 128 fixed bytes of a page, so the content is what gets refused,
  // not the length.
  faxtest::WriteBytes(path, Bytes(300, 'x'));
  const HostOptions counting = CountingOptions(true);
  for (const HostOptions* options : {static_cast<const HostOptions*>(nullptr), &counting}) {
    const auto call = CallInfo(path, 1, options);
    EXPECT_EQ(call.status, -9);
    const FileInfo untouched = SentinelInfo();
    // The whole structure is compared, so the file must be recognized before the first field is
    // written, whether or not counting was asked for.
    EXPECT_EQ(std::memcmp(&call.info, &untouched, sizeof untouched), 0);
  }
}

TEST_F(FltInfo, WorksFromAnyHandlePositionAndLeavesTheHandleOpen) {
  const std::string path = Write(std::vector<PageRecipe>(2));
  HostFile file(path);
  // Position 200 is not the start of the chain, so fltInfo has to seek for itself and cannot read
  // from where the handle stands.
  hostSeek(file.handle(), 200, host_seek::kFromStart);
  FileInfo info = SentinelInfo();
  InfoRequest request{};
  request.handle = file.handle();
  request.info = &info;
  request.pageNumber = 2;
  ASSERT_EQ(fltInfo(&request), 1);
  EXPECT_EQ(info.pageNumber, 2);
  std::uint8_t byte = 0;
  // Reading through the same handle afterwards shows that fltInfo did not close it; the handle
  // stays the caller's.
  hostSeek(file.handle(), 0, host_seek::kFromStart);
  EXPECT_EQ(hostRead(file.handle(), &byte, 1), 1);
  EXPECT_EQ(byte, 0x0B);
}

}  // namespace
