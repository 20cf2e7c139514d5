// Finds the changing elements of a packed 1-bit row: the positions of the pixels whose colour
// differs from the pixel before them (the pixel before the first is white). The row is read as
// big-endian 64-bit words and each word XORed with itself shifted right by one bit (the last
// pixel of the previous word shifted in), so that every set bit of the result marks a change;
// words of one colour cost a load and a compare.
#pragma once

#include <bit>
#include <cstdint>

#include "byte_order.h"

namespace faxcodec {

// Entries a change list needs for a row `width` pixels wide: every pixel may change, the list
// ends with kChangeListSentinels copies of `width`, and the encoder keeps one slot in front of
// it (see PageEncoder).
inline constexpr int kChangeListSentinels = 4;
constexpr int ChangeListEntries(int width) {
  return 1 + width + kChangeListSentinels;
}

// Set bits of a word, by halves, quarters and bytes (a single instruction is not part of the
// baseline instruction sets this library is built for, and a library call per word costs more).
constexpr int CountBits(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Stores the positions of the set bits of edges (bit 63 is pixel base) in increasing order at
// out and returns the end of what it stored. The bits are taken lowest first, which clears each
// with a subtraction and an AND instead of waiting for the count of leading zeros, and stored
// from the back of their slots forward, so that they still come out in increasing order.
inline std::int32_t* TakeEdges(std::uint64_t edges, int base, std::int32_t* out) {
  if (edges == 0) return out;
  std::int32_t* const end = out + CountBits(edges);
  std::int32_t* slot = end;
  const int last = base + 63;
  do {
    *--slot = last - std::countr_zero(edges);
    edges &= edges - 1;
  } while (edges != 0);
  return end;
}

// Writes the changes of the first `width` pixels of row (width a multiple of 8) in increasing
// order into changes, followed by kChangeListSentinels entries equal to width, and returns the
// number of real changes. Even entries are changes to black, odd ones back to white.
inline int FindChanges(const std::uint8_t* row, int width, std::int32_t* changes) {
  std::int32_t* out = changes;
  const int bytes = width / 8;
  std::uint64_t carry = 0;  // the last pixel of the previous word, in the top bit
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8) {
    const std::uint64_t word = LoadBigEndian64(row + byte);
    std::uint64_t edges = word ^ ((word >> 1) | carry);
    carry = word << 63;
    out = TakeEdges(edges, byte * 8, out);
  }
  if (byte < bytes) {
    // The last few bytes, read into the top of a word; the zero bytes below them are not
    // pixels, so any change found there is cut off.
    std::uint64_t word = 0;
    for (int i = byte; i < bytes; ++i) word |= std::uint64_t{row[i]} << (56 - 8 * (i - byte));
    const int bits = (bytes - byte) * 8;
    std::uint64_t edges = (word ^ ((word >> 1) | carry)) & (~std::uint64_t{0} << (64 - bits));
    out = TakeEdges(edges, byte * 8, out);
  }
  const int count = static_cast<int>(out - changes);
  for (int i = 0; i < kChangeListSentinels; ++i) *out++ = width;
  return count;
}

}  // namespace faxcodec
