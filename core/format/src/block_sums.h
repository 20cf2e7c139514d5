// The block sums of the page thumbnail: the marked pixels of each thumbnail column's two bytes
// of an image row, added to the column's sum. A host's count table says how many pixels of a
// byte are marked; the host interface has it count the 1 bits, and then they are counted four
// columns at a time, sixteen at a time in vectors where the processor has them, else by its
// population count where it has one (chosen once at run time), or in the four 16-bit lanes of a
// 64-bit word at once. Every way gives the same sums.
#pragma once

#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FAXPAGE_X86_BIT_COUNT 1
#else
#define FAXPAGE_X86_BIT_COUNT 0
#endif

namespace thumbnail_sums {

// Adds row's columns (width of them, two bytes each) to sums through count, a host's table.
void AddBlockSumsWithTable(const std::uint8_t* count, const std::uint8_t* row, std::int32_t width,
                           std::int32_t* sums);

// True when count counts the 1 bits of every byte; checked once for each table.
bool IsBitCountTable(const std::uint8_t* count);

// Adds the 1 bits of row's columns to sums, counted in 16-bit lanes.
void AddBlockSumsInLanes(const std::uint8_t* row, std::int32_t width, std::int32_t* sums);

#if FAXPAGE_X86_BIT_COUNT
// The same with the population count instruction: only for a processor that has it.
void AddBlockSumsWithBitCount(const std::uint8_t* row, std::int32_t width, std::int32_t* sums);
// The same sixteen columns at a time in 256-bit vectors (AVX2): only for a processor that has
// them, and the population count.
void AddBlockSumsWithVectors(const std::uint8_t* row, std::int32_t width, std::int32_t* sums);
// Counted in lanes of 128-bit vectors (SSE2, which every 64-bit x86 processor has, with or
// without the population count): only for a processor that has them.
void AddBlockSumsInSse2(const std::uint8_t* row, std::int32_t width, std::int32_t* sums);
#endif

using BlockSums = void (*)(const std::uint8_t* row, std::int32_t width, std::int32_t* sums);

// The fastest way this processor has to count the 1 bits of a row's columns.
BlockSums ChosenBlockSums();

}  // namespace thumbnail_sums
