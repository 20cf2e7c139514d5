/*
 * Uses libtiff as a second CCITT codec by passing data through a scratch TIFF file of a single
 * strip. To encode, libtiff compresses the rows and the strip is read back raw; to decode, the raw
 * bytes are stored untouched and libtiff expands them on reading. SetTags describes the image the
 * same way in both directions. Each call works in its own temporary folder and closes the written
 * file before reopening it.
 */
#include "support/libtiff_peer.h"

#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/fax_file_builder.h"

namespace faxtest {
namespace {

// Closing a file opened for writing also writes out its directory, without which it could not be
// read back.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's messages would only clutter test output; failures are seen in return values.
void SilenceLibtiff() {
  // The handlers are global to the process; a static local's initializer runs once, even with
  // concurrent callers.
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
}

void SetTags(TIFF* tif, int width, int height, TiffCoding coding) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  // With this photometric value a 0 bit is white and a 1 bit black, as in BitPage, so rows pass
  // through without inversion.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip holds the whole image, which is why the callers only use strip 0. An empty page
  // still gets a value of 1.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height > 0 ? height : 1));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (coding == TiffCoding::kGroup4) {
    // The compression has to be set before its options, because libtiff knows the option tags only
    // once the codec is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    return;
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  std::uint32_t options = 0;
  if (coding == TiffCoding::kGroup3TwoD || coding == TiffCoding::kGroup3TwoDFillBits) {
    options |= GROUP3OPT_2DENCODING;
  }
  // Fill bits pad the data so that each end-of-line code ends on a byte boundary.
  if (coding == TiffCoding::kGroup3OneDFillBits || coding == TiffCoding::kGroup3TwoDFillBits) {
    options |= GROUP3OPT_FILLBITS;
  }
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
}

std::string ScratchName(const TempDir& dir) {
  return dir.File("peer.tif");
}

}  // namespace

std::vector<std::uint8_t> EncodeWithLibtiff(const BitPage& page, TiffCoding coding) {
  SilenceLibtiff();
  TempDir dir;
  const std::string path = ScratchName(dir);
  {
    TiffPtr tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) throw std::runtime_error("libtiff cannot create " + path);
    SetTags(tif.get(), page.width, page.height, coding);
    std::vector<std::uint8_t> rows = page.rows;  // libtiff may scribble on its input
    if (TIFFWriteEncodedStrip(tif.get(), 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) {
      throw std::runtime_error("libtiff cannot encode the page");
    }
  }
  // Declared after dir and so destroyed before it: the file is closed by the time its folder is
  // removed, which Windows requires.
  TiffPtr tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) throw std::runtime_error("libtiff cannot reopen " + path);
  const auto size = static_cast<std::size_t>(TIFFRawStripSize(tif.get(), 0));
  std::vector<std::uint8_t> data(size);
  if (size > 0 && TIFFReadRawStrip(tif.get(), 0, data.data(), static_cast<tmsize_t>(size)) < 0) {
    throw std::runtime_error("libtiff cannot read its own strip");
  }
  return data;
}

std::optional<BitPage> DecodeWithLibtiff(const std::vector<std::uint8_t>& data, int width,
                                         int height, TiffCoding coding) {
  SilenceLibtiff();
  TempDir dir;
  const std::string path = ScratchName(dir);
  {
    TiffPtr tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) throw std::runtime_error("libtiff cannot create " + path);
    SetTags(tif.get(), width, height, coding);
    std::vector<std::uint8_t> raw = data;
    // Nothing is decoded here, so damaged data passes this step. Failures up to this point are
    // trouble with the scratch file and throw; those on reading return nullopt.
    if (TIFFWriteRawStrip(tif.get(), 0, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) {
      throw std::runtime_error("libtiff cannot store the raw strip");
    }
  }
  TiffPtr tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) return std::nullopt;
  BitPage page = BitPage::White(width, height);
  // A page of zero width or height has no rows to fill, so it is returned without decoding.
  if (page.rows.empty()) return page;
  if (TIFFReadEncodedStrip(tif.get(), 0, page.rows.data(),
                           static_cast<tmsize_t>(page.rows.size())) < 0) {
    return std::nullopt;
  }
  // Bits past the width are not part of the image, but BitPage equality compares whole bytes and
  // would see them.
  page.ClearPadding();
  return page;
}

PageRecipe LibtiffPageRecipe(const BitPage& page, TiffCoding coding, bool fine) {
  PageRecipe recipe;
  recipe.width = static_cast<std::uint16_t>(page.width);
  recipe.height = static_cast<std::uint16_t>(page.height);
  // Every Group 3 variant is recorded as 0, so the header does not tell one- and two-dimensional
  // coding apart. The recipe keeps its default of no thumbnail and no extra block.
  recipe.compression = coding == TiffCoding::kGroup4 ? 1 : 0;
  recipe.fineResolution = fine ? 1 : 0;
  recipe.data = EncodeWithLibtiff(page, coding);
  return recipe;
}

}  // namespace faxtest
