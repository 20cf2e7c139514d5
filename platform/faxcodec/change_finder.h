// Finds the changing elements of a packed 1-bit row: the positions of the pixels whose colour
// differs from the pixel before them (the pixel before the first is white). A row is XORed with
// itself shifted right by one bit, so that every set bit of the result marks a change, and the
// set bits are taken 64 at a time with a count of leading zeros; words of one colour cost a
// load and a compare.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace faxcodec {

// Entries a change list needs for a row `width` pixels wide: every pixel may change, and the
// list ends with kChangeSentinels copies of `width`.
inline constexpr int kChangeSentinels = 4;
constexpr int ChangeListEntries(int width) {
  return width + kChangeSentinels;
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// Writes the changes of the first `width` pixels of row (width a multiple of 8) in increasing
// order into changes, followed by kChangeSentinels entries equal to width, and returns the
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
    const int base = byte * 8;
    while (edges != 0) {
      const int zeros = std::countl_zero(edges);
      *out++ = base + zeros;
      edges ^= (std::uint64_t{1} << 63) >> zeros;
    }
  }
  if (byte < bytes) {
    // The last few bytes, read into the top of a word; the zero bytes below them are not
    // pixels, so any change found there is cut off.
    std::uint64_t word = 0;
    for (int i = byte; i < bytes; ++i) word |= std::uint64_t{row[i]} << (56 - 8 * (i - byte));
    const int bits = (bytes - byte) * 8;
    std::uint64_t edges = (word ^ ((word >> 1) | carry)) & (~std::uint64_t{0} << (64 - bits));
    const int base = byte * 8;
    while (edges != 0) {
      const int zeros = std::countl_zero(edges);
      *out++ = base + zeros;
      edges ^= (std::uint64_t{1} << 63) >> zeros;
    }
  }
  const int count = static_cast<int>(out - changes);
  for (int i = 0; i < kChangeSentinels; ++i) *out++ = width;
  return count;
}

}  // namespace faxcodec
