// TIFF images through libtiff: every page of any TIFF read as greyscale, and 1-bit pages
// written as one multi-page Group 4 file with resolution and page-number tags.
#pragma once

#include <string>
#include <vector>

#include "imageio/image.h"

typedef struct tiff TIFF;

namespace imageio {

// Appends every page (directory) of the TIFF at path to pages.
bool ReadTiff(const std::string& path, std::vector<GrayImage>* pages, std::string* error);

// A multi-page Group 4 TIFF being written, one page after the other.
class TiffWriter {
 public:
  TiffWriter() = default;
  ~TiffWriter();
  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  // Writes page pageNumber (1-based) of pageTotal.
  bool AddPage(const BitView& page, int pageNumber, int pageTotal, std::string* error);
  // Finishes the file; false when the last writes failed.
  bool Close(std::string* error);

 private:
  TIFF* tiff_ = nullptr;
};

}  // namespace imageio
