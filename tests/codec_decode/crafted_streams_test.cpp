// Small hand-assembled streams, good and bad, decoded from real files. The bad ones are the
// fault classes that have broken fax decoders before; for each, decoding must end, keep the
// rows before the fault, leave the rest white and say how many rows were lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_harness.h"
#include "hostkernel/fault_injection.h"

namespace {

using faxtest::BitPage;
using faxtest::BitsToBytes;
using faxtest::Bytes;

constexpr std::int32_t kG3 = codec_compression::kGroup3;
constexpr std::int32_t kG4 = codec_compression::kGroup4;

// Codes of ITU-T T.4 used below, spelled out so that the streams can be read.
const std::string kEol = "000000000001";
const std::string kEofb = kEol + kEol;
const std::string kRtc = kEol + kEol + kEol + kEol + kEol + kEol;
std::string Times(const std::string& bits, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += bits;
  return out;
}

// Rows of 16 pixels: '#' black, anything else white.
BitPage PageOf(const std::vector<std::string>& rows, int height) {
  BitPage page = BitPage::White(16, height);
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < 16; ++x) {
      if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') page.Set(x, y);
    }
  }
  return page;
}

// Two-dimensional rows used throughout: ref is the row above.
//   "001 1011 011 1"  H(white 4, black 4), then V0 on the white row's end: ....####........
//   "111"             V0 three times: the row above again
const std::string kG4Row4Black4 = "001 1011 011 1";
const std::string kG4SameRow = "111";
// One-dimensional rows.
const std::string kMhWhite4Black4 = "1011 011 10011";  // ....####........
const std::string kMhWhite4Black12 = "1011 0000111";   // ....############
const std::string kMhWhite16 = "101010";               // ................
const std::string kMhWhite2Black2 = "0111 11 001000";  // ..##............
const std::string kMhOverflow = "00111 0000100";       // white 10, black 10: past the end

struct StreamCase {
  const char* name;
  std::int32_t compression;
  std::int32_t height;
  std::string bits;
  Bytes tail;                     // raw bytes after the bits (garbage, the next page...)
  std::vector<std::string> rows;  // the expected page; rows not given are white
  std::int32_t status;
  std::int32_t damagedRows;
  std::int32_t firstDamagedRow;
};

