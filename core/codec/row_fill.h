// Turning a row of changing elements into packed pixels (most significant bit first, 1 =
// black). The row starts cleared, so only the words that hold black pixels are written. The
// masks of a run's ends are looked up, already in the bytes' memory order.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "changing_elements.h"

namespace faxcodec {

namespace detail {

// The pixels of a word from x to its end (kFromPixel) and from its start to x (kToPixel), as
// the word's bytes hold them in memory read as a machine word: runs are ORed together in that
// order and stored without a byte swap.
struct RunMasks {
  std::uint64_t fromPixel[64];
  std::uint64_t toPixel[64];  // pixels 0 .. x, x included
};

inline constexpr RunMasks kRunMasks = [] {
  RunMasks masks{};
  for (int x = 0; x < 64; ++x) {
    masks.fromPixel[x] = BigEndian64(~std::uint64_t{0} >> x);
    masks.toPixel[x] = BigEndian64(~std::uint64_t{0} << (63 - x));
  }
  return masks;
}();

inline void StoreWord(std::uint8_t* at, std::uint64_t word) {
  std::memcpy(at, &word, sizeof word);
}

}  // namespace detail

// Writes the black runs of a finished row (see RowChanges::Finish) into a cleared pixel row.
// The row must hold whole 64-bit words up to the last pixel (bitmap rows are padded to 8
// bytes).
//
// The word being filled stays in a register: a run in the same word as the one before is ORed
// into it, a run in a later word starts it afresh, and the word is stored after every run.
// Reading the word back from the row instead would chain every run of a word to the store of
// the one before through memory. (Branch-free forms of the two choices measured slower: the
// branches follow the shapes of text well.)
inline void FillRow(std::uint8_t* row, const RowChanges& changes) {
  const ChangePosition* element = changes.slots + 1;
  // An odd count leaves the last run black up to the row's end: its closing element is the
  // first sentinel, the width.
  const ChangePosition* const end = element + changes.count;
  std::uint64_t word = 0;     // the pixels of word `current` so far
  std::int32_t current = -1;  // the word last written
  for (; element < end; element += 2) {
    const std::int32_t x0 = element[0];
    const std::int32_t x1 = element[1] - 1;  // the run's last pixel, x0 <= x1
    const std::int32_t first = x0 >> 6;
    const std::int32_t last = x1 >> 6;
    const std::uint64_t head = detail::kRunMasks.fromPixel[x0 & 63];
    const std::uint64_t tail = detail::kRunMasks.toPixel[x1 & 63];
    // Words right of the last one written are still clear.
    if (first != current) word = 0;
    if (first == last) [[likely]] {
      word |= head & tail;
      current = first;
      detail::StoreWord(row + 8 * first, word);
      continue;
    }
    detail::StoreWord(row + 8 * first, word | head);
    if (last - first > 1) {
      std::memset(row + 8 * (first + 1), 0xFF, static_cast<std::size_t>(last - first - 1) * 8);
    }
    word = tail;
    current = last;
    detail::StoreWord(row + 8 * last, tail);
  }
}

}  // namespace faxcodec
