// fltLoad on real files: which page it loads, what reaches the codec, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bitmap_services.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "support/bit_page.h"
#include "support/bit_string.h"
#include "support/fax_file_builder.h"
#include "support/load_request.h"

namespace {

using faxtest::BitPage;
using faxtest::Bytes;
using faxtest::PageRecipe;
using hostkernel::HostOperation;

using faxtest::BitsToBytes;

// Eleven zeros and a one, the T.4 end-of-line code. Six in a row form the RTC that ends a Group 3
// page, and two in a row form the EOFB that ends a Group 4 page.
const std::string kEol = "000000000001";

// Three small pages of 16 pixels, each recognisable by its rows ('#' black).
struct KnownPage {
  PageRecipe fixture;  // header fields and data as written to the file
  std::vector<std::string> rows;
};

// The order matters: tests pick pages by index (known_[0] is the Group 4 page, known_[1] the
// one-dimensional Group 3 page), and page number n in the written file is entry n - 1 here.
std::vector<KnownPage> KnownPages() {
  KnownPage group4;  // T.6: H(white 4, black 4) V0; then V0 V0 V0; EOFB
  group4.fixture.compression = 1;
  group4.fixture.fineResolution = 1;
  // Row 1 is 001 (horizontal mode), 1011 (white 4), 011 (black 4), then V0, which runs white to
  // the edge because the reference row is blank. Row 2 repeats row 1: its three V0 codes keep the
  // changes at 4 and 8 and the end at 16.
  group4.fixture.data = BitsToBytes(
      "001 1011 011 1"
      "111" +
      kEol + kEol);
  group4.rows = {"....####........", "....####........"};

  KnownPage group3;  // T.4 one-dimensional with EOLs, then RTC
  group3.fixture.compression = 0;
  group3.fixture.fineResolution = 0;
  // Row 1 is white 2 (0111), black 2 (11), white 12 (001000). Row 2 is white 4 (1011), black 12
  // (0000111). Row 3 is a single white run of 16 (101010). The runs of a row must add up to the 16
  // pixels of its width.
  group3.fixture.data = BitsToBytes(kEol + "0111 11 001000" + kEol + "1011 0000111" + kEol +
                                    "101010" + kEol + kEol + kEol + kEol + kEol + kEol);
  group3.rows = {"..##............", "....############", "................"};

  KnownPage last;  // T.6: H(white 1, black 3) V0, no EOFB
  last.fixture.compression = 1;
  last.fixture.fineResolution = 1;
  // With no end-of-block code behind the row, the header's height of 1 has to end the decoding.
  last.fixture.data = BitsToBytes("001 000111 10 1");
  last.rows = {".###............"};

  std::vector<KnownPage> pages = {group4, group3, last};
  for (KnownPage& page : pages) {
    page.fixture.width = 16;
    // Taking the height from the expected rows keeps header and data in step; a larger height
    // would count the surplus rows as damaged.
    page.fixture.height = static_cast<std::uint16_t>(page.rows.size());
    page.fixture.thumbRowBytes = 2;  // a thumbnail behind the data, as saved pages have
    page.fixture.thumbRows = 1;
  }
  return pages;
}

// Plain copies of what the tests compare, so that nothing in them refers to the bitmap once Load
// has returned.
struct LoadResult {
  std::int32_t status = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
  std::vector<std::string> rows;
};

// The LoadedBitmap lives only inside this function. Callers can therefore check right after the
// call that no file handle is open and no allocation is left.
LoadResult Load(const std::string& path, std::int32_t pageNumber) {
  const faxtest::LoadedBitmap loaded(path, pageNumber);
  const HostBitmap& bitmap = loaded.bitmap();
  LoadResult result;
  result.status = loaded.status();
  result.width = bitmap.width;
  result.height = bitmap.height;
  result.xResolution = bitmap.xResolution;
  result.yResolution = bitmap.yResolution;
  for (int y = 0; y < bitmap.height; ++y) {
    std::string row;
    for (int x = 0; x < bitmap.width; ++x) {
      // Rows are rowStride bytes apart and the leftmost pixel is the top bit of its byte: x = 9 is
      // read from byte 1, shifted right by 7 - 1 = 6.
      const std::uint8_t byte =
          bitmap.pixels[static_cast<std::size_t>(y) * bitmap.rowStride + x / 8];
      row += ((byte >> (7 - x % 8)) & 1) != 0 ? '#' : '.';
    }
    result.rows.push_back(row);
  }
  return result;
}

// Injected faults and call counts are shared by the whole process, so they are cleared on both
// sides of a test: counts start at zero and a fault left over cannot hit the next test.
class FltLoad : public ::testing::Test {
 protected:
  void SetUp() override { hostkernel::ResetFaults(); }
  void TearDown() override { hostkernel::ResetFaults(); }

  std::string WriteKnownFile() {
    std::vector<PageRecipe> pages;
    for (const KnownPage& known : known_) pages.push_back(known.fixture);
    const std::string path = dir_.File("known.fax");
    faxtest::WriteBytes(path, faxtest::BuildFaxFile(pages));
    return path;
  }

