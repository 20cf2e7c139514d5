// Turning a row of changing elements into packed pixels (most significant bit first, 1 =
// black). The row starts cleared, so only black runs are written: a mask at each end of a run
// and whole 64-bit words in between.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "changing_elements.h"

namespace faxcodec {

namespace detail {

// ORs bits (numbered from the most significant, as the pixels are) into word index of row.
inline void OrWord(std::uint8_t* row, std::int32_t index, std::uint64_t bits) {
  std::uint8_t* const word = row + 8 * index;
  StoreBigEndian64(word, LoadBigEndian64(word) | bits);
}

}  // namespace detail

// Sets pixels [x0, x1) of row to black; x0 < x1. The row must hold whole 64-bit words up to
// pixel x1 - 1 (bitmap rows are padded to 8 bytes).
inline void FillBlackRun(std::uint8_t* row, std::int32_t x0, std::int32_t x1) {
  const std::int32_t first = x0 >> 6;
  const std::int32_t last = (x1 - 1) >> 6;
  const std::uint64_t head = ~std::uint64_t{0} >> (x0 & 63);
  const std::uint64_t tail = ~std::uint64_t{0} << (63 - ((x1 - 1) & 63));
  if (first == last) {
    detail::OrWord(row, first, head & tail);
    return;
  }
  detail::OrWord(row, first, head);
  if (last - first > 1) {
    std::memset(row + 8 * (first + 1), 0xFF, static_cast<std::size_t>(last - first - 1) * 8);
  }
  detail::OrWord(row, last, tail);
}

// Writes the black runs of a finished row (see RowChanges::Finish) into a cleared pixel row.
inline void FillRow(std::uint8_t* row, const RowChanges& changes) {
  const ChangePosition* element = changes.slots + 1;
  const ChangePosition* const end = element + changes.count;
  // An odd count leaves the last run black up to the row's end: its closing element is the
  // first sentinel, the width.
  for (; element < end; element += 2) FillBlackRun(row, element[0], element[1]);
}

}  // namespace faxcodec
