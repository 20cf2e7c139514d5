/*
 * Writes 1-bit pages into a TIFF through libtiff, and patches strip arrays in a finished file. A
 * writer is used in the order Open, AddPage for each page, Close; AddPage relies on the handle a
 * successful Open left. libtiff's messages reach the callers through one string per thread, which
 * those three methods clear first so that an old message is not taken for a new one.
 * RewriteStripArray asks libtiff only where the directory lies and edits the bytes itself.
 */
#include "support/tiff_pages.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace faxtest {
namespace {

// libtiff's last complaint on this thread, for the message of a failure.
thread_local std::string lastTiffError;

// Keeps only the newest message, its text cut to 255 characters. Returning 1 tells libtiff that
// the message is dealt with, so its global handler does not print it too.
int KeepError(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  lastTiffError = module != nullptr && module[0] != 0 ? std::string(module) + ": " + text : text;
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

std::string TiffError(const char* fallback) {
  return lastTiffError.empty() ? std::string(fallback) : lastTiffError;
}

}  // namespace

// Closes a file left open by an early exit; errors at this point reach nobody, so Close is the way
// to learn of them.
TiffPageWriter::~TiffPageWriter() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

bool TiffPageWriter::Open(const std::string& path, std::string* error) {
  lastTiffError.clear();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  tiff_ = TIFFOpenExt(path.c_str(), "w", options);
  // libtiff has taken over the handlers by now, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  if (tiff_ == nullptr) {
    *error = TiffError("the TIFF could not be created");
    return false;
  }
  return true;
}

bool TiffPageWriter::AddPage(const faxpage::io::BitView& page, int pageNumber, int pageTotal,
                             std::string* error) {
  lastTiffError.clear();
  if (page.width == 0) {
    *error = "a TIFF page cannot be 0 pixels wide";
    return false;
  }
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
  // One strip holds the whole page; a page without rows still asks for 1 row per strip.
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
  // TIFFWriteScanline wants a buffer it may write to, so each row is copied out of the view. The
  // buffer has one spare byte: 12 pixels need 2 bytes, the vector has 3 and the copy takes 2.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width + 7) / 8 + 1);
  for (int y = 0; y < page.height; ++y) {
    if (page.width > 0) std::memcpy(row.data(), page.Row(y), row.size() - 1);
    if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      *error = TiffError("the TIFF could not be written");
      return false;
    }
  }
  // Ends this page's directory, so that the tags of the next AddPage start a new one.
  if (TIFFWriteDirectory(t) != 1) {
    *error = TiffError("the TIFF could not be written");
    return false;
  }
  return true;
}

bool TiffPageWriter::Close(std::string* error) {
  if (tiff_ == nullptr) return true;
  lastTiffError.clear();
  TIFFFlush(tiff_);
  TIFFClose(tiff_);
  tiff_ = nullptr;
  // TIFFClose returns nothing, so a failure in the last writes shows only as a message kept since
  // the clear above.
  if (!lastTiffError.empty()) {
    *error = lastTiffError;
    return false;
  }
  return true;
}

std::size_t RewriteStripArray(
    const std::string& path, int index, std::uint16_t tag,
    const std::function<std::uint32_t(std::uint32_t strip, std::size_t fileSize)>& value) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return 0;
  const bool found = TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) == 1;
  // Must be read before TIFFClose; it is the byte offset of the directory in the file.
  const auto directory = static_cast<std::size_t>(TIFFCurrentDirOffset(tiff));
  TIFFClose(tiff);
  if (!found) return 0;
  std::vector<std::uint8_t> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Reads a little-endian number from its highest byte down: 04 01 gives 0x0104, or 260. An offset
  // past the end of the file throws from at().
  const auto get = [&](std::size_t at, int bytes) {
    std::uint32_t number = 0;
    for (int i = bytes - 1; i >= 0; --i) number = number << 8 | file.at(at + i);
    return number;
  };
  for (std::uint32_t i = 0; i < get(directory, 2); ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries, so entry 3 starts 38 bytes
    // in. Each entry holds tag (2), type (2), count (4) and value or offset (4).
    const std::size_t entry = directory + 2 + 12 * i;
    if (get(entry, 2) != tag) continue;
    const std::uint32_t strips = get(entry + 4, 4);
    // A single LONG sits in the entry's last 4 bytes, which would be misread as an offset below.
    if (get(entry + 2, 2) != 4 || strips < 2) return 0;  // not an array of LONGs
    const std::size_t array = get(entry + 8, 4);
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
      const std::uint32_t number = value(strip, file.size());
      // Stores the low byte first, matching get; the file keeps its size.
      for (int b = 0; b < 4; ++b)
        file.at(array + 4 * strip + b) = static_cast<std::uint8_t>(number >> 8 * b);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return out ? strips : 0;
  }
  return 0;
}

}  // namespace faxtest
