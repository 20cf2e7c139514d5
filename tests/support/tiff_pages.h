// Multi-page Group 4 TIFFs of 1-bit images written through libtiff, as scanners and fax
// programs write them, for the image readers and the tool to be fed with: libtiff encodes the
// rows, with the resolution and page-number tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Rewrites, in the little-endian TIFF at path, the LONG array that tag holds in the directory of
// page index (0-based), as a damaged file would have it: value(strip, fileSize) gives each
// strip's new value. Gives how many values the array has, or 0 when that directory has no
// such array (the tag missing, not LONG, or one value kept in the entry itself).
std::size_t RewriteStripArray(
    const std::string& path, int index, std::uint16_t tag,
    const std::function<std::uint32_t(std::uint32_t strip, std::size_t fileSize)>& value);

}  // namespace faxtest
