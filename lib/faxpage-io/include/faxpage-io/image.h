// The images fax pages are made of and written as: greyscale as read from any format, and
// 1-bit as fax pages hold them. Resolutions are in pixels per inch; 0 means not recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxpage::io {

// The largest width or height a fax page can record (16-bit fields); readers refuse more, so
// that a hostile header cannot make them allocate gigabytes.
inline constexpr int kMaxImageSide = 65535;

struct Resolution {
  int x = 0;
  int y = 0;
  bool known() const { return x > 0 && y > 0; }
  bool operator==(const Resolution&) const = default;
};

// 8-bit greyscale, 0 black to 255 white, rows packed without padding.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  Resolution resolution;
  // True when the source held only black and white, so that no threshold is involved.
  bool bilevelSource = false;

  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }
};

// 1 bit per pixel, most significant bit first, 1 = black; stride bytes per row.
struct BitView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  Resolution resolution;
  const std::uint8_t* Row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
  bool Pixel(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

// An owned 1-bit image with rows of (width + 7) / 8 bytes.
struct BitImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> rows;
  Resolution resolution;

  // An all-white image; stride is width rounded up to whole bytes unless given (larger).
  static BitImage White(int width, int height, int stride = 0) {
    BitImage image;
    image.width = width;
    image.height = height;
    image.stride = stride != 0 ? stride : (width + 7) / 8;
    image.rows.assign(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(height), 0);
    return image;
  }
  std::uint8_t* Row(int y) { return rows.data() + static_cast<std::size_t>(y) * stride; }
  BitView View() const { return {rows.data(), width, height, stride, resolution}; }
};

}  // namespace faxpage::io
