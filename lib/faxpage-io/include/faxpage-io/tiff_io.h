// TIFF images through libtiff: every page of any TIFF read (1-bit pages as 1-bit rows,
// straight from their strips; the rest as grey), and fax pages written as one multi-page file
// of their CCITT data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/image.h"
#include "faxpage-io/image_reader.h"

typedef struct tiff TIFF;

namespace faxpage::io {

bool LooksLikeTiff(const std::uint8_t* head, std::size_t size);

// Reads the pages (directories) of the TIFF at path one after the other. A page whose strips
// or tiles hold too few bytes for its pixels, even at the best ratio of its compression, is
// refused before anything is allocated for it.
std::unique_ptr<ImageReader> ReadTiff(const std::string& path, std::string* error);

// A multi-page TIFF of fax pages, each page's CCITT data written as its one strip without
// re-encoding: Group 4 as compression 4, Group 3 in the form CcittPage passes as compression 3
// with T4Options 0 (one-dimensional), or 4 when fill bits make every row's EOL end on a byte
// boundary, with the fax resolution and the page number. Pages CcittPage could not pass are
// written from what it re-encoded.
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

}  // namespace faxpage::io
