// Counting the black pixels of a page's rows into the columns of a smaller picture, for the
// contact sheet: a byte whose pixels all fall in one column is counted whole, by the
// processor's population count where it has one (chosen once at run time; the build targets
// processors without it too) or by a table, and eight white bytes are stepped over at once.
// Every way gives the same counts.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FAXPAGE_X86_BIT_COUNT 1
#else
#define FAXPAGE_X86_BIT_COUNT 0
#endif

namespace faxpage::pixel_counts {

// Where the bytes of a page row fall among the picture's columns.
struct RowColumns {
  int width = 0;                  // page pixels
  int bytes = 0;                  // (width + 7) / 8
  std::uint8_t lastMask = 0;      // the bits of the last byte within the width
  const int* columnOf = nullptr;  // the picture column of every page column
  // Where the pixels of each byte (the last: those within the width) fall: the column of its
  // first pixel, and the bits of those in the next column, 0 when all are in one; column -1
  // for a byte spread over three columns or more, counted pixel by pixel.
  struct ByteColumns {
    int column = 0;
    std::uint8_t nextBits = 0;
  };
  std::vector<ByteColumns> byteColumns;
};

// The bytes of rows width pixels wide over columnOf, the picture column of every page column
// (kept, not copied: it must outlive the result).
RowColumns RowColumnsOf(const std::vector<int>& columnOf, int width);

// Adds the black pixels of row (layout.bytes bytes; bits past the width may hold anything) to
// black[column], through a table. black holds one column more than the picture, which gets 0.
void CountRowWithTable(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);

#if FAXPAGE_X86_BIT_COUNT
// The same with the population count instruction: only for a processor that has it.
void CountRowWithBitCount(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);
#endif

using RowCounter = void (*)(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);

// The fastest way this processor has to count a row.
RowCounter ChosenRowCounter();

}  // namespace faxpage::pixel_counts
