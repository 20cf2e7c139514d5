// Decoding one row of CCITT data into changing elements: the one-dimensional row of ITU-T T.4
// (white and black runs taking turns, starting with white) and the two-dimensional row of T.4
// and T.6 (pass, horizontal and vertical modes against the previous row).
//
// Both refuse anything that does not fit the row: an invalid code, a run past the row's end, a
// changing element left of the previous one (the vertical-left code that moves a0 backwards).
// Neither can loop without consuming data: every code moves a0 forwards except those that
// produce a zero-length run, and of those a row allows only a bounded number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

static_assert(kVerticalZeroRun <= kRowEndSentinels - 1,
              "b1 may stand on the second sentinel, and a run of V0 codes reads ahead of it");

inline constexpr std::int32_t kRunBadCode = -1;
inline constexpr std::int32_t kRunEol = -2;

// Reads one run (make-up codes, then a terminating code) of the colour whose table is given.
// Returns its length, at most room, or kRunBadCode / kRunEol; an EOL is left unread. Most runs
// are a single terminating code, which takes one lookup and one comparison.
template <int kLookupBits>
[[gnu::always_inline]] inline std::int32_t ReadRun(BitReader& in, const RunEntry* table,
                                                   std::int32_t room) {
  in.Ensure(kLookupBits);
  RunEntry entry = table[in.Peek(kLookupBits)];
  if (entry < kFirstLongEntry) [[likely]] {
    in.Consume(entry & 15);
    const std::int32_t run = entry >> 4;
    return run <= room ? run : kRunBadCode;
  }
  std::int32_t run = 0;
  for (;;) {
    const int length = entry & 15;
    if (length == 0) return entry == kEolEntry ? kRunEol : kRunBadCode;
    in.Consume(length);
    const std::int32_t part = entry >> 4;
    run += part;
    if (part < 64) return run <= room ? run : kRunBadCode;  // a terminating code ends the run
    if (run > room) return kRunBadCode;
    in.Ensure(kLookupBits);
    entry = table[in.Peek(kLookupBits)];
  }
}

// Always inlined, as everything a page loop hands its reader to: one call that takes the
// reader's address keeps the loop's bit window in memory, stored and reloaded on every code.
[[gnu::always_inline]] inline std::int32_t ReadWhiteRun(BitReader& in, std::int32_t room) {
  return ReadRun<kWhiteLookupBits>(in, kWhiteRunTable.data(), room);
}
[[gnu::always_inline]] inline std::int32_t ReadBlackRun(BitReader& in, std::int32_t room) {
  return ReadRun<kBlackLookupBits>(in, kBlackRunTable.data(), room);
}
[[gnu::always_inline]] inline std::int32_t ReadColourRun(BitReader& in, int colour,
                                                         std::int32_t room) {
  return colour == 0 ? ReadWhiteRun(in, room) : ReadBlackRun(in, room);
}

inline RowResult RunFailure(std::int32_t code) {
  return code == kRunEol ? RowResult::kEolInRow : RowResult::kBadData;
}

}  // namespace detail