  std::vector<KnownPage> known_ = KnownPages();
  faxtest::TempDir dir_;
};

// A number below 1 loads the first page and a number past the end loads the last, both with status
// 1; the host gets no sign that another page was chosen. The page's rows tell which one was
// loaded.
TEST_F(FltLoad, LoadsTheWantedPageOrTheNearestOne) {
  const std::string path = WriteKnownFile();
  struct Case {
    std::int32_t wanted;
    std::size_t loaded;  // index into known_
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{32767, 2}, Case{0, 0},
                       Case{-5, 0}, Case{INT32_MIN, 0}}) {
    const LoadResult result = Load(path, c.wanted);
    const KnownPage& page = known_[c.loaded];
    ASSERT_EQ(result.status, 1) << c.wanted;
    EXPECT_EQ(result.width, 16) << c.wanted;
    EXPECT_EQ(result.rows, page.rows) << c.wanted;
    EXPECT_EQ(result.xResolution, 204) << c.wanted;
    // The vertical resolution comes from the header's resolution byte: 196 for fine pages, 98 for
    // the Group 3 page, whose byte is 0.
    EXPECT_EQ(result.yResolution, page.fixture.fineResolution != 0 ? 196 : 98) << c.wanted;
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0) << c.wanted;
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0) << c.wanted;
  }
}

TEST_F(FltLoad, TheHeaderDecidesTheCodingAndTheGeometry) {
  // The same one-dimensional data as a Group 3 page decodes; as a Group 4 page it cannot.
  KnownPage group3 = known_[1];
  const std::string path = dir_.File("coding.fax");
  PageRecipe asGroup4 = group3.fixture;
  asGroup4.compression = 0x80;  // any non-zero byte means Group 4
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({group3.fixture, asGroup4}));
  EXPECT_EQ(Load(path, 1).rows, group3.rows);
  EXPECT_EQ(Load(path, 2).status, -1001);

  // Fewer rows in the header than in the data: exactly the header's rows are decoded.
  PageRecipe shorter = known_[0].fixture;
  // The data still hold two rows and the end-of-block code; the surplus row is neither returned
  // nor treated as damage.
  shorter.height = 1;
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({shorter}));
  const LoadResult result = Load(path, 1);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.height, 1);
  EXPECT_EQ(result.rows, std::vector<std::string>{"....####........"});
}

// A damaged page still hands over its bitmap along with the error status, so the caller must
// release the bitmap even though the load failed.
TEST_F(FltLoad, DamagedDataComeBackAsTheCodecsStatus) {
  PageRecipe damaged = known_[0].fixture;
  damaged.height = 50;  // two rows of data, then EOFB
  const std::string path = dir_.File("damaged.fax");
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({damaged}));
  HostBitmap bitmap{};
  LoadRequest request{};
  request.fileName = path.c_str();
  request.bitmap = &bitmap;
  request.pageNumber = 1;
  EXPECT_EQ(fltLoad(&request), -1001);
  // Of the 50 rows the header promises, rows 0 and 1 decode and the other 48 count as damaged,
  // starting at index 2.
  EXPECT_EQ(bitmap.damagedRows, 48);
  EXPECT_EQ(bitmap.firstDamagedRow, 2);
  // The intact rows survive: the first eight pixels "....####" are the bits 00001111, or 0x0F.
  EXPECT_EQ(bitmap.pixels[0], 0x0F);
  hostBitmapRelease(&bitmap);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
}

TEST_F(FltLoad, AMissingFileFailsWithoutAnyOtherCall) {
  HostBitmap bitmap{};
  LoadRequest request{};
  const std::string missing = dir_.File("missing.fax");
  request.fileName = missing.c_str();
  request.bitmap = &bitmap;
  request.pageNumber = 1;
  EXPECT_EQ(fltLoad(&request), -10);
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kOpen), 1u);
  // After a failed open there is no handle to close and no page to make room for, so any further
  // host call would be a mistake.
  for (const HostOperation op : {HostOperation::kClose, HostOperation::kRead, HostOperation::kWrite,
                                 HostOperation::kSeek, HostOperation::kAllocate}) {
    EXPECT_EQ(hostkernel::CallCount(op), 0u) << static_cast<int>(op);
  }
  EXPECT_EQ(bitmap.pixels, nullptr);

  request.fileName = nullptr;
  EXPECT_EQ(fltLoad(&request), -10);
}

TEST_F(FltLoad, ANonFaxFileFailsAndIsClosed) {
  const std::string path = dir_.File("text");
  // The three inputs fail for different reasons: a full header's worth of bytes with the wrong
  // signature, 100 zero bytes that are too few for a 128-byte header, and a correct signature with
  // nothing behind it.
  for (const Bytes& bytes : {Bytes(300, 'x'), Bytes(100, 0), Bytes{0x0B, 0x23, 0x64}}) {
    faxtest::WriteBytes(path, bytes);
    HostBitmap bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    EXPECT_EQ(fltLoad(&request), -9);
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    EXPECT_EQ(bitmap.pixels, nullptr);
  }
}

// The file itself is valid, so the walk succeeds and the refusal comes after the file was opened.
// The error path has to close the handle.
TEST_F(FltLoad, NoBitmapIsRefusedByTheCodecAndTheFileClosed) {
  const std::string path = WriteKnownFile();
  LoadRequest request{};
  request.fileName = path.c_str();
  request.pageNumber = 1;
  EXPECT_EQ(fltLoad(&request), -1002);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
}

TEST_F(FltLoad, ReadFailuresAndMissingMemoryReachTheHost) {
  const std::string path = WriteKnownFile();
  // Read 1 is the walk's header; read 2 is the first chunk of page data.
  hostkernel::InjectFault(HostOperation::kRead, 2);
  EXPECT_EQ(Load(path, 1).status, -1005);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);

  // Clearing first removes the read fault and restarts the counts, so that the 1 below means the
  // first allocation of the next load.
  hostkernel::ResetFaults();
  hostkernel::InjectFault(HostOperation::kAllocate, 1);
  EXPECT_EQ(Load(path, 1).status, -1003);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

}  // namespace
