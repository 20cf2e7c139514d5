// The record that carries a page's thumbnail from fltSave through the codec to the row routine,
// and the routine itself. Eight 32-bit fields on the 32-bit host, in this order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"

struct ThumbnailState {
  std::int32_t* blockSums;   // W marked-pixel sums, one per thumbnail column, 0 at band start
  std::int32_t* errorRow;    // W + 2 diffusion terms carried to the next band, 0 at page start
  std::uint8_t* thumbnail;   // H rows of rowBytes bytes; 1 bits unmarked, 0 bits marked
  std::int32_t rowBytes;     // (W + 7) / 8
  std::int32_t thumbWidth;   // W: thumbnail columns, one per 16 image pixels
  std::int32_t thumbHeight;  // H: thumbnail rows the array holds
  std::int32_t rowsDone;     // thumbnail rows completed
  std::int32_t bandRows;     // image rows summed into the current band
};

#if HOST_RECORDS_32BIT
static_assert(sizeof(ThumbnailState) == 32);
static_assert(offsetof(ThumbnailState, thumbnail) == 8);
static_assert(offsetof(ThumbnailState, bandRows) == 28);
#endif

// The codec's row callback while fltSave encodes a page: state is the page's ThumbnailState.
// Adds one image row (at least 2 * W bytes of packed pixels) to the current band and, after
// every 16th row, turns the band into the next thumbnail row by error diffusion. Allocates
// nothing. Returns 1.
extern "C" std::int32_t HOST_CALL ReduceThumbnailRow(const void* context, const std::uint8_t* row,
                                                     void* state);