std::vector<StreamCase> Cases() {
  const std::string row4 = "....####........";
  const std::string row1to3 = ".###............";
  return {
      // Good data in the less common shapes.
      {"G4WithEofb", kG4, 2, kG4Row4Black4 + kG4SameRow + kEofb, {}, {row4, row4}, 1, 0, -1},
      {"G4WithoutEofbThenGarbage",
       kG4,
       2,
       kG4Row4Black4 + kG4SameRow,
       {0xFF, 0x00, 0x13, 0x80},
       {row4, row4},
       1,
       0,
       -1},
      {"G3NoEolAtAll",
       kG3,
       3,
       kMhWhite4Black12 + kMhWhite16 + kMhWhite2Black2,
       {},
       {"....############", "................", "..##............"},
       1,
       0,
       -1},
      {"G3FirstEolMissing",
       kG3,
       2,
       kMhWhite4Black12 + kEol + kMhWhite2Black2 + kRtc,
       {},
       {"....############", "..##............"},
       1,
       0,
       -1},
      {"G3FillBitsBeforeEols",
       kG3,
       2,
       "0000" + kEol + kMhWhite4Black4 + "0000000000000" + kEol + kMhWhite2Black2 + kRtc,
       {},
       {row4, "..##............"},
       1,
       0,
       -1},
      {"G4EndlessPassCodesEndEachRow", kG4, 3, Times("0001", 5000), {}, {}, 1, 0, -1},
      // V0 codes (single 1 bits) are taken several at a time: where a row ends on one, the
      // ones after it are the next rows' codes.
      {"G4WhitePageOneV0PerRow", kG4, 20, Times("1", 20) + kEofb, {}, {}, 1, 0, -1},
      {"G4RunsOfV0AcrossRowEnds",
       kG4,
       6,
       kG4Row4Black4 + Times(kG4SameRow, 5) + kEofb,
       {},
       {row4, row4, row4, row4, row4, row4},
       1,
       0,
       -1},
      // The reference row ends black, so b1 right of its last change is the second end marker;
      // the V0 there ends the row.
      {"G4V0OnTheRowEndBelowARowEndingBlack",
       kG4,
       2,
       "001 10011 000101"
       "001 00111 11 1" +
           kEofb,
       {},
       {"........########", "..........##...."},
       1,
       0,
       -1},

      // A vertical-left code at the start of a row below a row that starts black: b1 = 0, so
      // VL1 points at the imaginary pixel left of the row (a1 = a0 = -1), which is no change.
      {"G4VerticalLeftOfTheRowStart",
       kG4,
       2,
       "001 00110101 011 1" + std::string("010") + kEofb,
       {},
       {"####............"},
       -1001,
       1,
       1},
      // A vertical-left code that would put a1 before a0: VR2 makes a0 6, then VL3 on b1 = 8
      // points at 5.
      {"G4VerticalLeftBehindA0",
       kG4,
       2,
       kG4Row4Black4 + "000011 0000010" + kEofb,
       {},
       {row4},
       -1001,
       1,
       1},
      // VL3 on b1 = 1 at the start of a row points left of the first column.
      {"G4VerticalLeftBeforeColumn0",
       kG4,
       2,
       "001 000111 10 1"
       "0000010" +
           kEofb,
       {},
       {row1to3},
       -1001,
       1,
       1},
      {"G4HorizontalRunsPastRowEnd",
       kG4,
       2,
       "1"
       "001 001000 000101" +
           kEofb,
       {},
       {},
       -1001,
       1,
       1},
      {"G4EndlessZeroLengthHorizontalRuns",
       kG4,
       1,
       Times("001 00110101 0000110111", 5000),
       {},
       {},
       -1001,
       1,
       0},
      {"G4UncompressedModeExtension",
       kG4,
       2,
       kG4Row4Black4 + "0000001111" + kEofb,
       {},
       {row4},
       -1001,
       1,
       1},
      // The last code of a row is cut by the end of the data; the zeros served past the end
      // would complete it (black "01" + "0" is a run of 1).
      {"G3DataEndInsideCode",
       kG3,
       2,
       "00000" + kEol + kMhWhite4Black12 + kEol + "110101 01",
       {},
       {"....############"},
       -1001,
       1,
       1},
      {"G4DataEndInsideCode", kG4, 2, kG4Row4Black4 + "00001", {}, {row4}, -1001, 1, 1},
      {"G3MhRunsPastRowEndResynchronise",
       kG3,
       2,
       kEol + kMhOverflow + kEol + kMhWhite4Black12 + kRtc,
       {},
       {"", "....############"},
       -1001,
       1,
       0},
      {"G3EndlessZeroLengthRuns",
       kG3,
       1,
       kEol + Times("00110101 0000110111", 5000),
       {},
       {},
       -1001,
       1,
       0},
      {"G3NoEolCannotResynchronise",
       kG3,
       3,
       kMhWhite4Black12 + kMhOverflow + kMhWhite16,
       {},
       {"....############"},
       -1001,
       2,
       1},
      // Two-dimensional coding: row 1 is damaged, row 2 refers to it and is lost too, row 3 is
      // one-dimensional again.
      {"G3MrDamageLastsUntilNextOneDimensionalRow",
       kG3,
       4,
       kEol + "1" + kMhWhite4Black4 + kEol +
           "0"
           "001 001000 000101" +
           kEol +
           "0"
           "111" +
           kEol + "1" + kMhWhite2Black2 + Times(kEol + "1", 6),
       {},
       {row4, "", "", "..##............"},
       -1001,
       2,
       1},
      {"G3MrCleanTwoDimensionalRows",
       kG3,
       3,
       kEol + "1" + kMhWhite4Black4 + kEol +
           "0"
           "111" +
           kEol +
           "0"
           "000011 1 1" +
           Times(kEol + "1", 6),
       {},
       {row4, row4, "......##........"},
       1,
       0,
       -1},
      // A header that promises far more rows than the data hold.
      {"G4HeightFarBeyondData",
       kG4,
       60000,
       kG4Row4Black4 + kG4SameRow + kEofb,
       {},
       {row4, row4},
       -1001,
       59998,
       2},
      {"G3HeightFarBeyondData",
       kG3,
       60000,
       kEol + kMhWhite4Black4 + kEol + kMhWhite16 + kRtc,
       {},
       {row4},
       -1001,
       59998,
       2},
      {"G3HeightFarBeyondDataWithoutRtc",
       kG3,
       60000,
       kEol + kMhWhite4Black4,
       {},
       {row4},
       -1001,
       59999,
       1},
  };
}

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class CraftedStream : public ::testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override { hostkernel::ResetFaults(); }
  faxtest::TempDir dir_;
};

