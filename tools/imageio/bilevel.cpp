/*
 * Turns grey pixels into packed 1-bit rows: ToBilevel starts from an all-white image and one of
 * two methods sets the black bits in it, without ever clearing one.
 */
#include "imageio/bilevel.h"

#include <algorithm>
#include <vector>

namespace imageio {
namespace {

void SetBlack(BitImage& image, int x, int y) {
  image.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void Threshold(const GrayImage& gray, BitImage& out) {
  for (int y = 0; y < gray.height; ++y) {
    const std::uint8_t* row = gray.Row(y);
    for (int x = 0; x < gray.width; ++x) {
      if (row[x] < 128) SetBlack(out, x, y);
    }
  }
}

// Errors are kept in two rows of ints with one column of margin on each side, in 1/16 units.
void Diffuse(const GrayImage& gray, BitImage& out) {
  const std::size_t span = static_cast<std::size_t>(gray.width) + 2;
  std::vector<int> current(span, 0);
  std::vector<int> next(span, 0);
  for (int y = 0; y < gray.height; ++y) {
    const std::uint8_t* row = gray.Row(y);
    // After the swap this row still holds the errors of a finished line, which must not count
    // twice.
    std::fill(next.begin(), next.end(), 0);
    for (int x = 0; x < gray.width; ++x) {
      const int value = row[x] * 16 + current[x + 1];
      const bool black = value < 128 * 16;
      if (black) SetBlack(out, x, y);
      // The error goes back to whole grey levels, and the weights 7, 3, 5 and 1 make it sixteenths
      // again. Grey 100 with nothing carried in gives 1600, below 2048, so it turns black with
      // error 100 and passes 700 to the right.
      const int error = (value - (black ? 0 : 255 * 16)) / 16;
      current[x + 2] += error * 7;
      next[x] += error * 3;
      next[x + 1] += error * 5;
      next[x + 2] += error;
    }
    std::swap(current, next);
  }
}

}  // namespace

BitImage ToBilevel(const GrayImage& gray, Binarize method) {
  BitImage out = BitImage::White(gray.width, gray.height);
  out.resolution = gray.resolution;
  // A source that was already 1-bit is thresholded even when diffusion is asked for, so its two
  // tones stay solid instead of being dithered.
  if (method == Binarize::kDiffuse && !gray.bilevelSource) {
    Diffuse(gray, out);
  } else {
    Threshold(gray, out);
  }
  return out;
}

}  // namespace imageio
