// Turning a row of changing elements into packed pixels (most significant bit first, 1 =
// black). The row starts cleared, so only the words that hold black pixels are written. A run
// within one word (most of them) is ORed into it: one load and one store, with no bookkeeping
// of which word was written last, since the load finds the runs before it in that word. The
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
inline void FillRow(std::uint8_t* row, const RowChanges& changes) {
  const ChangePosition* element = changes.slots + 1;
  // An odd count leaves the last run black up to the row's end: its closing element is the
  // first sentinel, the width.
  const ChangePosition* const end = element + changes.count;
  for (; element < end; element += 2) {
    const std::int32_t x0 = element[0];
    const std::int32_t x1 = element[1] - 1;  // the run's last pixel, x0 <= x1
    const std::int32_t first = x0 >> 6;
    const std::int32_t last = x1 >> 6;
    const std::uint64_t head = detail::kRunMasks.fromPixel[x0 & 63];
    const std::uint64_t tail = detail::kRunMasks.toPixel[x1 & 63];
    // Runs before this one in the same word keep their bits; words right of it are clear.
    std::uint64_t word;
    std::memcpy(&word, row + 8 * first, sizeof word);
    if (first == last) [[likely]] {
      detail::StoreWord(row + 8 * first, word | (head & tail));
      continue;
    }
    detail::StoreWord(row + 8 * first, word | head);
    if (last - first > 1) {
      std::memset(row + 8 * (first + 1), 0xFF, static_cast<std::size_t>(last - first - 1) * 8);
    }
    detail::StoreWord(row + 8 * last, tail);
  }
}

}  // namespace faxcodec
