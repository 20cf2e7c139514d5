// Decoding one row of CCITT data into changing elements: the one-dimensional row of ITU-T T.4
// (white and black runs taking turns, starting with white) and the two-dimensional row of T.4
// and T.6 (pass, horizontal and vertical modes against the previous row).
//
// Both refuse anything that does not fit the row: an invalid code, a run past the row's end, a
// changing element left of the previous one (the vertical-left code that moves a0 backwards).
// Neither can loop without consuming data: every code moves a0 forwards except those that
// produce a zero-length run, and of those a row allows only a bounded number.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "changing_elements.h"
#include "decode_tables.h"

namespace faxcodec {

enum class RowResult {
  kDecoded,   // the row reached its width exactly
  kBadData,   // an invalid code, a run past the end, or a change going backwards
  kEolInRow,  // an EOL (or a run of zeros as long) arrived before the row was complete
};

// Zero-length runs a row may contain. Encoders produce them only at the start of a row (a row
// that starts black) and, rarely, around make-up codes; a few per pixel would be absurd.
constexpr std::int32_t ZeroRunBudget(std::int32_t width) {
  return width + 64;
}

namespace detail {

inline constexpr std::int32_t kRunBadCode = -1;
inline constexpr std::int32_t kRunEol = -2;

// Reads one run (make-up codes, then a terminating code) of the colour whose table is given.
// Returns its length, at most room, or kRunBadCode / kRunEol; an EOL is left unread.
template <int kLookupBits>
inline std::int32_t ReadRun(BitReader& in, const RunEntry* table, std::int32_t room) {
  std::int32_t run = 0;
  for (;;) {
    in.Ensure(kLookupBits);
    const RunEntry entry = table[in.Peek(kLookupBits)];
    const int length = entry & 15;
    if (length == 0) return entry == kEolEntry ? kRunEol : kRunBadCode;
    in.Consume(length);
    const std::int32_t part = entry >> 4;
    run += part;
    if (part < 64) return run <= room ? run : kRunBadCode;  // a terminating code ends the run
    if (run > room) return kRunBadCode;
  }
}

inline std::int32_t ReadWhiteRun(BitReader& in, std::int32_t room) {
  return ReadRun<kWhiteLookupBits>(in, kWhiteRunTable.data(), room);
}
inline std::int32_t ReadBlackRun(BitReader& in, std::int32_t room) {
  return ReadRun<kBlackLookupBits>(in, kBlackRunTable.data(), room);
}
inline std::int32_t ReadColourRun(BitReader& in, int colour, std::int32_t room) {
  return colour == 0 ? ReadWhiteRun(in, room) : ReadBlackRun(in, room);
}

inline RowResult RunFailure(std::int32_t code) {
  return code == kRunEol ? RowResult::kEolInRow : RowResult::kBadData;
}

}  // namespace detail

// Decodes a one-dimensional row of width pixels into row.
inline RowResult DecodeOneDimensionalRow(BitReader& in, RowChanges& row, std::int32_t width) {
  row.Reset();
  std::int32_t zeroRuns = ZeroRunBudget(width);
  std::int32_t a0 = 0;
  for (;;) {
    const std::int32_t white = detail::ReadWhiteRun(in, width - a0);
    if (white < 0) return detail::RunFailure(white);
    a0 += white;
    if (!row.Append(a0) && --zeroRuns < 0) return RowResult::kBadData;
    if (a0 >= width) break;
    const std::int32_t black = detail::ReadBlackRun(in, width - a0);
    if (black < 0) return detail::RunFailure(black);
    a0 += black;
    if (!row.Append(a0) && --zeroRuns < 0) return RowResult::kBadData;
    if (a0 >= width) break;
  }
  row.Finish(width);
  return RowResult::kDecoded;
}

// Decodes a two-dimensional row of width pixels into row, against the finished row reference.
inline RowResult DecodeTwoDimensionalRow(BitReader& in, const RowChanges& reference,
                                         RowChanges& row, std::int32_t width) {
  row.Reset();
  std::int32_t zeroRuns = ZeroRunBudget(width);
  // a0 starts on an imaginary white pixel left of the first column.
  std::int32_t a0 = -1;
  int colour = 0;
  // b1: the first element of the reference row right of a0 whose colour is opposite to a0's.
  // Elements at odd slots start black runs, at even slots white ones, so stepping by two keeps
  // the colour; the sentinels (the width) end every walk.
  const ChangePosition* b = reference.slots + 1;
  while (a0 < width) {
    while (*b <= a0) b += 2;
    in.Ensure(kModeLookupBits);
    const ModeEntry& code = kModeTable[in.Peek(kModeLookupBits)];
    // Vertical codes are most of any page: test for them first.
    if (code.mode == t4::Mode::kVertical) [[likely]] {
      const std::int32_t a1 = *b + code.delta;
      if (a1 < a0 || static_cast<std::uint32_t>(a1) > static_cast<std::uint32_t>(width)) {
        return RowResult::kBadData;
      }
      in.Consume(code.length);
      if (!row.Append(a1) && --zeroRuns < 0) return RowResult::kBadData;
      a0 = a1;
      colour ^= 1;
      // The next b1 has the other colour: one element on, or back when a1 went left of b1
      // (the element before b1 may now lie right of a0).
      b += code.delta < 0 ? -1 : 1;
    } else if (code.mode == t4::Mode::kHorizontal) {
      in.Consume(code.length);
      const std::int32_t start = a0 < 0 ? 0 : a0;
      const std::int32_t first = detail::ReadColourRun(in, colour, width - start);
      if (first < 0) return detail::RunFailure(first);
      const std::int32_t a1 = start + first;
      if (!row.Append(a1) && --zeroRuns < 0) return RowResult::kBadData;
      const std::int32_t second = detail::ReadColourRun(in, colour ^ 1, width - a1);
      if (second < 0) return detail::RunFailure(second);
      a0 = a1 + second;
      if (!row.Append(a0) && --zeroRuns < 0) return RowResult::kBadData;
    } else if (code.mode == t4::Mode::kPass) {
      in.Consume(code.length);
      a0 = b[1];
      b += 2;
    } else {
      return code.mode == t4::Mode::kEol ? RowResult::kEolInRow : RowResult::kBadData;
    }
  }
  row.Finish(width);
  return RowResult::kDecoded;
}

}  // namespace faxcodec
