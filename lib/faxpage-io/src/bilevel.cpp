/*
 * Turns grey rows into packed 1-bit rows, by a fixed threshold or by error diffusion. Diffusion
 * carries errors from one call to the next, so rows must come in order.
 */
#include "faxpage-io/bilevel.h"

#include <algorithm>

namespace faxpage::io {
namespace {

void SetBlack(std::uint8_t* bits, int x) {
  // Bits are only ever set, so the row must arrive cleared.
  bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

}  // namespace

RowBinarizer::RowBinarizer(int width, Binarize method) : width_(width), method_(method) {
  if (method == Binarize::kDiffuse) {
    current_.assign(static_cast<std::size_t>(width) + 2, 0);
    next_.assign(static_cast<std::size_t>(width) + 2, 0);
  }
}

void RowBinarizer::Row(const std::uint8_t* grey, std::uint8_t* bits) {
  if (method_ == Binarize::kThreshold) {
    for (int x = 0; x < width_; ++x) {
      if (grey[x] < 128) SetBlack(bits, x);
    }
    return;
  }
  std::fill(next_.begin(), next_.end(), 0);
  for (int x = 0; x < width_; ++x) {
    // Sums are in sixteenths; pixel x uses cell x + 1, which gives pixel 0 a left neighbour to
    // write to.
    const int value = grey[x] * 16 + current_[x + 1];
    const bool black = value < 128 * 16;
    if (black) SetBlack(bits, x);
    // Grey 100 with nothing carried turns black and leaves 100, passed on as 700, 300, 500 and 100
    // sixteenths.
    const int error = (value - (black ? 0 : 255 * 16)) / 16;
    current_[x + 2] += error * 7;
    next_[x] += error * 3;
    next_[x + 1] += error * 5;
    next_[x + 2] += error;
  }
  std::swap(current_, next_);
}

BitImage ToBilevel(const GrayImage& gray, Binarize method) {
  BitImage out = BitImage::White(gray.width, gray.height);
  out.resolution = gray.resolution;
  RowBinarizer binarizer(gray.width, gray.bilevelSource ? Binarize::kThreshold : method);
  for (int y = 0; y < gray.height; ++y) binarizer.Row(gray.Row(y), out.Row(y));
  return out;
}

}  // namespace faxpage::io
