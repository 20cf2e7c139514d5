// Reading an image file of any kind the tool accepts, recognised by its first bytes: PBM,
// PNG or TIFF (every page).
#pragma once

#include <string>
#include <vector>

#include "imageio/image.h"

namespace imageio {

// Appends every page of the image at path to pages. False with a message in error (without
// the file name) when the file cannot be read or is of no kind the tool knows.
bool ReadImageFile(const std::string& path, std::vector<GrayImage>* pages, std::string* error);

}  // namespace imageio
