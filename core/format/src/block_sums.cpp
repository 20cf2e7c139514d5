#include "block_sums.h"

#include <atomic>
#include <bit>
#include <cstring>

#if FAXPAGE_X86_BIT_COUNT
#include <immintrin.h>
#endif

namespace thumbnail_sums {
namespace {

// The 16-bit lane of word that holds the two bytes of column k of the four it was loaded from.
constexpr unsigned LaneShift(int k) {
  return std::endian::native == std::endian::little ? 16u * static_cast<unsigned>(k)
                                                    : 16u * static_cast<unsigned>(3 - k);
}

// The 1 bits of each of the four columns of word (eight bytes of a row), added to sums.
template <bool kBitCount>
inline void AddWord(std::uint64_t word, std::int32_t* sums) {
  constexpr std::uint64_t kLane = 0xFFFF;
  if constexpr (kBitCount) {
    sums[0] += __builtin_popcountll(word & (kLane << LaneShift(0)));
    sums[1] += __builtin_popcountll(word & (kLane << LaneShift(1)));
    sums[2] += __builtin_popcountll(word & (kLane << LaneShift(2)));
    sums[3] += __builtin_popcountll(word & (kLane << LaneShift(3)));
  } else {
    // All four 16-bit lanes counted at once.
    word = word - ((word >> 1) & 0x5555555555555555u);
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    word = (word + (word >> 8)) & 0x001F001F001F001Fu;
    sums[0] += static_cast<std::int32_t>((word >> LaneShift(0)) & kLane);
    sums[1] += static_cast<std::int32_t>((word >> LaneShift(1)) & kLane);
    sums[2] += static_cast<std::int32_t>((word >> LaneShift(2)) & kLane);
    sums[3] += static_cast<std::int32_t>((word >> LaneShift(3)) & kLane);
  }
}

// Adds the 1 bits of every column's two bytes to sums, sixteen columns (32 bytes) at a time,
// stepped over where they are white (margins, the gaps between lines) and else counted without a
// branch on each word's content, which on a page of text is too changeable to be guessed.
template <bool kBitCount>
inline void AddBlockSumsIn(const std::uint8_t* row, std::int32_t width, std::int32_t* sums) {
  constexpr std::int32_t kColumns = 16;
  std::int32_t i = 0;
  for (; i + kColumns <= width; i += kColumns) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, row + 2 * i, 8);
    std::memcpy(&b, row + 2 * i + 8, 8);
    std::memcpy(&c, row + 2 * i + 16, 8);
    std::memcpy(&d, row + 2 * i + 24, 8);
    if ((a | b | c | d) == 0) continue;
    AddWord<kBitCount>(a, sums + i);
    AddWord<kBitCount>(b, sums + i + 4);
    AddWord<kBitCount>(c, sums + i + 8);
    AddWord<kBitCount>(d, sums + i + 12);
  }
  for (; i + 4 <= width; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, row + 2 * i, sizeof word);
    if (word != 0) AddWord<kBitCount>(word, sums + i);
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

#if FAXPAGE_X86_BIT_COUNT
[[gnu::target("avx2,popcnt")]] void AddBlockSumsWithVectors(const std::uint8_t* row,
                                                            std::int32_t width,
                                                            std::int32_t* sums) {
  // The 1 bits of each 4-bit value, looked up for the low and the high half of every byte.
  const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                              1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
  const __m256i ones = _mm256_set1_epi8(1);
  std::int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * i));
    if (_mm256_testz_si256(bytes, bytes) != 0) continue;
    const __m256i low = _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(bytes, lowNibbles));
    const __m256i high =
        _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibbles));
    // Bytes 2k and 2k + 1, column i + k, added into 16-bit lane k.
    const __m256i columns = _mm256_maddubs_epi16(_mm256_add_epi8(low, high), ones);
    auto* out = reinterpret_cast<__m256i*>(sums + i);
    _mm256_storeu_si256(out,
                        _mm256_add_epi32(_mm256_loadu_si256(out),
                                         _mm256_cvtepu16_epi32(_mm256_castsi256_si128(columns))));
    _mm256_storeu_si256(
        out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                  _mm256_cvtepu16_epi32(_mm256_extracti128_si256(columns, 1))));
  }
  AddBlockSumsIn<true>(row + 2 * i, width - i, sums + i);
}
#endif

#if FAXPAGE_X86_BIT_COUNT
namespace {

// Adds the 1 bits of the eight columns of sixteen bytes to sums, counted in 128-bit vectors.
[[gnu::target("sse2")]] inline void AddEightColumns(__m128i bytes, std::int32_t* sums) {
  const __m128i m1 = _mm_set1_epi8(0x55);
  const __m128i m2 = _mm_set1_epi8(0x33);
  const __m128i m4 = _mm_set1_epi8(0x0F);
  bytes = _mm_sub_epi8(bytes, _mm_and_si128(_mm_srli_epi16(bytes, 1), m1));
  bytes = _mm_add_epi8(_mm_and_si128(bytes, m2), _mm_and_si128(_mm_srli_epi16(bytes, 2), m2));
  bytes = _mm_and_si128(_mm_add_epi8(bytes, _mm_srli_epi16(bytes, 4)), m4);
  // Bytes 2k and 2k + 1, column k, added into 16-bit lane k.
  const __m128i columns =
      _mm_and_si128(_mm_add_epi16(bytes, _mm_srli_epi16(bytes, 8)), _mm_set1_epi16(0x1F));
  const __m128i zero = _mm_setzero_si128();
  auto* out = reinterpret_cast<__m128i*>(sums);
  _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi16(columns, zero)));
  _mm_storeu_si128(out + 1,
                   _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(columns, zero)));
}

}  // namespace

[[gnu::target("sse2")]] void AddBlockSumsInSse2(const std::uint8_t* row, std::int32_t width,
                                                std::int32_t* sums) {
  std::int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i + 16));
    const __m128i either = _mm_or_si128(first, second);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128())) == 0xFFFF) continue;
    AddEightColumns(first, sums + i);
    AddEightColumns(second, sums + i + 8);
  }
  AddBlockSumsIn<false>(row + 2 * i, width - i, sums + i);
}
#endif

BlockSums ChosenBlockSums() {
#if FAXPAGE_X86_BIT_COUNT
  static const BlockSums chosen = __builtin_cpu_supports("avx2")     ? AddBlockSumsWithVectors
                                  : __builtin_cpu_supports("sse2")   ? AddBlockSumsInSse2
                                  : __builtin_cpu_supports("popcnt") ? AddBlockSumsWithBitCount
                                                                     : AddBlockSumsInLanes;
  return chosen;
#endif
  return AddBlockSumsInLanes;
}

}  // namespace thumbnail_sums
