/*
 * Reads the pages of a TIFF into grey images and writes 1-bit pages as a multi-page Group 4 file,
 * both through libtiff. Reading walks the directories and decodes each in bands of rows. Writing
 * goes Open, AddPage for each page, then Close, which is where late write errors show. Both
 * directions share the error handler and its last message, so that text is cleared before the work
 * it should describe.
 */
#include "imageio/tiff_io.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imageio {
namespace {

// libtiff reports through process-wide handlers; the last error text is kept here so that a
// failed call can say why. The tool is single-threaded.
thread_local std::string lastTiffError;

// Longer messages are cut to 255 characters. A later error replaces an earlier one, so callers see
// the last reported.
void OnTiffError(const char* module, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  lastTiffError = module != nullptr && module[0] != 0 ? std::string(module) + ": " + text : text;
}

// Warnings are dropped and leave lastTiffError alone, which matters because Close takes any text
// there as a failure.
void OnTiffWarning(const char*, const char*, va_list) {}

void InstallHandlers() {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(OnTiffWarning);
  lastTiffError.clear();
}

std::string TiffError(const char* fallback) {
  return lastTiffError.empty() ? std::string(fallback) : lastTiffError;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Gives dots per inch, or an unknown resolution when a tag is missing, not positive or has no
// absolute unit. A file with 77 dots per centimetre gives 195.58, rounded to 196.
Resolution ReadResolution(TIFF* tiff) {
  float x = 0;
  float y = 0;
  std::uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1 ||
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 1 || x <= 0 || y <= 0) {
    return {};
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit == RESUNIT_CENTIMETER) {
    x *= 2.54F;
    y *= 2.54F;
  } else if (unit != RESUNIT_INCH) {
    return {};
  }
  // Checked before the casts, since converting a float beyond the range of int is undefined.
  if (x > 1e6F || y > 1e6F) return {};
  return {static_cast<int>(x + 0.5F), static_cast<int>(y + 0.5F)};
}

// Reads the current directory as greyscale through libtiff's RGBA interface, which handles
// every photometric, bit depth, strip and tile layout; a band of rows at a time so that the
// RGBA buffer stays small.
bool ReadPage(TIFF* tiff, GrayImage* image, std::string* error) {
  char message[1024] = "";
  TIFFRGBAImage rgba;
  if (TIFFRGBAImageOK(tiff, message) != 1 || TIFFRGBAImageBegin(&rgba, tiff, 0, message) != 1) {
    *error = message[0] != 0 ? message : "unsupported TIFF page";
    return false;
  }
  // Created only once TIFFRGBAImageBegin has succeeded, so every return below releases what it set
  // up.
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&rgba, TIFFRGBAImageEnd);
  const std::uint32_t width = rgba.width;
  const std::uint32_t height = rgba.height;
  // Must come before the pixel buffer is sized from these numbers, which are the file's own claim.
  if (width > kMaxImageSide || height > kMaxImageSide) {
    *error = "the image is larger than 65535 x 65535";
    return false;
  }
  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  image->bilevelSource = bits == 1 && samples == 1;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.assign(static_cast<std::size_t>(width) * height, 255);
  image->resolution = ReadResolution(tiff);

  // libtiff puts the bottom row first unless told otherwise, and the copy below takes row 0 of the
  // band as the topmost.
  rgba.req_orientation = ORIENTATION_TOPLEFT;
  constexpr std::uint32_t kBand = 64;
  std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * kBand);
  for (std::uint32_t top = 0; top < height; top += kBand) {
    // The last band may be shorter: a height of 150 is read as 64, 64 and 22 rows.
    const std::uint32_t rows = std::min(kBand, height - top);
    rgba.row_offset = static_cast<int>(top);
    rgba.col_offset = 0;
    if (TIFFRGBAImageGet(&rgba, band.data(), width, rows) != 1) {
      *error = TiffError("the TIFF page's image data is damaged");
      return false;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::uint8_t* out = image->Row(static_cast<int>(top + r));
      const std::uint32_t* in = band.data() + static_cast<std::size_t>(r) * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = in[x];
        // Luminance, then composed over white by the alpha channel.
        const std::uint32_t luma =
            (TIFFGetR(p) * 299 + TIFFGetG(p) * 587 + TIFFGetB(p) * 114 + 500) / 1000;
        const std::uint32_t alpha = TIFFGetA(p);
        out[x] = static_cast<std::uint8_t>((luma * alpha + 255 * (255 - alpha) + 127) / 255);
      }
    }
  }
  return true;
}

}  // namespace

bool ReadTiff(const std::string& path, std::vector<GrayImage>* pages, std::string* error) {
  InstallHandlers();
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) {
    *error = TiffError("not a readable TIFF image");
    return false;
  }
  int number = 1;
  // TIFFOpen has already loaded the first directory, so it is read before TIFFReadDirectory moves
  // to the next.
  do {
    GrayImage page;
    if (!ReadPage(tiff.get(), &page, error)) {
      *error = "page " + std::to_string(number) + ": " + *error;
      return false;
    }
    pages->push_back(std::move(page));
    ++number;
  } while (TIFFReadDirectory(tiff.get()) == 1);
  return true;
}

// Closes a file that was given up before Close; errors at this point are not reported to the
// caller.
TiffWriter::~TiffWriter() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

// Close an earlier file before opening another, because the handle is simply overwritten.
bool TiffWriter::Open(const std::string& path, std::string* error) {
  InstallHandlers();
  tiff_ = TIFFOpen(path.c_str(), "w");
  if (tiff_ == nullptr) {
    *error = TiffError("the TIFF could not be created");
    return false;
  }
  return true;
}

// Needs a successful Open. The tags describe the current directory and have to be set before its
// first scanline is written.
bool TiffWriter::AddPage(const BitView& page, int pageNumber, int pageTotal, std::string* error) {
  lastTiffError.clear();
  TIFF* t = tiff_;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // 1 bits are black, as in the fax page.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole page becomes one strip; an empty page still gets the value 1.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
               static_cast<std::uint32_t>(page.height > 0 ? page.height : 1));
  if (page.resolution.known()) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.resolution.x));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.resolution.y));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // Page numbers in TIFF count from 0.
  TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber - 1),
               static_cast<std::uint16_t>(pageTotal));
  // Rows are padded to whole bytes: 1728 pixels take 216 bytes, 1729 take 217. Each row is copied
  // first because TIFFWriteScanline takes a non-const buffer and may alter it, while the page is
  // the caller's.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width + 7) / 8);
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(row.data(), page.Row(y), row.size());
    if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      *error = TiffError("the TIFF could not be written");
      return false;
    }
  }
  // Finishes this page's directory and leaves a fresh one for the next AddPage.
  if (TIFFWriteDirectory(t) != 1) {
    *error = TiffError("the TIFF could not be written");
    return false;
  }
  return true;
}

bool TiffWriter::Close(std::string* error) {
  // Nothing is open after a failed Open or an earlier Close, and that counts as success.
  if (tiff_ == nullptr) return true;
  // TIFFClose returns nothing, so a failure while it writes can only be seen as text left by the
  // handler. Old text would look like a new failure.
  lastTiffError.clear();
  TIFFFlush(tiff_);
  TIFFClose(tiff_);
  // Keeps the destructor from closing the same handle again.
  tiff_ = nullptr;
  if (!lastTiffError.empty()) {
    *error = lastTiffError;
    return false;
  }
  return true;
}

}  // namespace imageio
