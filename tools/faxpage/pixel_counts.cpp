#include "pixel_counts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace faxpage::pixel_counts {
namespace {

// The marked pixels of every byte value, for processors without a population count.
constexpr std::array<std::uint8_t, 256> kBitsOfByte = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    table[value] = static_cast<std::uint8_t>(std::popcount(value));
  }
  return table;
}();

template <bool kBitCount>
inline int BitsOf(std::uint8_t value) {
  if constexpr (kBitCount) {
    return __builtin_popcount(value);
  } else {
    return kBitsOfByte[value];
  }
}

// Adds the black pixels of row to black[column]. Eight white bytes are stepped over at once, as
// fax pages are mostly white; a byte within one or two columns is counted whole for each, with
// the processor's population count or the table; a byte spread wider, pixel by pixel.
template <bool kBitCount>
inline void CountRowIn(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black) {
  const auto add = [&](int b, std::uint8_t value) {
    const RowColumns::ByteColumns where = layout.byteColumns[b];
    if (where.column >= 0) {
      black[where.column] += BitsOf<kBitCount>(value & static_cast<std::uint8_t>(~where.nextBits));
      black[where.column + 1] += BitsOf<kBitCount>(value & where.nextBits);
      return;
    }
    const int first = 8 * b;
    const int last = std::min(first + 7, layout.width - 1);
    for (int x = first; x <= last; ++x) black[layout.columnOf[x]] += (value >> (7 - x % 8)) & 1;
  };
  // The last byte is masked: bits past the width may hold anything.
  const int whole = layout.bytes - 1;
  int b = 0;
  for (; b + 8 <= whole; b += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + b, sizeof word);
    if (word == 0) continue;
    for (int k = b; k < b + 8; ++k) {
      if (row[k] != 0) add(k, row[k]);
    }
  }
  for (; b < whole; ++b) {
    if (row[b] != 0) add(b, row[b]);
  }
  const auto last = static_cast<std::uint8_t>(row[whole] & layout.lastMask);
  if (last != 0) add(whole, last);
}

}  // namespace

RowColumns RowColumnsOf(const std::vector<int>& columnOf, int width) {
  RowColumns layout;
  layout.width = width;
  layout.bytes = (width + 7) / 8;
  layout.lastMask = static_cast<std::uint8_t>(width % 8 == 0 ? 0xFF : 0xFF << (8 - width % 8));
  layout.columnOf = columnOf.data();
  layout.byteColumns.resize(static_cast<std::size_t>(layout.bytes));
  for (int b = 0; b < layout.bytes; ++b) {
    const int first = 8 * b;
    const int last = std::min(first + 7, width - 1);
    RowColumns::ByteColumns& where = layout.byteColumns[b];
    where.column = columnOf[first];
    if (columnOf[last] > where.column + 1) {
      where.column = -1;
      continue;
    }
    for (int x = first; x <= last; ++x) {
      if (columnOf[x] != where.column)
        where.nextBits |= static_cast<std::uint8_t>(0x80 >> (x - first));
    }
  }
  return layout;
}

void CountRowWithTable(const RowColumns& layout, const std::uint8_t* row, std::int64_t* black) {
  CountRowIn<false>(layout, row, black);
}

#if FAXPAGE_X86_BIT_COUNT
[[gnu::target("popcnt")]] void CountRowWithBitCount(const RowColumns& layout,
                                                    const std::uint8_t* row, std::int64_t* black) {
  CountRowIn<true>(layout, row, black);
}
#endif

RowCounter ChosenRowCounter() {
#if FAXPAGE_X86_BIT_COUNT
  static const bool bitCount = __builtin_cpu_supports("popcnt") != 0;
  if (bitCount) return CountRowWithBitCount;
#endif
  return CountRowWithTable;
}

}  // namespace faxpage::pixel_counts
