// A decoded row as its changing elements: the positions at which the colour changes, left to
// right, starting from white. The first element is where the first black run starts, the
// second where it ends, and so on. Both the one-dimensional and the two-dimensional codes
// produce rows in this form, the two-dimensional codes read the previous row in it, and the
// pixels are filled from it.
//
// Layout of the storage (capacity ChangeCapacity(width) slots):
//   slot 0            always 0: lets the walk towards b1 step back once from the first element
//   slots 1 .. n      the elements, strictly increasing, each in [0, width)
//   slots n+1 .. n+3  width: "no further change", so b1 and b2 always exist
// Elements are strictly increasing and below width, so n never exceeds width and the storage
// cannot overflow whatever the data say.
#pragma once

#include <cstdint>

namespace faxcodec {

using ChangePosition = std::uint16_t;  // widths are at most 65,535

inline constexpr int kMaxDecodeWidth = 65535;
inline constexpr int kChangeSentinels = 3;

// Slots needed for a row of width pixels.
constexpr std::int32_t ChangeCapacity(std::int32_t width) {
  return width + 1 + kChangeSentinels + 4;
}

// The row being decoded. Append keeps the elements strictly increasing: an element equal to
// the last one cancels it (a zero-length run), and the caller refuses elements that go back.
struct RowChanges {
  ChangePosition* slots = nullptr;  // ChangeCapacity(width) entries
  std::int32_t count = 0;           // elements in slots 1 .. count

  void Reset() { count = 0; }
  std::int32_t Last() const { return slots[count]; }  // slot 0 (0) when empty

  // Adds a change at position (>= the last element, <= width). Returns false when it cancelled
  // the last element instead, so that callers can bound runs of zero length.
  bool Append(std::int32_t position) {
    if (count > 0 && slots[count] == position) {
      --count;
      return false;
    }
    slots[++count] = static_cast<ChangePosition>(position);
    return true;
  }

  // Ends the row: drops a change at width (the row's end is no change) and writes the
  // sentinels, after which the row can serve as the reference for the next one.
  void Finish(std::int32_t width) {
    if (count > 0 && slots[count] == width) --count;
    for (int i = 1; i <= kChangeSentinels; ++i) {
      slots[count + i] = static_cast<ChangePosition>(width);
    }
  }

  // An all-white row (the reference of a page's first two-dimensional row).
  void MakeWhite(std::int32_t width) {
    slots[0] = 0;
    count = 0;
    Finish(width);
  }
};

}  // namespace faxcodec
