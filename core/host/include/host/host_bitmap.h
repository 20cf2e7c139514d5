// The host's bitmap record. The module reads only width, height, the value at 0x10 and the two
// resolutions; the rest is how this host stores pixels: 1-bit packed rows, most significant bit
// first, 1 = black, rows rowStride bytes apart from the top row down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"

struct HostBitmap {
  std::int32_t bitsPerPixel;     // 0x00: bits per pixel of the stored rows (1 for fax pages)
  std::int32_t rowStride;        // 0x04: bytes from one row to the next, at least (width + 7) / 8
  std::int32_t width;            // 0x08: pixels per row
  std::int32_t height;           // 0x0C: rows
  std::int32_t codecOptions;     // 0x10: handed to the codec on load; reserved, 0
  std::int32_t damagedRows;      // 0x14: rows the last load could not decode (left white)
  std::int32_t firstDamagedRow;  // 0x18: first such row, -1 when the page decoded cleanly
  std::uint8_t reserved1C[0x44 - 0x1C];
  std::int32_t xResolution;  // 0x44: pixels per inch across
  std::int32_t yResolution;  // 0x48: rows per inch
  std::uint8_t* pixels;      // 0x4C: first byte of the top row, owned by the bitmap services
};

#if HOST_RECORDS_32BIT
static_assert(offsetof(HostBitmap, width) == 0x08);
static_assert(offsetof(HostBitmap, height) == 0x0C);
static_assert(offsetof(HostBitmap, codecOptions) == 0x10);
static_assert(offsetof(HostBitmap, xResolution) == 0x44);
static_assert(offsetof(HostBitmap, yResolution) == 0x48);
static_assert(offsetof(HostBitmap, pixels) == 0x4C);
static_assert(sizeof(HostBitmap) == 0x50);
#endif
