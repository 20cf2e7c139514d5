#include "faxpage-io/ccitt_page.h"

#include <cstring>

#include "faxpage/codec.h"
#include "faxpage/error.h"

namespace faxpage::io {
namespace {

// The decoded rows packed tightly, (width + 7) / 8 bytes each, 1 = black.
std::vector<std::uint8_t> PackedRows(const faxpage::Bitmap& image) {
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height && rowBytes > 0; ++y)
    std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(y), image.row(y), rowBytes);
  return rows;
}

// The stored data, or nothing when the file holds fewer bytes than recorded.
std::vector<std::uint8_t> StoredData(const faxpage::FaxFile& file, std::size_t index) {
  try {
    return file.ReadData(index);
  } catch (const faxpage::Error& error) {
    if (error.code() != faxpage::ErrorCode::kReadFailed) throw;
    return {};
  }
}

}  // namespace

CcittPage PrepareCcittPage(const faxpage::FaxFile& file, std::size_t index) {
  CcittPage page;
  page.info = file.page(index);
  faxpage::DecodedPage decoded = file.Decode(index);
  page.damage = decoded.damage;
  const bool whole = !decoded.damage.damaged && decoded.bytesConsumed <= page.info.dataSize;
  if (whole) {
    std::vector<std::uint8_t> stored = StoredData(file, index);
    if (stored.size() == page.info.dataSize && !stored.empty()) {
      if (page.info.coding == faxpage::Coding::kGroup4) {
        page.form = CcittForm::kGroup4;
        page.data = std::move(stored);
        page.stored = true;
        return page;
      }
      // Group 3 one-dimensional with an EOL before every row, as this format's writers store
      // it: re-coding the rows the same way gives the stored bits back, up to the fill bits
      // other writers put in front of EOLs, exactly when that is their form.
      const bool oneDimensionalEols = decoded.group3.endOfLines && !decoded.group3.twoDimensional;
      if (page.info.width % 16 == 0 && oneDimensionalEols) {
        const faxpage::EncodedPage recoded =
            faxpage::Encode(decoded.image, faxpage::Coding::kGroup3);
        const std::size_t rows = static_cast<std::size_t>(decoded.image.height);
        if (recoded.data == stored || SameUpToFillBits(stored, recoded.data, rows, &page.fill)) {
          page.form = CcittForm::kGroup3Eol1D;
          page.data = std::move(stored);
          page.stored = true;
          return page;
        }
      }
    }
  }
  if (page.info.width % 16 == 0) {
    page.form = CcittForm::kGroup4;
    page.data = faxpage::Encode(decoded.image, faxpage::Coding::kGroup4).data;
  } else {
    page.form = CcittForm::kUncompressed;
    page.data = PackedRows(decoded.image);
  }
  return page;
}

}  // namespace faxpage::io
