// What the host program's session works on: host bitmaps with a text-like page drawn into
// them, their comparison pixel by pixel, and fax page files crafted byte by byte.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_bitmap.h"
#include "hostkernel/owned_bitmap.h"

using hostkernel::OwnedBitmap;

// Gives bitmap storage for width x height pixels at the given resolutions and draws a page of
// text-like glyph lines into it, with a frame, one solid black row and a pixel in the last
// column, varied by seed. Returns false when the storage cannot be had.
bool DrawTextPage(HostBitmap& bitmap, int width, int height, int xResolution, int yResolution,
                  std::uint32_t seed);

// The first row in which the pixels of a and b differ, -1 when they are equal, or -2 when
// their geometry differs. Only the width pixels of a row count, not the padding behind them.
int FirstDifferentRow(const HostBitmap& a, const HostBitmap& b);

// The fields of one page header that a crafted file sets; the body is filled with bytes that
// are never a header signature.
struct CraftedPage {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t compression;  // 0 Group 3, else Group 4
  std::uint8_t fineResolution;
  std::uint8_t signature2;  // 0x64 or 0xC8
  std::uint32_t dataSize;
  std::uint32_t extraSize;
  std::uint8_t thumbRowBytes;
  std::uint8_t thumbRows;
};

// A fax page file holding pages, one after the other from offset 0.
std::vector<std::uint8_t> CraftFaxFile(const std::vector<CraftedPage>& pages);
