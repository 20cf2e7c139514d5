// Direct lookup tables for decoding, built at compile time from the code lists of ITU-T T.4:
// the next 12 (white) or 13 (black) bits index a table that gives the code found there and its
// length; the next 11 bits index the steps of two-dimensional decoding (a run of V0 codes and
// the mode code after it), the next 7 the mode codes alone.
#pragma once

#include <array>
#include <cstdint>

#include "t4_codes.h"

namespace faxcodec {

// Run tables hold one 16-bit entry per bit pattern: the run in the upper 12 bits and the code's
// length in the lower 4. Runs below 64 are terminating codes, longer ones make-up codes, so
// every entry below kFirstLongEntry is a terminating code: the common case is one comparison.
// A length of 0 marks a pattern that starts no code: kEolEntry when it starts with eleven zeros
// (an EOL, or fill bits before one), kInvalidEntry otherwise; both lie above every code.
using RunEntry = std::uint16_t;
inline constexpr RunEntry kFirstLongEntry = 64 << 4;
inline constexpr RunEntry kInvalidEntry = 0xFFF0;
inline constexpr RunEntry kEolEntry = 0xFFE0;

inline constexpr int kWhiteLookupBits = t4::kLongestWhiteCode;
inline constexpr int kBlackLookupBits = t4::kLongestBlackCode;

namespace detail {

constexpr int kEolPrefixZeros = 11;

template <int kBits>
constexpr std::array<RunEntry, (1u << kBits)> BuildRunTable(t4::Colour colour) {
  static_assert(kBits <= 15, "a code's length must fit in four bits");
  std::array<RunEntry, (1u << kBits)> table{};
  table.fill(kInvalidEntry);
  for (const t4::RunCode& code : t4::RunCodes(colour)) {
    const int spare = kBits - code.length;
    const std::uint32_t first = static_cast<std::uint32_t>(code.bits) << spare;
    for (std::uint32_t i = 0; i < (1u << spare); ++i) {
      // Two codes claiming one pattern would mean a code list that is not prefix-free.
      if (table[first + i] != kInvalidEntry) throw "overlapping run codes";
      table[first + i] = static_cast<RunEntry>((code.run << 4) | code.length);
    }
  }
  for (std::uint32_t i = 0; i < (1u << (kBits - kEolPrefixZeros)); ++i) {
    if (table[i] != kInvalidEntry) throw "a run code starts with eleven zeros";
    table[i] = kEolEntry;
  }
  return table;
}

}  // namespace detail

inline constexpr auto kWhiteRunTable = detail::BuildRunTable<kWhiteLookupBits>(t4::Colour::kWhite);
inline constexpr auto kBlackRunTable = detail::BuildRunTable<kBlackLookupBits>(t4::Colour::kBlack);

// A white run followed by a black run, both terminating codes of at least one pixel, that lie
// whole within the next kWhiteLookupBits bits: the most common pair of a text row, decoded with
// one lookup instead of two that wait for each other. Entries are 0 where the bits start no such
// pair; otherwise they hold the two codes' length together (bits 0 to 5, where a shift of the
// bit window by the entry finds it without a mask: that shift waits for the lookup), the white
// run (bits 6 to 11) and the black run (bits 12 to 17).
using RunPairEntry = std::uint32_t;

namespace detail {

constexpr std::array<RunPairEntry, (1u << kWhiteLookupBits)> BuildRunPairTable() {
  std::array<RunPairEntry, (1u << kWhiteLookupBits)> table{};
  for (std::uint32_t bits = 0; bits < (1u << kWhiteLookupBits); ++bits) {
    const RunEntry white = kWhiteRunTable[bits];
    const int whiteLength = white & 15;
    const int whiteRun = white >> 4;
    if (white >= kFirstLongEntry || whiteLength == 0 || whiteRun == 0) continue;
    // The bits after the white code, as the start of a black table index; the black code
    // counts only when it ends within the bits looked at.
    const std::uint32_t rest = (bits << whiteLength) & ((1u << kWhiteLookupBits) - 1);
    const RunEntry black = kBlackRunTable[rest << (kBlackLookupBits - kWhiteLookupBits)];
    const int blackLength = black & 15;
    const int blackRun = black >> 4;
    if (black >= kFirstLongEntry || blackLength == 0 || blackRun == 0) continue;
    if (whiteLength + blackLength > kWhiteLookupBits) continue;
    table[bits] =
        static_cast<RunPairEntry>((whiteLength + blackLength) | (whiteRun << 6) | (blackRun << 12));
  }
  return table;
}

}  // namespace detail

inline constexpr auto kRunPairTable = detail::BuildRunPairTable();

// The same for a black run followed by a white run, as a horizontal code after a black a0 has
// them: the black code and the white code lie whole within the next kWhiteLookupBits bits.
// Same entries, the black run in bits 6 to 11 and the white run in bits 12 to 17, so that a
// horizontal code takes either pair through one lookup in the table of a0's colour.
namespace detail {

constexpr std::array<RunPairEntry, (1u << kWhiteLookupBits)> BuildBlackWhitePairTable() {
  constexpr int kSpare = kBlackLookupBits - kWhiteLookupBits;
  std::array<RunPairEntry, (1u << kWhiteLookupBits)> table{};
  for (std::uint32_t bits = 0; bits < (1u << kWhiteLookupBits); ++bits) {
    const RunEntry black = kBlackRunTable[bits << kSpare];
    const int blackLength = black & 15;
    const int blackRun = black >> 4;
    if (black >= kFirstLongEntry || blackLength == 0 || blackRun == 0) continue;
    if (blackLength > kWhiteLookupBits) continue;  // the code runs past the bits looked at
    const std::uint32_t rest = (bits << blackLength) & ((1u << kWhiteLookupBits) - 1);
    const RunEntry white = kWhiteRunTable[rest];
    const int whiteLength = white & 15;
    const int whiteRun = white >> 4;
    if (white >= kFirstLongEntry || whiteLength == 0 || whiteRun == 0) continue;
    if (blackLength + whiteLength > kWhiteLookupBits) continue;
    table[bits] =
        static_cast<RunPairEntry>((blackLength + whiteLength) | (blackRun << 6) | (whiteRun << 12));
  }
  return table;
}

}  // namespace detail

inline constexpr auto kBlackWhitePairTable = detail::BuildBlackWhitePairTable();

// Two-dimensional decoding goes in steps, each looked up by the next bits: a run of V0 codes
// (zeroRun of them, each a single 1 bit), then the mode code after them. length counts the
// bits of both. Vertical and pass codes tell where a0 moves, b1 + delta or b2; horizontal codes
// are followed by two runs. Where the code after the run does not lie whole within the bits
// looked at, or is none of those three, mode is kInvalid: the run is taken and the code after
// it looked up alone in kModeSteps, where kInvalid means that no mode code starts there and
// kEol that seven zeros do (an EOL, EOFB or fill bits).
struct DecodeStep {
  std::uint8_t zeroRun;
  std::uint8_t length;
  t4::Mode mode;
  std::int8_t delta;  // a1 - b1 of a vertical code
};
static_assert(static_cast<int>(t4::Mode::kVertical) == 0 && static_cast<int>(t4::Mode::kPass) == 1,
              "the decoder tells vertical and pass codes from the rest with one comparison, and "
              "takes b1 or b2 by the mode's value");

inline constexpr int kModeLookupBits = 7;
// V0 codes a step takes at most: the decoder copies that many reference elements at once.
inline constexpr int kVerticalZeroRun = 8;
inline constexpr int kStepLookupBits = 11;

namespace detail {

constexpr std::array<DecodeStep, (1u << kModeLookupBits)> BuildModeSteps() {
  std::array<DecodeStep, (1u << kModeLookupBits)> table{};
  table.fill(DecodeStep{0, 0, t4::Mode::kInvalid, 0});
  for (const t4::ModeCode& code : t4::kModeCodes) {
    const int spare = kModeLookupBits - code.length;
    const std::uint32_t first = static_cast<std::uint32_t>(code.bits) << spare;
    for (std::uint32_t i = 0; i < (1u << spare); ++i) {
      if (table[first + i].mode != t4::Mode::kInvalid) throw "overlapping mode codes";
      table[first + i] = DecodeStep{0, code.length, code.mode, code.delta};
    }
  }
  if (table[0].mode != t4::Mode::kInvalid) throw "a mode code of seven zeros";
  table[0] = DecodeStep{0, 0, t4::Mode::kEol, 0};
  return table;
}

}  // namespace detail

inline constexpr auto kModeSteps = detail::BuildModeSteps();

namespace detail {

constexpr std::array<DecodeStep, (1u << kStepLookupBits)> BuildTwoDimensionalSteps() {
  std::array<DecodeStep, (1u << kStepLookupBits)> table{};
  for (std::uint32_t bits = 0; bits < table.size(); ++bits) {
    int run = 0;
    while (run < kVerticalZeroRun && ((bits >> (kStepLookupBits - 1 - run)) & 1) != 0) ++run;
    const int rest = kStepLookupBits - run;  // bits after the run
    const std::uint32_t after = (bits << run) & ((1u << kStepLookupBits) - 1);
    const DecodeStep code = kModeSteps[after >> (kStepLookupBits - kModeLookupBits)];
    const bool taken = code.mode == t4::Mode::kVertical || code.mode == t4::Mode::kPass ||
                       code.mode == t4::Mode::kHorizontal;
    if (taken && code.length <= rest) {
      table[bits] = DecodeStep{static_cast<std::uint8_t>(run),
                               static_cast<std::uint8_t>(run + code.length), code.mode, code.delta};
    } else {
      table[bits] = DecodeStep{static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(run),
                               t4::Mode::kInvalid, 0};
    }
  }
  return table;
}

}  // namespace detail

inline constexpr auto kTwoDimensionalSteps = detail::BuildTwoDimensionalSteps();

}  // namespace faxcodec