namespace detail {

// Adds a change at position to the row whose last element out points at (slot 0 when the row
// is still empty), cancelling the last element instead when it is the same position (a run of
// zero length). Returns false when it cancelled. For the rare cases in which that may happen.
inline bool AppendChange(ChangePosition*& out, const RowChanges& row, std::int32_t position) {
  if (out != row.slots && *out == position) {
    --out;
    return false;
  }
  *++out = static_cast<ChangePosition>(position);
  return true;
}

// Takes two runs from start, the first of a colour and the second of the other, when both are
// short codes within the next kWhiteLookupBits bits (pairs: kRunPairTable for white then black,
// kBlackWhitePairTable for black then white) and end within the row: stores the two changes
// after out and sets end to the second. Otherwise consumes nothing and returns false: a pair
// that runs past the row is left to the run-by-run path, since the row may end with the first
// run, the second code's bits then belonging to what follows.
[[gnu::always_inline]] inline bool TakeRunPair(BitReader& in, const RunPairEntry* pairs,
                                               std::int32_t start, std::int32_t width,
                                               ChangePosition*& out, std::int32_t& end) {
  in.Ensure(kWhiteLookupBits);
  const RunPairEntry pair = pairs[in.Peek(kWhiteLookupBits)];
  const std::int32_t a1 = start + ((pair >> 6) & 63);
  const std::int32_t a2 = a1 + (pair >> 12);
  if (pair == 0 || a2 > width) return false;
  // The length is the entry's low six bits, which a shift by the entry takes by itself.
  in.Consume(static_cast<int>(pair & 63));
  out[1] = static_cast<ChangePosition>(a1);
  out[2] = static_cast<ChangePosition>(a2);
  out += 2;
  end = a2;
  return true;
}

[[gnu::always_inline]] inline bool TakeWhiteBlackPair(BitReader& in, std::int32_t start,
                                                      std::int32_t width, ChangePosition*& out,
                                                      std::int32_t& end) {
  return TakeRunPair(in, kRunPairTable.data(), start, width, out, end);
}

[[gnu::always_inline]] inline RowResult OneDimensionalRow(BitReader& in, RowChanges& row,
                                                          std::int32_t width) {
  std::int32_t zeroRuns = ZeroRunBudget(width);
  ChangePosition* out = row.slots;  // the last element written
  std::int32_t a0 = 0;
  for (;;) {
    if (TakeWhiteBlackPair(in, a0, width, out, a0)) [[likely]] {
      if (a0 >= width) break;
      continue;
    }
    const std::int32_t white = ReadWhiteRun(in, width - a0);
    if (white < 0) return RunFailure(white);
    // Only the first run of a row may be white of length 0 without cancelling an element.
    if (white == 0 && !AppendChange(out, row, a0) && --zeroRuns < 0) return RowResult::kBadData;
    a0 += white;
    if (white != 0) *++out = static_cast<ChangePosition>(a0);
    if (a0 >= width) break;
    const std::int32_t black = ReadBlackRun(in, width - a0);
    if (black < 0) return RunFailure(black);
    if (black == 0) [[unlikely]] {
      if (!AppendChange(out, row, a0) && --zeroRuns < 0) return RowResult::kBadData;
      continue;
    }
    a0 += black;
    *++out = static_cast<ChangePosition>(a0);
    if (a0 >= width) break;
  }
  row.count = static_cast<std::int32_t>(out - row.slots);
  row.Finish(width);
  return RowResult::kDecoded;
}

// The two-dimensional coding loop. b points at b1 in the reference row: the first element
// right of a0 whose colour is opposite to a0's. Elements at odd slots start black runs, at even
// slots white ones, so stepping by two keeps the colour; the sentinels (the width) end every
// walk. After each code b is moved by what the code says of the colours around a0:
//   vertical    a1 lies within three pixels of b1 and the colour flips: b1 is one element on,
//               or one back when a1 went left of b1 (the element before b1 may lie right of
//               a1); only when runs of the reference are shorter than the move is a step by
//               two more needed.
//   pass        a0 moves under b2 and keeps its colour: b1 is two elements on.
//   horizontal  a0 moves over two runs of any length: b1 is searched for from where it was.
[[gnu::always_inline]] inline RowResult TwoDimensionalRow(BitReader& in,
                                                          const RowChanges& reference,
                                                          RowChanges& row, std::int32_t width) {
  std::int32_t zeroRuns = ZeroRunBudget(width);
  ChangePosition* out = row.slots;  // the last element written
  // a0 starts on an imaginary white pixel left of the first column.
  std::int32_t a0 = -1;
  const ChangePosition* b = reference.slots + 1;
  for (;;) {
    in.Ensure(kVerticalZeroRun + kModeLookupBits);
    DecodeStep step = kTwoDimensionalSteps[in.Peek(kStepLookupBits)];
    // Most codes of a page are V0 (a single 1 bit: a1 = b1), and they come in runs where the
    // edges of a row lie under those of the row above. A run of k of them copies the next k
    // elements of the reference row: a0 ends on the last of them and b, stepping one element
    // per code, is k elements on, where b1 is again the first element right of a0 with the
    // opposite colour. No check is needed on the way: the reference row's elements increase,
    // so each V0 moves a0 forwards and stays within the row. Eight elements are copied
    // whatever k is (0 included), so that the run is taken without a branch on its length.
    {
      const int run = step.zeroRun;
      std::memcpy(out + 1, b, kVerticalZeroRun * sizeof(ChangePosition));
      // b[-1] exists (slot 0 at the least), so the load needs no branch; nor does the choice,
      // which would be as hard to predict as the data.
      const std::int32_t last = b[run - 1];
      const std::int32_t keep = -static_cast<std::int32_t>(run == 0);
      a0 = (a0 & keep) | (last & ~keep);
      if (a0 >= width) [[unlikely]] {
        // The run reached the row's end (the sentinels, equal to width): the row ends with the
        // first V0 that did, and the bits after it belong to what follows.
        int taken = 1;
        while (b[taken - 1] < width) ++taken;
        in.Consume(taken);
        out += taken;
        break;
      }
      out += run;
      b += run;
    }
    if (step.mode == t4::Mode::kInvalid) [[unlikely]] {
      // The code after the run is a long one, or none of the three.
      in.Consume(step.zeroRun);
      step = kModeSteps[in.Peek(kModeLookupBits)];
    }
    // Vertical and pass codes are most of the rest: they are told apart without a branch.
    if (step.mode <= t4::Mode::kPass) [[likely]] {
      // 0 for a vertical code, 1 for a pass; pointer-sized, so that the steps of b and out
      // below are single address computations.
      const auto pass = static_cast<std::ptrdiff_t>(step.mode);
      const std::int32_t target = b[pass] + step.delta;
      // a0 < target <= width in one comparison (a0 >= -1 and a0 < width); a pass always moves
      // a0 forward, to b2 > b1 > a0. A vertical code may also give target = a0, a run of
      // length 0, and nothing before a0 is allowed: the code that moves a0 backwards.
      if (static_cast<std::uint32_t>(target - a0 - 1) >= static_cast<std::uint32_t>(width - a0))
          [[unlikely]] {
        // Only a real position may repeat: not the imaginary pixel left of the row.
        if (target != a0 || a0 < 0) return RowResult::kBadData;
        in.Consume(step.length);
        if (!AppendChange(out, row, target) && --zeroRuns < 0) return RowResult::kBadData;
      } else {
        in.Consume(step.length);
        // Stored for a pass too, where the next change overwrites it.
        out[1] = static_cast<ChangePosition>(target);
        out += 1 - pass;
      }
      a0 = target;
      // b1 is the change after the old b1 (vertical) or after b2 (pass): a constant step, so
      // that the next code finds b1 without waiting for a comparison. Only where a reference
      // run is shorter than a vertical move is it elsewhere: left of a1 when the change before
      // the old b1 lies right of it, or further on; and at the row's end (a0 = width) every
      // candidate is a sentinel, equal to a0.
      b += 1 + pass;
      if (*b <= a0 || b[-2] > a0) [[unlikely]] {
        if (a0 >= width) break;
        if (b[-2] > a0) {
          b -= 2;
        } else {
          while (*b <= a0) b += 2;
        }
      }
    } else if (step.mode == t4::Mode::kHorizontal) {
      in.Consume(step.length);
      // b1 has the colour opposite to a0's: at an odd slot (a change to black) a0 is white.
      const int colour = static_cast<int>((b - reference.slots) & 1) ^ 1;
      const std::int32_t start = a0 < 0 ? 0 : a0;
      // The pair table of a0's colour is chosen without a branch: the colours of horizontal
      // codes alternate as unpredictably as the page.
      const RunPairEntry* const pairs =
          colour == 0 ? kRunPairTable.data() : kBlackWhitePairTable.data();
      if (TakeRunPair(in, pairs, start, width, out, a0)) {
        if (a0 >= width) break;
        while (*b <= a0) b += 2;
        continue;
      }
      const std::int32_t first = ReadColourRun(in, colour, width - start);
      if (first < 0) return RunFailure(first);
      const std::int32_t a1 = start + first;
      if (first == 0) [[unlikely]] {
        if (!AppendChange(out, row, a1) && --zeroRuns < 0) return RowResult::kBadData;
      } else {
        *++out = static_cast<ChangePosition>(a1);
      }
      const std::int32_t second = ReadColourRun(in, colour ^ 1, width - a1);
      if (second < 0) return RunFailure(second);
      a0 = a1 + second;
      if (second == 0) [[unlikely]] {
        if (!AppendChange(out, row, a0) && --zeroRuns < 0) return RowResult::kBadData;
      } else {
        *++out = static_cast<ChangePosition>(a0);
      }
      if (a0 >= width) break;
      while (*b <= a0) b += 2;
    } else {
      return step.mode == t4::Mode::kEol ? RowResult::kEolInRow : RowResult::kBadData;
    }
  }
  row.count = static_cast<std::int32_t>(out - row.slots);
  row.Finish(width);
  return RowResult::kDecoded;
}

}  // namespace detail

// Decodes a one-dimensional row of width pixels into row.
inline RowResult DecodeOneDimensionalRow(BitReader& source, RowChanges& row, std::int32_t width) {
  BitReader in = source;  // a local copy can live in registers
  const RowResult result = detail::OneDimensionalRow(in, row, width);
  source = in;
  return result;
}

// Decodes a two-dimensional row of width pixels into row, against the finished row reference.
inline RowResult DecodeTwoDimensionalRow(BitReader& source, const RowChanges& reference,
                                         RowChanges& row, std::int32_t width) {
  BitReader in = source;  // a local copy can live in registers
  const RowResult result = detail::TwoDimensionalRow(in, reference, row, width);
  source = in;
  return result;
}

}  // namespace faxcodec
