// A multi-page TIFF of fax pages through libtiff, each page's CCITT data written as its one
// strip without re-encoding: Group 4 as compression 4, Group 3 in the form CcittPage passes as
// compression 3 with T4Options 0 (one-dimensional), or 4 when fill bits make every row's EOL
// end on a byte boundary, with the fax resolution and
// the page number. Pages CcittPage could not pass are written from what it re-encoded.
#pragma once

#include <string>

#include "faxout/ccitt_page.h"

typedef struct tiff TIFF;

namespace faxout {

class CcittTiffWriter {
 public:
  CcittTiffWriter() = default;
  ~CcittTiffWriter();
  CcittTiffWriter(const CcittTiffWriter&) = delete;
  CcittTiffWriter& operator=(const CcittTiffWriter&) = delete;

  // Creates or replaces path. Throws std::runtime_error when it cannot.
  void Open(const std::string& path);
  // Writes page as page pageNumber (1-based) of pageTotal. Throws std::runtime_error with the
  // cause when libtiff fails or the page has no pixels.
  void AddPage(const CcittPage& page, int pageNumber, int pageTotal);
  // Finishes the file. Throws std::runtime_error when the last writes failed.
  void Close();

 private:
  TIFF* tiff_ = nullptr;
  std::string path_;
};

}  // namespace faxout
