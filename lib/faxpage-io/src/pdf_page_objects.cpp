#include "pdf_page_objects.h"

#include <cstdio>

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72.0;
// Millionths of a point: a page length is off its pixels by a few millionths of a pixel.
constexpr long long kLengthUnits = 1000000;
// How far below its pixels a length's product must stay: far more than floating point's error
// in any order or precision of the product (x87's extended one too), far less than a unit.
constexpr double kBelowPixels = 1e-7;

QPDFObjectHandle Name(const char* name) {
  return QPDFObjectHandle::newName(name);
}

// /DecodeParms describing data of form at the page's size. BlackIs1 stays at its default
// (false: a decoded 0 is black), the reading every PDF consumer agrees on for /DeviceGray.
QPDFObjectHandle DecodeParms(const CcittPage& page) {
  QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
  parms.replaceKey("/K", QPDFObjectHandle::newInteger(page.form == CcittForm::kGroup4 ? -1 : 0));
  parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.info.width));
  parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.info.height));
  if (page.form == CcittForm::kGroup3Eol1D) {
    parms.replaceKey("/EndOfLine", QPDFObjectHandle::newBool(true));
    // Without RTC the data end with the last row: the reader must stop at Rows.
    if (!page.fill.rtc) parms.replaceKey("/EndOfBlock", QPDFObjectHandle::newBool(false));
  }
  return parms;
}

}  // namespace

// The largest decimal of six places whose pixels at dpi (points x dpi / 72, in floating point,
// however a renderer orders the product) stay below pixels, by kBelowPixels. Renderers size the
// page as the product rounded up (poppler's pdftoppm), rounded to nearest (ghostscript) or
// rounded down with a small tolerance, poppler covers an image's rows from the first to the one
// past the last whole one (floor + 1, so that a product of exactly 1127 draws 1127 rows into 1128
// and resamples them), and decoders take the image's own size: a length just short of the pixels
// is the one every rule maps back to them, where the nearest decimal above (609.882353 for 1728
// at 204 dpi) makes one pixel more in the first.
QPDFObjectHandle Length(int pixels, int dpi) {
  // The exact length rounded down to a unit, in whole numbers.
  long long units =
      static_cast<long long>(pixels) * kLengthUnits * static_cast<long long>(kPointsPerInch) / dpi;
  const double limit = pixels - kBelowPixels;
  auto reaches = [&](double points) {
    return points * (dpi / kPointsPerInch) > limit || points * dpi / kPointsPerInch > limit ||
           points / kPointsPerInch * dpi > limit;
  };
  while (units > 0 && reaches(static_cast<double>(units) / kLengthUnits)) --units;
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%06lld", units / kLengthUnits, units % kLengthUnits);
  std::string decimal(text);
  decimal.erase(decimal.find_last_not_of('0') + 1);
  if (decimal.back() == '.') decimal.pop_back();
  return QPDFObjectHandle::newReal(decimal);
}

QPDFObjectHandle ImageDictionary(const CcittPage& page) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", Name("/XObject"));
  dict.replaceKey("/Subtype", Name("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.info.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.info.height));
  dict.replaceKey("/ColorSpace", Name("/DeviceGray"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
  if (page.form == CcittForm::kUncompressed) {
    dict.replaceKey("/Filter", Name("/FlateDecode"));
  } else {
    dict.replaceKey("/Filter", Name("/CCITTFaxDecode"));
    dict.replaceKey("/DecodeParms", DecodeParms(page));
  }
  return dict;
}

std::string ImageContents(QPDFObjectHandle width, QPDFObjectHandle height) {
  return "q " + width.unparse() + " 0 0 " + height.unparse() + " 0 0 cm /Im0 Do Q\n";
}

}  // namespace faxpage::io
