/*
 * Draws a synthetic page of text-like marks as a packed one-bit bitmap, repeatable for a given
 * seed and standard library. Lines, words and glyphs are laid out from one random stream, and each
 * glyph is a few strokes set pixel by pixel into the page's rows.
 */
#include "bench_pages.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace faxbench {
namespace {

void SetPixel(Page& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return;
  // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
  page.rows[static_cast<std::size_t>(y) * page.stride + x / 8] |=
      static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void Stroke(Page& page, int x0, int y0, int x1, int y1, int thickness) {
  // The added 1 keeps the divisor above zero, so a zero-length stroke still draws one point.
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  for (int i = 0; i < steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps;
    const int y = y0 + (y1 - y0) * i / steps;
    for (int t = 0; t < thickness; ++t) {
      SetPixel(page, x + t, y);
      SetPixel(page, x, y + t);
    }
  }
}

}  // namespace

Page TextPage(int width, int height, unsigned seed) {
  Page page;
  page.width = width;
  page.height = height;
  page.stride = (width + 7) / 8;
  // Rows must start zeroed because pixels are only ever ORed in.
  page.rows.assign(static_cast<std::size_t>(page.stride) * height, 0);
  std::mt19937 random(seed);
  // Every call advances the shared stream, so adding or reordering one changes all that is drawn
  // after it.
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };

  const int margin = width / 14;
  const int glyphWidth = 18;
  const int glyphHeight = 26;
  const int lineHeight = 40;
  for (int top = height / 20; top + lineHeight < height - height / 20; top += lineHeight) {
    if (pick(0, 9) == 0) continue;  // paragraph break
    int x = margin;
    const int lineEnd = width - margin - pick(0, width / 4);
    while (x + glyphWidth < lineEnd) {
      const int wordLength = pick(2, 9);
      // Testing the line end again cuts a word short at the margin.
      for (int g = 0; g < wordLength && x + glyphWidth < lineEnd; ++g) {
        const int strokes = pick(2, 4);
        for (int s = 0; s < strokes; ++s) {
          const int x0 = x + pick(0, glyphWidth - 4);
          const int y0 = top + pick(0, glyphHeight - 4);
          switch (pick(0, 3)) {
            case 0:
              Stroke(page, x0, top + 2, x0, top + glyphHeight, 3);
              break;
            case 1:
              Stroke(page, x + 1, y0, x + glyphWidth - 3, y0, 3);
              break;
            case 2:
              // Division and remainder go left to right: x0 = 130 gives 18, then 3, pulling the
              // end 3 pixels left.
              Stroke(page, x0, top + 2, x + glyphWidth - x0 / 7 % 5, top + glyphHeight, 3);
              break;
            default:
              Stroke(page, x + 2, top + glyphHeight, x0, top + 4, 3);
              break;
          }
        }
        x += glyphWidth + 3;
      }
      x += glyphWidth;  // word gap
    }
  }
  return page;
}

}  // namespace faxbench
