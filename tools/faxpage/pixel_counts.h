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
  // The picture column that holds all eight pixels of each byte (the last: all those within
  // the width), or -1 for a byte split between two columns.
  std::vector<int> byteColumn;
};

// The bytes of rows width pixels wide over columnOf, the picture column of every page column
// (kept, not copied: it must outlive the result).
RowColumns RowColumnsOf(const std::vector<int>& columnOf, int width);

// Adds the black pixels of row (layout.bytes bytes; bits past the width may hold anything) to
// black[column], through a table.
void CountRowWithTable(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);

#if FAXPAGE_X86_BIT_COUNT
// The same with the population count instruction: only for a processor that has it.
void CountRowWithBitCount(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);
#endif

using RowCounter = void (*)(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black);

// The fastest way this processor has to count a row.
RowCounter ChosenRowCounter();

}  // namespace faxpage::pixel_counts
