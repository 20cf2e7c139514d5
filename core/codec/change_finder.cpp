#include "change_finder.h"

#include <bit>

#include "byte_order.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace faxcodec {
namespace {

// Set bits of a word, by halves, quarters and bytes, for processors without a population count
// instruction (it is not part of the baseline instruction sets this library is built for, and a
// library call per word costs more).
constexpr int CountBitsPortably(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Stores the positions of the set bits of edges (bit 63 is pixel base) in increasing order at
// out and returns the end of what it stored. The bits are taken lowest first, which clears each
// with a subtraction and an AND instead of waiting for the count of leading zeros, and stored
// from the back of their slots forward, so that they still come out in increasing order.
[[gnu::always_inline]] inline std::int32_t* TakeEdgesPortably(std::uint64_t edges, int base,
                                                              std::int32_t* out) {
  if (edges == 0) return out;
  std::int32_t* const end = out + CountBitsPortably(edges);
  std::int32_t* slot = end;
  const int last = base + 63;
  do {
    *--slot = last - std::countr_zero(edges);
    edges &= edges - 1;
  } while (edges != 0);
  return end;
}

// The same for processors with population count and leading-zero count instructions. A word
// of text holds a varying number of changes: a loop over them would end on a branch as hard to
// predict as the page. Words of few changes (a stroke or two) take kFewChanges, words of many
// (a line of letters) kManyChanges, highest first whatever their number; what is stored past
// the real ones lies in the list's spare room and is overwritten later. Only a word with more
// loops.
constexpr int kFewChanges = 4;
constexpr int kManyChanges = 16;
static_assert(kChangeListSentinels >= kManyChanges - 1,
              "positions stored past the last change must stay within the list");

template <int kCount>
[[gnu::always_inline]] inline std::uint64_t TakeHighest(std::uint64_t edges, int base,
                                                        std::int32_t* out) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (int i = 0; i < kCount; ++i) {
    const int zeros = std::countl_zero(edges);
    out[i] = base + zeros;
    edges ^= kTop >> (zeros & 63);
  }
  return edges;
}

[[gnu::always_inline]] inline std::int32_t* TakeEdgesCounted(std::uint64_t edges, int base,
                                                             std::int32_t* out) {
  if (edges == 0) return out;
  const int count = std::popcount(edges);
  edges = TakeHighest<kFewChanges>(edges, base, out);
  if (count > kFewChanges) {
    edges = TakeHighest<kManyChanges - kFewChanges>(edges, base, out + kFewChanges);
    for (int i = kManyChanges; i < count; ++i) {
      const int zeros = std::countl_zero(edges);
      out[i] = base + zeros;
      edges ^= std::uint64_t{1} << 63 >> zeros;
    }
  }
  return out + count;
}

// The row is read as big-endian 64-bit words and each word XORed with itself shifted right by
// one bit (the last pixel of the previous word shifted in), so that every set bit of the result
// marks a change; words of one colour cost a load and a compare.
template <bool kBitCounts>
[[gnu::always_inline]] inline int FindChangesIn(const std::uint8_t* row, int width,
                                                std::int32_t* changes) {
  std::int32_t* out = changes;
  const int bytes = width / 8;
  std::uint64_t carry = 0;  // the last pixel of the previous word, in the top bit
  int byte = 0;
  for (; byte + 8 <= bytes; byte += 8) {
    const std::uint64_t word = LoadBigEndian64(row + byte);
    const std::uint64_t edges = word ^ ((word >> 1) | carry);
    carry = word << 63;
    out = kBitCounts ? TakeEdgesCounted(edges, byte * 8, out)
                     : TakeEdgesPortably(edges, byte * 8, out);
  }
  if (byte < bytes) {
    // The last few bytes, read into the top of a word; the zero bytes below them are not
    // pixels, so any change found there is cut off.
    std::uint64_t word = 0;
    for (int i = byte; i < bytes; ++i) word |= std::uint64_t{row[i]} << (56 - 8 * (i - byte));
    const int bits = (bytes - byte) * 8;
    const std::uint64_t edges = (word ^ ((word >> 1) | carry)) & (~std::uint64_t{0} << (64 - bits));
    out = kBitCounts ? TakeEdgesCounted(edges, byte * 8, out)
                     : TakeEdgesPortably(edges, byte * 8, out);
  }
  const int count = static_cast<int>(out - changes);
  for (int i = 0; i < kChangeListSentinels; ++i) *out++ = width;
  return count;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same with the population count and leading-zero count instructions, for the processors
// that have them (nearly all in use), chosen once at run time.
[[gnu::target("popcnt,lzcnt")]] int FindChangesWithBitCounts(const std::uint8_t* row, int width,
                                                             std::int32_t* changes) {
  return FindChangesIn<true>(row, width, changes);
}

// Asked of the processor itself: the compilers' feature queries do not all know lzcnt.
bool HasBitCounts() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_POPCNT) == 0) return false;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}
#endif

}  // namespace

int FindChanges(const std::uint8_t* row, int width, std::int32_t* changes) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  static const bool bitCounts = HasBitCounts();
  if (bitCounts) return FindChangesWithBitCounts(row, width, changes);
#endif
  return FindChangesIn<false>(row, width, changes);
}

}  // namespace faxcodec
