// PNG images through libpng: any PNG read as one page (1-bit greyscale as 1-bit rows, the
// rest as grey with alpha composed over white), 1-bit and 8-bit greyscale written, the
// resolution in the pHYs chunk.
#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"
#include "imageio/image_reader.h"
#include "imageio/input_file.h"

namespace imageio {

bool LooksLikePng(const std::uint8_t* head, std::size_t size);

// Reads the one image of an open PNG file. An image whose pixels could not fit in the file
// even at deflate's best ratio is refused before anything is allocated for it.
std::unique_ptr<ImageReader> ReadPng(FilePtr file);

// A 1-bit greyscale PNG of image (black pixels 0). An empty image is refused: PNG cannot
// hold one.
bool WritePng(const std::string& path, const BitView& image, std::string* error);

// An 8-bit greyscale PNG of image.
bool WriteGrayPng(const std::string& path, const GrayImage& image, std::string* error);

}  // namespace imageio
