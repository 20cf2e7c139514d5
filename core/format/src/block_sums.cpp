#include "block_sums.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace thumbnail_sums {
namespace {

// The 16-bit lane of word that holds the two bytes of column k of the four it was loaded from.
constexpr unsigned LaneShift(int k) {
  return std::endian::native == std::endian::little ? 16u * static_cast<unsigned>(k)
                                                    : 16u * static_cast<unsigned>(3 - k);
}

// Adds the 1 bits of every column's two bytes to sums, four columns (eight bytes) at a time:
// with the processor's population count of each column's 16 bits, or else counted in all four
// 16-bit lanes of the word at once.
template <bool kBitCount>
inline void AddBlockSumsIn(const std::uint8_t* row, std::int32_t width, std::int32_t* sums) {
  std::int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, row + 2 * i, sizeof word);
    if (word == 0) continue;
    if constexpr (!kBitCount) {
      word = word - ((word >> 1) & 0x5555555555555555u);
      word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
      word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
      word = (word + (word >> 8)) & 0x001F001F001F001Fu;
    }
    for (int k = 0; k < 4; ++k) {
      const auto lane = static_cast<std::uint32_t>((word >> LaneShift(k)) & 0xFFFFu);
      if constexpr (kBitCount) {
        sums[i + k] += __builtin_popcount(lane);
      } else {
        sums[i + k] += static_cast<std::int32_t>(lane);
      }
    }
  }
  for (; i < width; ++i) {
    sums[i] += std::popcount(static_cast<unsigned>(row[2 * i] << 8 | row[2 * i + 1]));
  }
}

}  // namespace

// Adds the marked pixels of the two bytes of every column of row to sums, through count, a
// host's table. Fax pages are mostly white: where the table counts nothing for a white byte,
// eight white bytes (four columns) add nothing and are stepped over whole.
void AddBlockSumsWithTable(const std::uint8_t* count, const std::uint8_t* row, std::int32_t width,
                           std::int32_t* sums) {
  const bool whiteCountsNothing = count[0] == 0;
  std::int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    std::uint64_t bytes;
    std::memcpy(&bytes, row + 2 * i, sizeof bytes);
    if (bytes == 0 && whiteCountsNothing) continue;
    for (std::int32_t j = i; j < i + 4; ++j) sums[j] += count[row[2 * j]] + count[row[2 * j + 1]];
  }
  for (; i < width; ++i) sums[i] += count[row[2 * i]] + count[row[2 * i + 1]];
}

// True when count counts the 1 bits of every byte, as the host interface says its table does:
// then the bits are counted without it, four columns at a time. Checked once for each table a
// host hands out (a host hands out one).
bool IsBitCountTable(const std::uint8_t* count) {
  static std::atomic<const std::uint8_t*> known{nullptr};
  if (count == known.load(std::memory_order_relaxed)) return true;
  for (unsigned value = 0; value < 256; ++value) {
    if (count[value] != std::popcount(value)) return false;
  }
  known.store(count, std::memory_order_relaxed);
  return true;
}

void AddBlockSumsInLanes(const std::uint8_t* row, std::int32_t width, std::int32_t* sums) {
  AddBlockSumsIn<false>(row, width, sums);
}

#if FAXPAGE_X86_BIT_COUNT
[[gnu::target("popcnt")]] void AddBlockSumsWithBitCount(const std::uint8_t* row, std::int32_t width,
                                                        std::int32_t* sums) {
  AddBlockSumsIn<true>(row, width, sums);
}
#endif

BlockSums ChosenBlockSums() {
#if FAXPAGE_X86_BIT_COUNT
  static const bool bitCount = __builtin_cpu_supports("popcnt") != 0;
  if (bitCount) return AddBlockSumsWithBitCount;
#endif
  return AddBlockSumsInLanes;
}

}  // namespace thumbnail_sums
