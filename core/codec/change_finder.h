// Finds the changing elements of a packed 1-bit row: the positions of the pixels whose colour
// differs from the pixel before them (the pixel before the first is white). The row is read as
// big-endian 64-bit words and each word XORed with itself shifted right by one bit (the last
// pixel of the previous word shifted in), so that every set bit of the result marks a change;
// words of one colour cost a load and a compare.
#pragma once

#include <cstdint>

namespace faxcodec {

// Entries a change list needs for a row `width` pixels wide: every pixel may change, the list
// ends with kChangeListSentinels copies of `width`, and the encoder keeps one slot in front of
// it (see PageEncoder).
inline constexpr int kChangeListSentinels = 16;
constexpr int ChangeListEntries(int width) {
  return 1 + width + kChangeListSentinels;
}

// Writes the changes of the first `width` pixels of row (width a multiple of 8) in increasing
// order into changes, followed by kChangeListSentinels entries equal to width, and returns the
// number of real changes. Even entries are changes to black, odd ones back to white.
int FindChanges(const std::uint8_t* row, int width, std::int32_t* changes);

}  // namespace faxcodec
