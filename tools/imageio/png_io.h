// PNG images through libpng: any PNG read as greyscale (alpha composed over white), 1-bit and
// 8-bit greyscale written, resolution in the pHYs chunk.
#pragma once

#include <string>

#include "imageio/image.h"

namespace imageio {

bool ReadPng(const std::string& path, GrayImage* image, std::string* error);

// A 1-bit greyscale PNG of image (black pixels 0).
bool WritePng(const std::string& path, const BitView& image, std::string* error);

// An 8-bit greyscale PNG of image.
bool WriteGrayPng(const std::string& path, const GrayImage& image, std::string* error);

}  // namespace imageio
