// PNG images through libpng: any PNG read as one page (1-bit greyscale as 1-bit rows, the
// rest as grey with alpha composed over white), 1-bit and 8-bit greyscale written, the
// resolution in the pHYs chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "faxpage-io/export.h"
#include "faxpage-io/image.h"
#include "faxpage-io/image_reader.h"
#include "faxpage-io/input_file.h"

namespace faxpage::io {

bool LooksLikePng(const std::uint8_t* head, std::size_t size);

// Reads the one image of an open PNG file. An image whose pixels could not fit in the file
// even at deflate's best ratio is refused before anything is allocated for it.
std::unique_ptr<ImageReader> ReadPng(FilePtr file);

// A 1-bit greyscale PNG of image (black pixels 0). An empty image is refused: PNG cannot
// hold one.
bool WritePng(const std::string& path, const BitView& image, std::string* error);

// An 8-bit greyscale PNG of image.
bool WriteGrayPng(const std::string& path, const GrayImage& image, std::string* error);

// Gives row y of an image being written (rows are asked for once each, top first), or null to
// stop: the row must stay valid until the next call.
using PngRowSource = std::function<const std::uint8_t*(int y)>;

// An 8-bit greyscale PNG of width x height pixels whose rows nextRow gives one at a time, so
// that an image larger than memory can be written. False with a message when the file cannot be
// written, and with *error empty when nextRow stopped it.
FAXPAGE_IO_API bool WriteGrayPngRows(const std::string& path, int width, int height,
                                     Resolution resolution, const PngRowSource& nextRow,
                                     std::string* error);

}  // namespace faxpage::io
