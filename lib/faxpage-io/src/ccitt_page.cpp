#include "faxpage-io/ccitt_page.h"

#include <cstring>
#include <optional>

#include "faxpage/codec.h"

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

// The page's pixels coded as Group 4, when decoding them back gives exactly those pixels
// (a check that no fault of the encoder reaches an output), else nothing.
std::optional<std::vector<std::uint8_t>> VerifiedGroup4(const faxpage::Bitmap& image, bool fine) {
  faxpage::EncodedPage encoded = faxpage::Encode(image, faxpage::Coding::kGroup4);
  const faxpage::DecodedPage back =
      faxpage::DecodeData(faxpage::Coding::kGroup4, encoded.data.data(), encoded.data.size(),
                          image.width, image.height, fine);
  if (back.damage.damaged || back.image.width != image.width || back.image.height != image.height)
    return std::nullopt;
  // Whole bytes compared as they are, the last one's pixels only.
  const std::size_t whole = static_cast<std::size_t>(image.width) / 8;
  const int rest = image.width % 8;
  const auto lastMask = static_cast<std::uint8_t>(0xff00 >> rest);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* a = back.image.row(y);
    const std::uint8_t* b = image.row(y);
    if (std::memcmp(a, b, whole) != 0) return std::nullopt;
    if (rest > 0 && ((a[whole] ^ b[whole]) & lastMask) != 0) return std::nullopt;
  }
  return std::move(encoded.data);
}

}  // namespace

CcittPage PrepareCcittPage(const faxpage::FaxFile& file, std::size_t index, bool toGroup4) {
  CcittPage page;
  page.info = file.page(index);
  // The stored bytes come back with the page's verdict or image: a page that passes as stored
  // is read once.
  std::vector<std::uint8_t> stored;
  const auto passes = [&](const faxpage::PageVerdict& verdict) {
    return !verdict.damage.damaged && verdict.bytesConsumed <= page.info.dataSize &&
           stored.size() == page.info.dataSize && !stored.empty();
  };
  // Group 4 data that decode whole pass as stored: validated, since no pixel of them is needed.
  if (page.info.coding == faxpage::Coding::kGroup4 && passes(file.Validate(index, stored))) {
    page.form = CcittForm::kGroup4;
    page.data = std::move(stored);
    page.stored = true;
    return page;
  }
  faxpage::DecodedPage decoded = file.Decode(index, stored);
  page.damage = decoded.damage;
  if (passes(decoded) && page.info.coding == faxpage::Coding::kGroup3) {
    if (toGroup4 && page.info.width % 16 == 0) {
      if (auto group4 = VerifiedGroup4(decoded.image, page.info.fine)) {
        page.form = CcittForm::kGroup4;
        page.data = std::move(*group4);
        return page;
      }
    }
    // Group 3 one-dimensional with an EOL before every row, as this format's writers store
    // it: re-coding the rows the same way gives the stored bits back, up to the fill bits
    // other writers put in front of EOLs, exactly when that is their form.
    const bool oneDimensionalEols = decoded.group3.endOfLines && !decoded.group3.twoDimensional;
    if (page.info.width % 16 == 0 && oneDimensionalEols) {
      const faxpage::EncodedPage recoded = faxpage::Encode(decoded.image, faxpage::Coding::kGroup3);
      const std::size_t rows = static_cast<std::size_t>(decoded.image.height);
      if (recoded.data == stored || SameUpToFillBits(stored, recoded.data, rows, &page.fill)) {
        page.form = CcittForm::kGroup3Eol1D;
        page.data = std::move(stored);
        page.stored = true;
        return page;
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
