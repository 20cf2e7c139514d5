/*
 * Makes the test material for a host session and checks what comes back from it. One part draws a
 * repeatable 1-bit page from a seed, another compares two such bitmaps row by row, and a third
 * lays out page headers and filler bodies in a byte vector. The parts share no state; each works
 * only on its arguments.
 */
#include "session_pages.h"

#include <cstring>

#include "host/bitmap_services.h"
#include "host/little_endian.h"

namespace {

void SetPixel(HostBitmap& bitmap, int x, int y) {
  // The leftmost pixel is the high bit of its byte: x = 10 sets 0x20 in byte 1. Nothing is
  // range-checked, so callers must keep x and y inside the bitmap.
  bitmap.pixels[static_cast<std::size_t>(y) * bitmap.rowStride + x / 8] |=
      static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// A small mixing function, so that every glyph cell gets its own shape.
std::uint32_t Mix(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

}  // namespace

bool DrawTextPage(HostBitmap& bitmap, int width, int height, int xResolution, int yResolution,
                  std::uint32_t seed) {
  if (hostBitmapAllocate(&bitmap, width, height) != 1) return false;
  bitmap.xResolution = xResolution;
  bitmap.yResolution = yResolution;

  // Lines of text 32 rows apart; a glyph is a 3 x 4 grid of 4-pixel blocks in a 16 x 24 cell.
  for (int y = 0; y < height; ++y) {
    const int line = y / 32;
    const int inLine = y % 32 - 4;
    if (inLine < 0 || inLine >= 16) continue;
    for (int x = 8; x < width - 8; ++x) {
      const int cell = x / 16;
      const int inCell = x % 16;
      if (inCell >= 12) continue;
      // The factor 4099 keeps cells of different lines from sharing a number while a line has
      // fewer than 4099 cells.
      const std::uint32_t shape = Mix(seed ^ static_cast<std::uint32_t>(line * 4099 + cell));
      if ((shape & 0xF) == 0) continue;  // a space between words
      // Gives 0 to 11: inLine 9 and inCell 5 give 7, tested as shape bit 11. The low four bits
      // already decided the space.
      const int bit = (inLine / 4) * 3 + inCell / 4;
      if ((shape >> (4 + bit)) & 1) SetPixel(bitmap, x, y);
    }
  }
  // A frame around the page, a solid row and a lone pixel in the last column: the runs that
  // reach the edges of a row.
  for (int x = 0; x < width; ++x) {
    SetPixel(bitmap, x, 0);
    SetPixel(bitmap, x, height - 1);
    SetPixel(bitmap, x, height / 2);
  }
  for (int y = 0; y < height; ++y) {
    SetPixel(bitmap, 0, y);
    SetPixel(bitmap, width - 1, y);
  }
  SetPixel(bitmap, width - 1, height / 3);
  return true;
}

int FirstDifferentRow(const HostBitmap& a, const HostBitmap& b) {
  // Missing pixels also count as differing geometry.
  if (a.width != b.width || a.height != b.height || a.pixels == nullptr || b.pixels == nullptr) {
    return -2;
  }
  const int wholeBytes = a.width / 8;
  const int lastBits = a.width % 8;
  // Keeps the leftmost lastBits bits: 3 gives 0xE0.
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - lastBits));
  for (int y = 0; y < a.height; ++y) {
    const std::uint8_t* rowA = a.pixels + static_cast<std::size_t>(y) * a.rowStride;
    const std::uint8_t* rowB = b.pixels + static_cast<std::size_t>(y) * b.rowStride;
    if (std::memcmp(rowA, rowB, static_cast<std::size_t>(wholeBytes)) != 0) return y;
    // With no partial byte, rowA[wholeBytes] would lie beyond the row's pixels, so lastBits is
    // tested first.
    if (lastBits != 0 && ((rowA[wholeBytes] ^ rowB[wholeBytes]) & lastMask) != 0) return y;
  }
  return -1;
}

std::vector<std::uint8_t> CraftFaxFile(const std::vector<CraftedPage>& pages) {
  std::vector<std::uint8_t> file;
  for (const CraftedPage& page : pages) {
    const auto position = static_cast<std::uint32_t>(file.size());
    const std::uint32_t thumbBytes = std::uint32_t{page.thumbRowBytes} * page.thumbRows;
    const std::uint32_t body = page.dataSize + thumbBytes + page.extraSize;
    file.resize(file.size() + 128 + body, 0x55);
    // Taken after the resize, which may move the storage.
    std::uint8_t* header = file.data() + position;
    std::memset(header, 0, 128);
    header[0] = 0x0B;
    header[1] = 0x23;
    header[2] = page.signature2;
    StoreLe16(header + 3, page.width);
    StoreLe16(header + 5, page.height);
    header[7] = page.compression;
    StoreLe32(header + 89, position + 128);
    // Offsets count from the start of the file, not of the page.
    StoreLe32(header + 97, position + 128 + page.dataSize);
    StoreLe16(header + 101, static_cast<std::uint32_t>(pages.size()));
    StoreLe32(header + 105, page.extraSize);
    header[113] = page.thumbRowBytes;
    header[114] = page.thumbRows;
    header[115] = page.fineResolution;
    StoreLe32(header + 116, page.dataSize);
    header[122] = 1;
  }
  return file;
}
