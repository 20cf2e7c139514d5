// The TIFF writer of tiff_io.h.
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "faxpage-io/tiff_io.h"

namespace faxpage::io {
namespace {

// libtiff's last complaint of this thread, for the message of a failure.
thread_local std::string lastTiffError;

// Each message replaces the one before, cut to 511 characters to fit the buffer. Returning 1 tells
// libtiff the message is dealt with, so its global handler is not called as well.
int KeepError(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  lastTiffError = (module != nullptr ? std::string(module) + ": " : std::string()) + text;
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// A failure of the call just made, with the system's reason when it set one (a full disk:
// libtiff writes through the descriptor and says only "Write error").
std::runtime_error Failure(const std::string& what) {
  // Copied before any string is built, since that work may change errno. The cause is only
  // meaningful if the caller set errno to 0 before the libtiff call.
  const int cause = errno;
  return std::runtime_error(what + (cause != 0 ? std::string(": ") + std::strerror(cause) : "") +
                            (lastTiffError.empty() ? "" : " (" + lastTiffError + ")"));
}

}  // namespace

// Closes a file that Close() did not, as when AddPage throws; nothing is reported from here.
CcittTiffWriter::~CcittTiffWriter() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

void CcittTiffWriter::Open(const std::string& path) {
  lastTiffError.clear();
  errno = 0;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  tiff_ = TIFFOpenExt(path.c_str(), "w", options);
  // libtiff has copied the handlers by now, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  if (tiff_ == nullptr) throw Failure("cannot create the TIFF");
  path_ = path;
}

void CcittTiffWriter::AddPage(const CcittPage& page, int pageNumber, int pageTotal) {
  const faxpage::PageInfo& info = page.info;
  // Checked before the first tag is set, so a refused page leaves nothing in the current
  // directory.
  if (info.width <= 0 || info.height <= 0)
    throw std::runtime_error("page " + std::to_string(info.number) + " has no pixels (" +
                             std::to_string(info.width) + " x " + std::to_string(info.height) +
                             ")");
  TIFF* t = tiff_;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(info.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(info.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // Rows per strip equal the height, so the whole page is strip 0, the one strip written below.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(info.height));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(info.xDpi()));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(info.yDpi()));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The tag counts pages from 0 while pageNumber counts from 1: page 1 of 3 is stored as 0, 3.
  TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber - 1),
               static_cast<std::uint16_t>(pageTotal));
  switch (page.form) {
    case CcittForm::kGroup4:
      // Decoded CCITT data say 0 for white: WhiteIsZero, as fax TIFFs record it.
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, 0);
      break;
    case CcittForm::kGroup3Eol1D:
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      // Fill bits are declared only when there is fill and it makes the EOLs end on byte
      // boundaries; other fill leaves the options at 0. The two-dimensional bit stays clear for
      // this one-dimensional form.
      TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                   page.fill.any && page.fill.eolsEndOnBytes ? GROUP3OPT_FILLBITS : 0);
      break;
    case CcittForm::kUncompressed:
      // Packed rows with 1 = black.
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      break;
  }
  // Reset after the tags are set, so that a failure reports only what the two writes below left
  // behind.
  lastTiffError.clear();
  errno = 0;
  // The data as the strip's bytes, unchanged.
  if (TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(page.data.data()),
                        static_cast<tmsize_t>(page.data.size())) < 0 ||
      !TIFFWriteDirectory(t))
    throw Failure("writing page " + std::to_string(info.number) + " into the TIFF failed");
}

void CcittTiffWriter::Close() {
  if (tiff_ == nullptr) return;
  lastTiffError.clear();
  errno = 0;
  // Flushed separately because TIFFClose returns nothing that could tell of a failed write.
  const bool flushed = TIFFFlush(tiff_) != 0;
  // Built even on success, because TIFFClose may overwrite errno and the kept message.
  const std::runtime_error failure = Failure("finishing the TIFF failed");
  TIFFClose(tiff_);
  // Cleared before the throw, so the destructor does not close the handle a second time.
  tiff_ = nullptr;
  if (!flushed) throw failure;
}

}  // namespace faxpage::io
