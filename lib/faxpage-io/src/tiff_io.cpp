#include "faxpage-io/tiff_io.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "faxpage-io/input_file.h"
#include "tiff_errors.h"
#include "tiff_strips.h"

namespace faxpage::io {
namespace {

// libtiff reports through process-wide handlers; the last error text of each thread is kept
// here so that a failed call can say why.
thread_local std::string lastTiffError;

void OnTiffError(const char* module, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  lastTiffError = module != nullptr && module[0] != 0 ? std::string(module) + ": " + text : text;
}

void OnTiffWarning(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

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
  if (x > 1e6F || y > 1e6F) return {};
  return {static_cast<int>(x + 0.5F), static_cast<int>(y + 0.5F)};
}

// The fewest stored bytes a page of rows rows and decoded bytes (unpacked) can come from:
// CCITT and JBIG code a white row in a bit or less, deflate and LZW shrink at best about a
// thousand times, zstd and LZMA far more.
std::uint64_t LeastStoredBytes(std::uint16_t compression, std::uint64_t decoded,
                               std::uint32_t rows) {
  if (decoded == 0) return 0;
  switch (compression) {
    case COMPRESSION_NONE:
      return decoded;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return (static_cast<std::uint64_t>(rows) + 7) / 8;
    case COMPRESSION_JBIG:
      return 1;
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_WEBP:
    case COMPRESSION_LERC:
      return (decoded + 65535) / 65536;
    default:
      return (decoded + 4095) / 4096;
  }
}

// Hands the current directory's rows to sink.
class TiffPageReader {
 public:
  // file, when open, is the TIFF's file again, for runs of rows read on other threads.
  TiffPageReader(TIFF* tiff, const std::shared_ptr<std::FILE>& file, PageSink& sink)
      : tiff_(tiff), file_(file), sink_(sink) {}

  bool Read(std::string* error) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = 0, compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    const bool hasPhotometric = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    if (width > kMaxImageSide || height > kMaxImageSide) {
      *error = "the image is larger than 65535 x 65535";
      return false;
    }
    std::uint64_t stored = 0;
    const std::uint32_t striles = TIFFNumberOfStrips(tiff_);
    for (std::uint32_t i = 0; i < striles; ++i) stored += TIFFGetStrileByteCount(tiff_, i);
    const std::uint64_t decoded =
        (static_cast<std::uint64_t>(width) * bits * samples + 7) / 8 * height;
    if (stored < LeastStoredBytes(compression, decoded, height)) {
      *error = "the page's image data ends before the last row (" + std::to_string(stored) +
               " bytes for " + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
      return false;
    }

    // Rows of one grey or black-and-white sample go straight from the strips; every other
    // layout (colour, palettes, tiles, other orientations) through libtiff's RGBA interface.
    const bool plainRows =
        !TIFFIsTiled(tiff_) && samples == 1 && hasPhotometric &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
        orientation == ORIENTATION_TOPLEFT && compression != COMPRESSION_OJPEG;
    PageLayout layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.resolution = ReadResolution(tiff_);
    layout.bilevel = plainRows && bits == 1;
    if (plainRows && (bits == 1 || bits == 8)) {
      if (!sink_.Begin(layout, error)) return false;
      // 1-bit rows are 1 for black as min-is-white stores them; grey rows 0 for black as
      // min-is-black stores them.
      const bool invert = (bits == 1) == (photometric == PHOTOMETRIC_MINISBLACK);
      if (bits == 1 && StripsFitRows(height)) {
        const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize64(tiff_));
        // Uncompressed rows one after another are left in the file when the sink reads them.
        if (file_ && compression == COMPRESSION_NONE && OneRun(rowBytes, height) &&
            sink_.TakeRowRun(
                {file_, TIFFGetStrileOffset(tiff_, 0), rowBytes * height, invert, nullptr})) {
          return true;
        }
        // Group 3 and 4 strips are read here and decoded where the sink reads the page, or
        // now into its rows.
        if (file_ && rowBytes == (static_cast<std::size_t>(width) + 7) / 8) {
          if (auto coded =
                  ReadCodedStrips(tiff_, compression, width, height, rowsPerStrip_, strips_)) {
            const RowRun run{file_, 0, rowBytes * height, invert, std::move(coded)};
            if (sink_.TakeRowRun(run)) return true;
            if (std::uint8_t* rows = sink_.RowStorage(rowBytes)) {
              if (!ReadRowRun(run, rows, error)) return false;
              sink_.RowsStored();
              return true;
            }
            return ReadRows(height, true, invert, error);
          }
        }
        if (std::uint8_t* rows = sink_.RowStorage(rowBytes)) {
          return ReadStrips(rows, rowBytes, height, invert, compression, error);
        }
      }
      return ReadRows(height, bits == 1, invert, error);
    }
    layout.bilevel = false;
    return ReadRgba(layout, error);
  }

