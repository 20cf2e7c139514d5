// A decoded row as its changing elements: the positions at which the colour changes, left to
// right, starting from white. The first element is where the first black run starts, the
// second where it ends, and so on. Both the one-dimensional and the two-dimensional codes
// produce rows in this form, the two-dimensional codes read the previous row in it, and the
// pixels are filled from it.
//
// Layout of the storage (capacity ChangeCapacity(width) slots):
//   slot 0            always 0: lets the walk towards b1 step back once from the first element
//   slots 1 .. n      the elements, strictly increasing, each in [0, width)
//   slots n+1 .. n+10 width: "no further change", so b1 and b2 always exist, and so do the
//                     elements past them that the walk looks at ahead of time (b1 stands at
//                     n+2 at most, and a run of V0 codes reads eight elements from it)
// Elements are strictly increasing and below width, so n never exceeds width and the storage
// cannot overflow whatever the data say.
#pragma once

#include <cstdint>
#include <utility>

namespace faxcodec {

using ChangePosition = std::uint16_t;  // widths are at most 65,535

inline constexpr int kMaxDecodeWidth = 65535;
inline constexpr int kRowEndSentinels = 10;

// Slots needed for a row of width pixels.
constexpr std::int32_t ChangeCapacity(std::int32_t width) {
  return width + 1 + kRowEndSentinels + 4;
}

// The row being decoded. Append keeps the elements strictly increasing: an element equal to
// the last one cancels it (a zero-length run), and the caller refuses elements that go back.
struct RowChanges {
  ChangePosition* slots = nullptr;  // ChangeCapacity(width) entries
  std::int32_t count = 0;           // elements in slots 1 .. count

  void Reset() { count = 0; }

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
    for (int i = 1; i <= kRowEndSentinels; ++i) {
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

// Storage for two rows of ChangeCapacity(width) slots each. Besides the reader's byte buffer
// they are a decoder's only working memory.
struct RowBuffers {
  ChangePosition* first = nullptr;
  ChangePosition* second = nullptr;
};

// The two rows a decoder works on: the row being decoded and the finished one above it, which
// two-dimensional rows are decoded against. A page starts below an imaginary white row.
struct RowPair {
  RowChanges reference;
  RowChanges row;
  // False once the row above was lost to damage: two-dimensional rows cannot be decoded
  // against it, only one-dimensional ones.
  bool referenceUsable = true;

  RowPair(const RowBuffers& buffers, std::int32_t width)
      : reference{buffers.first}, row{buffers.second} {
    reference.MakeWhite(width);
    row.slots[0] = 0;
  }

  // The row just decoded becomes the reference of the next one.
  void Advance() {
    std::swap(reference, row);
    referenceUsable = true;
  }
};

}  // namespace faxcodec
