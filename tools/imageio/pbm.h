// Portable bitmaps (netpbm PBM): "P4" raw and "P1" plain, 1 = black.
#pragma once

#include <string>
#include <vector>

#include "imageio/image.h"

namespace imageio {

// Parses a whole PBM file held in bytes. False with a message in error when it is not one or
// is cut short.
bool DecodePbm(const std::vector<std::uint8_t>& bytes, GrayImage* image, std::string* error);

// Writes image as a raw (P4) PBM. False with a message when the file cannot be written.
bool WritePbm(const std::string& path, const BitView& image, std::string* error);

}  // namespace imageio
