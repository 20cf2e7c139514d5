// Direct lookup tables for decoding, built at compile time from the code lists of ITU-T T.4:
// the next 12 (white) or 13 (black) bits index a table that gives the code found there and its
// length; the next 7 bits index the table of two-dimensional mode codes.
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
// pair; otherwise they hold the white run (bits 0 to 5), the black run (bits 6 to 11) and the
// two codes' length together (bits 12 to 15).
using RunPairEntry = std::uint16_t;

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
        static_cast<RunPairEntry>(whiteRun | (blackRun << 6) | ((whiteLength + blackLength) << 12));
  }
  return table;
}

}  // namespace detail

inline constexpr auto kRunPairTable = detail::BuildRunPairTable();

// Two-dimensional mode codes, looked up by the next seven bits.
struct ModeEntry {
  t4::Mode mode;
  std::uint8_t length;
  // Vertical and pass codes move a0 to a place the reference row gives (b1 + delta, or b2), and
  // b then moves by step: a vertical code flips the colour, so b1 is one element on (one back
  // when a1 went left of b1); a pass keeps it, so b1 is two elements on.
  bool alongReference;
  std::uint8_t vertical;  // 1 for a vertical code: a1 is a change and the colour flips
  std::int8_t delta;      // a1 - b1 of a vertical code
  std::int8_t step;
  std::int8_t base;         // where a0 moves, counted from b1: 0 (b1 + delta) or 1 (b2)
  std::uint8_t unused = 0;  // eight bytes an entry, so that an index is a single shift
};

constexpr ModeEntry MakeModeEntry(const t4::ModeCode& code) {
  const bool vertical = code.mode == t4::Mode::kVertical;
  const bool pass = code.mode == t4::Mode::kPass;
  const int step = pass ? 2 : 1;
  return ModeEntry{code.mode,
                   code.length,
                   vertical || pass,
                   static_cast<std::uint8_t>(vertical ? 1 : 0),
                   code.delta,
                   static_cast<std::int8_t>(vertical || pass ? step : 0),
                   static_cast<std::int8_t>(pass ? 1 : 0)};
}

inline constexpr int kModeLookupBits = 7;

namespace detail {

constexpr std::array<ModeEntry, (1u << kModeLookupBits)> BuildModeTable() {
  std::array<ModeEntry, (1u << kModeLookupBits)> table{};
  for (const t4::ModeCode& code : t4::kModeCodes) {
    const int spare = kModeLookupBits - code.length;
    const std::uint32_t first = static_cast<std::uint32_t>(code.bits) << spare;
    for (std::uint32_t i = 0; i < (1u << spare); ++i) {
      if (table[first + i].mode != t4::Mode::kInvalid) throw "overlapping mode codes";
      table[first + i] = MakeModeEntry(code);
    }
  }
  if (table[0].mode != t4::Mode::kInvalid) throw "a mode code of seven zeros";
  table[0] = ModeEntry{t4::Mode::kEol, 0, false, 0, 0, 0, 0};
  return table;
}

}  // namespace detail

inline constexpr auto kModeTable = detail::BuildModeTable();

}  // namespace faxcodec
