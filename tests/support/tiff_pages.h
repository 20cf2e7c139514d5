// Multi-page Group 4 TIFFs of 1-bit images written through libtiff, as scanners and fax
// programs write them, for the image readers and the tool to be fed with: libtiff encodes the
// rows, with the resolution and page-number tags.
#pragma once

#include <string>

#include "faxpage-io/image.h"

typedef struct tiff TIFF;

namespace faxtest {

class TiffPageWriter {
 public:
  TiffPageWriter() = default;
  ~TiffPageWriter();
  TiffPageWriter(const TiffPageWriter&) = delete;
  TiffPageWriter& operator=(const TiffPageWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  // Writes page pageNumber (1-based) of pageTotal; a page 0 pixels wide is refused.
  bool AddPage(const faxpage::io::BitView& page, int pageNumber, int pageTotal, std::string* error);
  // Finishes the file; false when the last writes failed.
  bool Close(std::string* error);

 private:
  TIFF* tiff_ = nullptr;
};

}  // namespace faxtest