 private:
  // True when the page's rows per strip are known and its strips cover its height, so that
  // strip s holds rows [s * rowsPerStrip_, (s + 1) * rowsPerStrip_) as libtiff reads them.
  bool StripsFitRows(std::uint32_t height) {
    std::uint32_t perStrip = 0;
    if (height == 0 || TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &perStrip) != 1 ||
        perStrip == 0) {
      return false;
    }
    rowsPerStrip_ = std::min(perStrip, height);
    strips_ = (height - 1) / rowsPerStrip_ + 1;
    return TIFFNumberOfStrips(tiff_) >= strips_;
  }

  // Reads the page's strips straight into rows (height rows of rowBytes, one after another):
  // uncompressed strips that follow one another in the file in a single read, others strip by
  // strip, decoded by libtiff into their place.
  bool ReadStrips(std::uint8_t* rows, std::size_t rowBytes, std::uint32_t height, bool invert,
                  std::uint16_t compression, std::string* error) {
    const std::size_t stripBytes = rowBytes * rowsPerStrip_;
    if (compression == COMPRESSION_NONE && OneRun(rowBytes, height)) {
      const std::size_t size = rowBytes * height;
      const auto offset = static_cast<toff_t>(TIFFGetStrileOffset(tiff_, 0));
      thandle_t file = TIFFClientdata(tiff_);
      if (TIFFGetSeekProc(tiff_)(file, offset, SEEK_SET) != offset ||
          TIFFGetReadProc(tiff_)(file, rows, static_cast<tmsize_t>(size)) !=
              static_cast<tmsize_t>(size)) {
        *error = "the page's image data is cut short";
        return false;
      }
    } else {
      // Rows a damaged strip's decoding does not reach come out white, not as the rows of an
      // earlier page the storage held.
      std::memset(rows, invert ? 0xFF : 0, rowBytes * height);
      for (std::uint32_t strip = 0; strip < strips_; ++strip) {
        const std::uint32_t first = strip * rowsPerStrip_;
        const auto size = static_cast<tmsize_t>(rowBytes * std::min(rowsPerStrip_, height - first));
        if (TIFFReadEncodedStrip(tiff_, strip, rows + strip * stripBytes, size) != size) {
          *error = TiffError("the page's image data is damaged");
          return false;
        }
      }
    }
    if (invert) {
      for (std::uint8_t* byte = rows; byte != rows + rowBytes * height; ++byte) *byte = ~*byte;
    }
    sink_.RowsStored();
    return true;
  }

  // True when the page's strips lie one right after another in the file, each exactly its
  // rows' bytes, most significant bit first: the page's rows are then one run of bytes.
  bool OneRun(std::size_t rowBytes, std::uint32_t height) {
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_FILLORDER, &fillOrder);
    if (fillOrder != FILLORDER_MSB2LSB) return false;
    std::uint64_t next = TIFFGetStrileOffset(tiff_, 0);
    for (std::uint32_t strip = 0; strip < strips_; ++strip) {
      const std::uint32_t first = strip * rowsPerStrip_;
      const std::uint64_t size = rowBytes * std::min(rowsPerStrip_, height - first);
      if (TIFFGetStrileOffset(tiff_, strip) != next ||
          TIFFGetStrileByteCount(tiff_, strip) != size) {
        return false;
      }
      next += size;
    }
    return true;
  }

  bool ReadRows(std::uint32_t height, bool bilevel, bool invert, std::string* error) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tiff_)) + 1);
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff_, row.data(), y, 0) != 1) {
        *error = TiffError("the page's image data is damaged");
        return false;
      }
      if (invert) {
        for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(~byte);
      }
      if (bilevel) {
        sink_.BitRow(row.data());
      } else {
        sink_.GreyRow(row.data());
      }
    }
    return true;
  }

  // libtiff's RGBA interface handles every photometric, bit depth, strip and tile layout and
  // orientation; a band of rows at a time, so that its buffer stays small.
  bool ReadRgba(const PageLayout& layout, std::string* error) {
    char message[1024] = "";
    TIFFRGBAImage rgba;
    if (TIFFRGBAImageOK(tiff_, message) != 1 || TIFFRGBAImageBegin(&rgba, tiff_, 0, message) != 1) {
      *error = message[0] != 0 ? message : "unsupported TIFF page";
      return false;
    }
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&rgba, TIFFRGBAImageEnd);
    if (!sink_.Begin(layout, error)) return false;
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto height = static_cast<std::uint32_t>(layout.height);
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    constexpr std::uint32_t kBand = 64;
    std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * kBand);
    std::vector<std::uint8_t> grey(width);
    for (std::uint32_t top = 0; top < height; top += kBand) {
      const std::uint32_t rows = std::min(kBand, height - top);
      rgba.row_offset = static_cast<int>(top);
      rgba.col_offset = 0;
      if (TIFFRGBAImageGet(&rgba, band.data(), width, rows) != 1) {
        *error = TiffError("the page's image data is damaged");
        return false;
      }
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t* in = band.data() + static_cast<std::size_t>(r) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint32_t p = in[x];
          // Luminance, then composed over white by the alpha channel.
          const std::uint32_t luma =
              (TIFFGetR(p) * 299 + TIFFGetG(p) * 587 + TIFFGetB(p) * 114 + 500) / 1000;
          const std::uint32_t alpha = TIFFGetA(p);
          grey[x] = static_cast<std::uint8_t>((luma * alpha + 255 * (255 - alpha) + 127) / 255);
        }
        sink_.GreyRow(grey.data());
      }
    }
    return true;
  }

  TIFF* tiff_;
  const std::shared_ptr<std::FILE>& file_;
  PageSink& sink_;
  std::uint32_t rowsPerStrip_ = 0;  // set by StripsFitRows
  std::uint32_t strips_ = 0;
};

