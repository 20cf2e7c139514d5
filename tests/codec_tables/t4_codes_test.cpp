// The code lists are what both the encoder and the decoder are built from, so a single wrong bit
// in them would make each side agree with itself and disagree with every other fax program.
// These checks look at the lists as code trees: no code may be a prefix of another (a decoder
// could not tell them apart), and the codes must fill the whole tree except the region that the
// standard leaves unused, the prefix of eight zeros where only EOL lives (a gap elsewhere means a
// code was mistyped).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "decode_tables.h"
#include "t4_codes.h"

namespace {

using faxcodec::t4::Colour;

struct Bits {
  std::uint32_t bits;
  int length;
};

// How many of `codes` each `depth`-bit pattern starts with.
std::vector<int> Coverage(const std::vector<Bits>& codes, int depth) {
  std::vector<int> cover(std::size_t{1} << depth, 0);
  for (const Bits& code : codes) {
    const std::uint32_t first = code.bits << (depth - code.length);
    for (std::uint32_t i = 0; i < (1u << (depth - code.length)); ++i) ++cover[first + i];
  }
  return cover;
}

std::vector<Bits> RunCodesWithEol(Colour colour) {
  std::vector<Bits> codes;
  for (const auto& code : faxcodec::t4::RunCodes(colour)) codes.push_back({code.bits, code.length});
  codes.push_back({faxcodec::t4::kEolBits, faxcodec::t4::kEolLength});
  return codes;
}

// Every pattern whose first `unusedZeros` bits are not all zero must start with exactly one
// code; patterns in the unused region may start with at most one (EOL).
void ExpectPrefixFreeAndComplete(const std::vector<Bits>& codes, int depth, int unusedZeros) {
  const std::vector<int> cover = Coverage(codes, depth);
  for (std::uint32_t pattern = 0; pattern < cover.size(); ++pattern) {
    const bool unused = (pattern >> (depth - unusedZeros)) == 0;
    if (unused) {
      EXPECT_LE(cover[pattern], 1) << "pattern " << pattern;
    } else {
      EXPECT_EQ(cover[pattern], 1) << "pattern " << pattern;
    }
  }
}

TEST(T4Codes, WhiteRunCodesArePrefixFreeAndComplete) {
  ExpectPrefixFreeAndComplete(RunCodesWithEol(Colour::kWhite), 13, 8);
}

TEST(T4Codes, BlackRunCodesArePrefixFreeAndComplete) {
  ExpectPrefixFreeAndComplete(RunCodesWithEol(Colour::kBlack), 13, 8);
}

TEST(T4Codes, ModeCodesArePrefixFreeAndComplete) {
  std::vector<Bits> codes;
  for (const auto& code : faxcodec::t4::kModeCodes) codes.push_back({code.bits, code.length});
  codes.push_back({faxcodec::t4::kEolBits, faxcodec::t4::kEolLength});
  ExpectPrefixFreeAndComplete(codes, 12, 7);
}

TEST(T4Codes, EveryRunHasOneCodeOfEachKind) {
  for (Colour colour : {Colour::kWhite, Colour::kBlack}) {
    std::set<int> terminating;
    std::set<int> makeUp;
    for (const auto& code : faxcodec::t4::RunCodes(colour)) {
      (code.run < 64 ? terminating : makeUp).insert(code.run);
    }
    EXPECT_EQ(terminating.size(), 64u);
    EXPECT_EQ(makeUp.size(), 40u);
    for (int run = 0; run < 64; ++run) EXPECT_EQ(terminating.count(run), 1u) << run;
    for (int run = 64; run <= 2560; run += 64) {
      EXPECT_EQ(makeUp.count(run), 1u) << run;
      EXPECT_EQ(faxcodec::t4::MakeUpCode(colour, run).run, run);
    }
  }
}

TEST(T4Codes, ExtendedMakeUpCodesAreSharedByBothColours) {
  for (int run = 1792; run <= 2560; run += 64) {
    const auto& white = faxcodec::t4::MakeUpCode(Colour::kWhite, run);
    const auto& black = faxcodec::t4::MakeUpCode(Colour::kBlack, run);
    EXPECT_EQ(white.bits, black.bits) << run;
    EXPECT_EQ(white.length, black.length) << run;
  }
}

TEST(T4Codes, VerticalModesCoverMinusThreeToThree) {
  for (int delta = -3; delta <= 3; ++delta) {
    const auto code = faxcodec::t4::VerticalCode(delta);
    EXPECT_EQ(code.mode, faxcodec::t4::Mode::kVertical);
    EXPECT_EQ(code.delta, delta);
    EXPECT_GT(code.length, 0);
  }
}

}  // namespace

namespace {

// The pair tables take two terminating codes with one lookup. Every pattern that starts with a
// terminating code of the first colour (a run of at least one pixel) and then one of the other,
// both within the twelve bits looked at, must give those two runs and their length; every other
// pattern none.
void ExpectPairTable(const faxcodec::RunPairEntry* table, Colour firstColour) {
  constexpr int kBits = faxcodec::kWhiteLookupBits;
  const Colour secondColour = firstColour == Colour::kWhite ? Colour::kBlack : Colour::kWhite;
  std::vector<faxcodec::RunPairEntry> expected(std::size_t{1} << kBits, 0);
  for (int first = 1; first < 64; ++first) {
    const auto& one = faxcodec::t4::TerminatingCode(firstColour, first);
    for (int second = 1; second < 64; ++second) {
      const auto& two = faxcodec::t4::TerminatingCode(secondColour, second);
      const int length = one.length + two.length;
      if (length > kBits) continue;
      const std::uint32_t bits = (std::uint32_t{one.bits} << two.length) | two.bits;
      for (std::uint32_t rest = 0; rest < (1u << (kBits - length)); ++rest) {
        expected[(bits << (kBits - length)) | rest] =
            static_cast<faxcodec::RunPairEntry>(length | (first << 6) | (second << 12));
      }
    }
  }
  for (std::uint32_t pattern = 0; pattern < expected.size(); ++pattern)
    EXPECT_EQ(table[pattern], expected[pattern]) << "pattern " << pattern;
}

TEST(DecodeTables, PairTablesHoldEveryPairOfShortRunsAndNothingElse) {
  ExpectPairTable(faxcodec::kRunPairTable.data(), Colour::kWhite);
  ExpectPairTable(faxcodec::kBlackWhitePairTable.data(), Colour::kBlack);
}

}  // namespace
