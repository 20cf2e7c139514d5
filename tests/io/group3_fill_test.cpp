// Group 3 data told apart from our own coding of the same rows only by fill bits (or a missing
// RTC), on crafted bit strings: what passes as stored into PDF and TIFF, and what must not.
#include "faxpage-io/group3_fill.h"

#include <string>

#include <gtest/gtest.h>

#include "support/bit_string.h"

namespace faxtest {
namespace {

const std::string kEol = "000000000001";
const std::string kRtc = kEol + kEol + kEol + kEol + kEol + kEol;
// Two rows' codes (white 2, black 3, white 11; white 4, black 12): only where their zeros lie
// matters here.
const std::string kRow1 =
    "0111"
    "11"
    "0010";
const std::string kRow2 =
    "1011"
    "0000111";
const std::string kReference = kEol + kRow1 + kEol + kRow2 + kRtc;

struct Case {
  const char* what;
  std::string data;
  bool same;
  bool anyFill;
  bool eolsEndOnBytes;
  bool rtc;
};

TEST(Group3Fill, MatchesOnlyFillBitsAndAMissingRtc) {
  // Row EOLs made to end on byte boundaries: 4 zeros before the first, 2 before the second
  // (12 + 4 = 16 bits; then 10 bits of row 1, 2 of fill and 12 of EOL end at bit 40).
  const std::string aligned = "0000" + kEol + kRow1 + "00" + kEol + kRow2 + kRtc;
  const Case cases[] = {
      {"the reference itself", kReference, true, false, true, true},
      {"fill bits to byte boundaries", aligned, true, true, true, true},
      {"fill bits elsewhere", "0" + kEol + kRow1 + kEol + kRow2 + kRtc, true, true, false, true},
      {"no RTC", kEol + kRow1 + kEol + kRow2, true, false, false, false},
      {"RTC cut short", kEol + kRow1 + kEol + kRow2 + kEol + kEol, false, false, true, true},
      {"a zero dropped from an EOL", "00000000001" + kRow1 + kEol + kRow2 + kRtc, false, false,
       true, true},
      {"a zero added inside a row", kEol + "0" + kRow1 + kEol + kRow2 + kRtc, false, false, true,
       true},
      {"a bit changed",
       kEol + kRow1 + kEol +
           "1111"
           "0000111" +
           kRtc,
       false, false, true, true},
      {"data after RTC", kReference + "1", false, false, true, true},
      {"nothing", "", false, false, true, true},
  };
  for (const Case& c : cases) {
    faxpage::io::Group3Fill fill;
    const bool same =
        faxpage::io::SameUpToFillBits(BitsToBytes(c.data), BitsToBytes(kReference), 2, &fill);
    EXPECT_EQ(same, c.same) << c.what;
    if (!same || !c.same) continue;
    EXPECT_EQ(fill.any, c.anyFill) << c.what;
    if (c.anyFill) {
      EXPECT_EQ(fill.eolsEndOnBytes, c.eolsEndOnBytes) << c.what;
    }
    EXPECT_EQ(fill.rtc, c.rtc) << c.what;
  }
}

}  // namespace
}  // namespace faxtest
