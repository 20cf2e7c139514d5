// The 1/16 thumbnail every page carries: its size as the header records it, the record that
// carries a thumbnail under construction, and the reduction that adds one image row to it.
// The module's save hands the reduction to the codec as its row callback; the library calls it
// directly on rows it already holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/call.h"

// The reduced and the stored size of a thumbnail: one bit per 16 x 16 pixels of the recorded
// width and of the height, stored rows cut to an even length of at most 254 bytes, at most 255
// rows stored (both are counted in one byte of the header).
struct ThumbnailSize {
  std::uint32_t width = 0;           // thumbnail pixels across (recorded width / 16)
  std::uint32_t height = 0;          // thumbnail rows reduced (height / 16)
  std::uint32_t rowBytes = 0;        // bytes of a reduced row, (width + 7) / 8
  std::uint32_t storedRowBytes = 0;  // bytes of a stored row
  std::uint32_t storedRows = 0;      // rows stored
  std::uint64_t storedBytes() const { return std::uint64_t{storedRowBytes} * storedRows; }
};

inline constexpr std::uint32_t kMaxThumbRowBytes = 254;
inline constexpr std::uint32_t kMaxThumbRows = 255;

// The thumbnail of a page whose header records recordedWidth and height (negative counts as 0).
inline ThumbnailSize ThumbnailSizeOf(std::int64_t recordedWidth, std::int64_t height) {
  ThumbnailSize size;
  size.width = static_cast<std::uint32_t>(std::max<std::int64_t>(recordedWidth, 0) / 16);
  size.height = static_cast<std::uint32_t>(std::max<std::int64_t>(height, 0) / 16);
  size.rowBytes = (size.width + 7) / 8;
  size.storedRowBytes = std::min(size.rowBytes & ~1u, kMaxThumbRowBytes);
  size.storedRows = std::min(size.height, kMaxThumbRows);
  return size;
}

// A thumbnail under construction. It travels from the save through the codec to the row
// callback as an opaque pointer, so it keeps the layout of the 32-bit host: eight 32-bit
// fields, in this order.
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

// Adds one image row (at least 2 * W bytes of packed pixels, 0 bits white) to the current band
// of state and, after every 16th row, turns the band into the next thumbnail row by error
// diffusion. Pixels are counted as the host's count table counts them (by the processor when the
// table counts 1 bits, as the host interface has it). Allocates nothing.
void AddThumbnailRow(ThumbnailState& state, const std::uint8_t* row);
