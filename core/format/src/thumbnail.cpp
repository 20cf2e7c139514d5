// The page thumbnail, built while the codec encodes a page: the marked pixels of every 16 x 16
// block are summed row by row, and every 16th row turns the band of sums into one thumbnail row
// by Floyd-Steinberg error diffusion (7/16 right, 3/16 below left, 5/16 below, 1/16 below right).
//
// A block is drawn marked (a 0 bit) once its sum after diffusion reaches 16 of at most 256, and
// then counts as full: the error it passes on is its sum minus 256 (-240 to 0), while an
// unmarked block passes on its whole sum (0 to 15).
//
// errorRow holds the terms for the next band undivided and shifted by one place: column x of the
// next band receives errorRow[x + 1], that is 1 x the error of column x - 1, 5 x that of column x
// and 3 x that of column x + 1 of the band before; it is divided by 16 only together with the
// 7 x error passed along the row. errorRow[0] is written but never read, and errorRow[W + 1] is
// read but never reaches a pixel. Divisions truncate towards zero, as C++'s do.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "format/thumbnail.h"
#include "host/host_kernel.h"

namespace {

constexpr std::int32_t kBandRows = 16;       // image rows per thumbnail row
constexpr std::int32_t kMarkThreshold = 16;  // a diffused sum from here on marks the block
constexpr std::int32_t kFullBlock = 256;     // 16 x 16 pixels

// Turns the completed band in state.blockSums into the thumbnail row out (rowBytes bytes).
void DiffuseBand(ThumbnailState& state, std::uint8_t* out) {
  const std::int32_t width = state.thumbWidth;
  const std::int32_t* sums = state.blockSums;
  std::int32_t* error = state.errorRow;

  std::fill_n(out, (width + 7) / 8, std::uint8_t{0xFF});
  std::int32_t carry = error[1] / 16;
  error[1] = 0;
  for (std::int32_t i = 0; i < width; ++i) {
    std::int32_t v = std::clamp(sums[i] + carry, 0, kFullBlock);
    if (v >= kMarkThreshold) {
      out[i / 8] = static_cast<std::uint8_t>(out[i / 8] & ~(0x80u >> (i % 8)));
      v -= kFullBlock;
    }
    const std::int32_t old = error[i + 2];
    error[i + 2] = v;
    error[i + 1] += 5 * v;
    error[i] += 3 * v;
    carry = (7 * v + old) / 16;
  }
}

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

using BlockSums = void (*)(const std::uint8_t*, std::int32_t, std::int32_t*);

void AddBlockSumsInLanes(const std::uint8_t* row, std::int32_t width, std::int32_t* sums) {
  AddBlockSumsIn<false>(row, width, sums);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// With the population count instruction, for the processors that have it (nearly all in use;
// the build targets those without it too), chosen once at run time.
[[gnu::target("popcnt")]] void AddBlockSumsWithBitCount(const std::uint8_t* row, std::int32_t width,
                                                        std::int32_t* sums) {
  AddBlockSumsIn<true>(row, width, sums);
}
#endif

BlockSums ChosenBlockSums() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  static const bool bitCount = __builtin_cpu_supports("popcnt") != 0;
  if (bitCount) return AddBlockSumsWithBitCount;
#endif
  return AddBlockSumsInLanes;
}

}  // namespace

void AddThumbnailRow(ThumbnailState& state, const std::uint8_t* row) {
  const std::uint8_t* count = hostCountTable();
  if (IsBitCountTable(count)) {
    ChosenBlockSums()(row, state.thumbWidth, state.blockSums);
  } else {
    AddBlockSumsWithTable(count, row, state.thumbWidth, state.blockSums);
  }

  if (++state.bandRows < kBandRows) return;

  // The header records the height in 16 bits, so an image of 65,536 rows or more brings more
  // bands than the thumbnail array has rows: those bands are summed and dropped, never stored.
  if (state.rowsDone < state.thumbHeight) {
    DiffuseBand(state, state.thumbnail + static_cast<std::size_t>(state.rowBytes) *
                                             static_cast<std::size_t>(state.rowsDone));
    ++state.rowsDone;
  }
  state.bandRows = 0;
  std::fill(state.blockSums, state.blockSums + state.thumbWidth, 0);
}