TEST_P(CraftedStream, DecodesAsExpected) {
  const StreamCase& c = GetParam();
  Bytes data = BitsToBytes(c.bits);
  data.insert(data.end(), c.tail.begin(), c.tail.end());
  const auto decoded = faxtest::DecodeBytes(dir_, data, c.compression, 16, c.height);
  EXPECT_EQ(decoded.status, c.status);
  EXPECT_EQ(decoded.damagedRows, c.damagedRows);
  EXPECT_EQ(decoded.firstDamagedRow, c.firstDamagedRow);
  const BitPage expected = PageOf(c.rows, c.height);
  ASSERT_EQ(decoded.page.height, c.height);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(decoded.page.Pixel(x, y), expected.Pixel(x, y)) << "row " << y << " x " << x;
    }
  }
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedStream, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged row whose misread last code swallows part of the next EOL: the search for the next
// row goes back to the damaged row's start, so that the row after it is found where it is.
// That must hold also when the damaged row straddles the end of the 64 KiB the decoder reads
// at a time, or every later row would land one row too high.
TEST(CraftedStreamAcrossReads, ADamagedRowAtTheBufferEndLosesOnlyItself) {
  const std::string whiteRow = kEol + "010011011" + "00110101";                     // white 1728
  const std::string blackRow = kEol + "00110101" + "0000001100101" + "0000110111";  // black 1728
  // 80 single white and black pixels, then white 1564 (1536 + 28): 4 pixels short. A stray 1
  // before the next EOL reads with the EOL's first zero as black 3, and the EOL left over is
  // too short to be one; then the row runs into invalid codes.
  const std::string damagedRow = kEol +
                                 Times(
                                     "000111"
                                     "010",
                                     80) +
                                 "010011001" + "0011000" + "1";
  constexpr int kBufferBytes = 64 * 1024;
  // Filler rows up to 60 bytes before the end of the first read.
  const int fillerRows = ((kBufferBytes - 60) * 8 - 12) / static_cast<int>(whiteRow.size());
  std::string bits;
  bits.reserve(static_cast<std::size_t>(kBufferBytes) * 8 + 4096);
  for (int i = 0; i < fillerRows; ++i) bits += whiteRow;
  ASSERT_LT(bits.size() / 8 + 32, static_cast<std::size_t>(kBufferBytes));
  ASSERT_GT((bits.size() + damagedRow.size()) / 8, static_cast<std::size_t>(kBufferBytes));
  bits += damagedRow + blackRow + whiteRow + blackRow + kRtc;
  const int height = fillerRows + 4;

  faxtest::TempDir dir;
  hostkernel::ResetFaults();
  const auto decoded = faxtest::DecodeBytes(dir, BitsToBytes(bits), kG3, 1728, height);
  EXPECT_EQ(decoded.status, codec_status::kCodecDamagedData);
  EXPECT_EQ(decoded.damagedRows, 1);
  EXPECT_EQ(decoded.firstDamagedRow, fillerRows);
  BitPage expected = BitPage::White(1728, height);
  for (const int y : {fillerRows + 1, fillerRows + 3}) {
    for (int x = 0; x < 1728; ++x) expected.Set(x, y);
  }
  ASSERT_EQ(decoded.page.height, height);
  for (int y = fillerRows - 1; y < height; ++y) {
    EXPECT_EQ(decoded.page.Pixel(0, y), expected.Pixel(0, y)) << "row " << y;
  }
  EXPECT_TRUE(decoded.page == expected);
}

}  // namespace