class TiffReader : public ImageReader {
 public:
  explicit TiffReader(TIFF* tiff) : tiff_(tiff) {
    // The same open file again, for rows read on other threads; without it they are read here.
    const int copy = dup(TIFFFileno(tiff));
    if (copy >= 0) {
      std::FILE* file = fdopen(copy, "rb");
      if (file != nullptr) {
        file_.reset(file, FileCloser{});
      } else {
        close(copy);
      }
    }
  }

  ReadStep Next(PageSink& sink, std::string* error) override {
    if (done_) return ReadStep::kEnd;
    if (page_ > 0 && TIFFReadDirectory(tiff_.get()) != 1) {
      done_ = true;
      return ReadStep::kEnd;
    }
    ++page_;
    ClearTiffError();
    if (!TiffPageReader(tiff_.get(), file_, sink).Read(error)) {
      *error = "page " + std::to_string(page_) + ": " + *error;
      done_ = true;
      return ReadStep::kFailed;
    }
    return ReadStep::kPage;
  }

 private:
  std::unique_ptr<TIFF, TiffCloser> tiff_;
  std::shared_ptr<std::FILE> file_;
  int page_ = 0;
  bool done_ = false;
};

}  // namespace

void InstallTiffHandlers() {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(OnTiffWarning);
  lastTiffError.clear();
}

void ClearTiffError() {
  lastTiffError.clear();
}

std::string TiffError(const char* fallback) {
  return lastTiffError.empty() ? std::string(fallback) : lastTiffError;
}

bool LooksLikeTiff(const std::uint8_t* head, std::size_t size) {
  return size >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
                       std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0);
}

std::unique_ptr<ImageReader> ReadTiff(const std::string& path, std::string* error) {
  InstallTiffHandlers();
  // "m": read, not memory-mapped, so that a large file does not count in the process's
  // memory a page at a time until all of it does.
  TIFF* tiff = TIFFOpen(path.c_str(), "rm");
  if (tiff == nullptr) {
    *error = TiffError("not a readable TIFF image");
    return nullptr;
  }
  return std::make_unique<TiffReader>(tiff);
}

}  // namespace faxpage::io
