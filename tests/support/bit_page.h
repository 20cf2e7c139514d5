// A 1-bit image as packed rows, most significant bit first, 1 = black: the common currency of
// the codec tests and the libtiff peer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxtest {

struct BitPage {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row: (width + 7) / 8
  std::vector<std::uint8_t> rows;

  static BitPage White(int width, int height) {
    BitPage page;
    page.width = width;
    page.height = height;
    page.stride = (width + 7) / 8;
    page.rows.assign(static_cast<std::size_t>(page.stride) * height, 0);
    return page;
  }
  bool Pixel(int x, int y) const {
    return (rows[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
  }
  void Set(int x, int y, bool black = true) {
    std::uint8_t& byte = rows[static_cast<std::size_t>(y) * stride + x / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = black ? byte | bit : byte & ~bit;
  }
  // Clears the bits past the last pixel of every row, so that pages compare by their pixels.
  void ClearPadding() {
    if (width % 8 == 0) return;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    for (int y = 0; y < height; ++y)
      rows[static_cast<std::size_t>(y) * stride + stride - 1] &= mask;
  }
  // The page cut to its first width pixels of its first height rows (neither larger than the
  // page's own), the padding of every row cleared.
  BitPage Cropped(int width, int height) const {
    BitPage out = White(width, height);
    for (int y = 0; y < height; ++y) {
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y) * stride, out.stride,
                  out.rows.begin() + static_cast<std::ptrdiff_t>(y) * out.stride);
    }
    out.ClearPadding();
    return out;
  }
  bool operator==(const BitPage&) const = default;
};

}  // namespace faxtest
