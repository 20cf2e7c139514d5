// Realistic pages for benchmarks and interop tests: packed 1-bit rows (MSB first, 1 = black).
#pragma once

#include <cstdint>
#include <vector>

namespace faxbench {

struct Page {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, (width + 7) / 8
  std::vector<std::uint8_t> rows;
};

// A dense page of text-like strokes: lines of glyph-sized boxes of vertical, horizontal and
// diagonal strokes with word gaps and margins, as a scanned letter at 204 x 196 dpi looks to a
// CCITT coder. Deterministic for a given seed.
Page TextPage(int width = 1728, int height = 2292, unsigned seed = 1);

}  // namespace faxbench
