// Turning greyscale into black and white, a row at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "faxpage-io/image.h"

namespace faxpage::io {

enum class Binarize {
  kThreshold,  // black below 50 % grey
  kDiffuse,    // Floyd-Steinberg error diffusion, for photographs and shaded areas
};

// Makes the rows of one grey image black and white, top to bottom. Error diffusion carries
// what each row leaves over into the next, so the rows must come in order.
class RowBinarizer {
 public:
  RowBinarizer(int width, Binarize method);

  // Sets the black pixels of grey (width bytes) in bits ((width + 7) / 8 bytes, 1 = black);
  // bits of white pixels are left as they are.
  void Row(const std::uint8_t* grey, std::uint8_t* bits);

 private:
  int width_;
  Binarize method_;
  // Errors in 1/16 units for this row and the next, with a column of margin on each side.
  std::vector<int> current_;
  std::vector<int> next_;
};

// The 1-bit image of gray; the resolution is carried over. A bilevel source is thresholded
// whatever the method.
BitImage ToBilevel(const GrayImage& gray, Binarize method);

}  // namespace faxpage::io
