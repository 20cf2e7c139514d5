// TIFF images through libtiff: every page of any TIFF read (1-bit pages as 1-bit rows,
// straight from their strips; the rest as grey), and 1-bit pages written as one multi-page
// Group 4 file with resolution and page-number tags.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imageio/image.h"
#include "imageio/image_reader.h"

typedef struct tiff TIFF;

namespace imageio {

bool LooksLikeTiff(const std::uint8_t* head, std::size_t size);

// Reads the pages (directories) of the TIFF at path one after the other. A page whose strips
// or tiles hold too few bytes for its pixels, even at the best ratio of its compression, is
// refused before anything is allocated for it.
std::unique_ptr<ImageReader> ReadTiff(const std::string& path, std::string* error);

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
