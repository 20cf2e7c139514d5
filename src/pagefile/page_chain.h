// Following the chain of page headers and patching their page counts. Both routines work on an
// open handle through the host's file services and read or write whole 128-byte headers only.
#pragma once

#include <cstdint>

#include "filter/status.h"
#include "host/host_kernel.h"
#include "pagefile/page_description.h"

// The page number callers pass to mean "the last page". A chain of more pages stops here.
inline constexpr std::int32_t kLastPageNumber = 32767;

// Byte limit with which a save brings every page count of a file up to date.
inline constexpr std::int32_t kPageCountByteLimit = 0x7FFFFFF;

// Walks from the handle's current position to page *pageNumber (1-based; 1 or less means the
// first page, beyond the end the last one) and stores the number of the page reached back into
// *pageNumber. The optional outputs receive the reached page's description, position and size
// and those of the page before it (0 for the first page). Returns 1, or status::kNotFaxFile
// (-9) when the first header is short or lacks the signature; then no output is written.
//
// On return the handle sits just behind the reached page's header, or at the end of the last
// page when the chain ended before the wanted page. Sizes and positions wrap in 32 bits; the
// walk takes at most *pageNumber - 1 steps, whatever the sizes say.
std::int32_t WalkPages(FileHandle handle, PageDescription* description, std::int32_t* pageNumber,
                       std::int32_t* previousPosition, std::int32_t* previousSize,
                       std::int32_t* currentPosition, std::int32_t* currentSize);

// Rewrites pageCount in every header from startPosition on that starts within byteLimit bytes:
// setMode non-zero stores the low 16 bits of value, zero adds value in 16-bit arithmetic.
// Stops at the first short or unsigned header, and also in front of a header whose sizes wrap
// around (a page size below 128 bytes as a signed 32-bit count), leaving it and what follows
// untouched. Always returns 1.
std::int32_t AdjustPageCounts(FileHandle handle, std::int32_t startPosition, std::int32_t byteLimit,
                              std::int32_t setMode, std::int32_t value);
