// Turning greyscale into black and white.
#pragma once

#include "imageio/image.h"

namespace imageio {

enum class Binarize {
  kThreshold,  // black below 50 % grey
  kDiffuse,    // Floyd-Steinberg error diffusion, for photographs and shaded areas
};

// The 1-bit image of gray; the resolution is carried over.
BitImage ToBilevel(const GrayImage& gray, Binarize method);

}  // namespace imageio
