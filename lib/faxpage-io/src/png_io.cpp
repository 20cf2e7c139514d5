// libpng reports errors by longjmp back to the setjmp of the function that called it. Every
// function here that sets a jump point keeps only plain C data alive across it, so nothing
// is skipped over.
#include "faxpage-io/png_io.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace faxpage::io {
namespace {

constexpr double kMetresPerInch = 0.0254;

// libpng's message for the last error, kept for the caller.
struct PngErrorText {
  char text[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(sink->text, sizeof sink->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

int DotsPerInch(png_uint_32 perMetre) {
  return static_cast<int>(std::lround(perMetre * kMetresPerInch));
}

png_uint_32 DotsPerMetre(int perInch) {
  return static_cast<png_uint_32>(std::lround(perInch / kMetresPerInch));
}

// The most deflate can shrink data: 1032 to 1. Pixels that would need more cannot be there.
constexpr std::uint64_t kDeflateBestRatio = 1032;

// Reads the image of an open PNG file into sink. Every C++ object here is created before
// setjmp or lives in the sink, and the buffers libpng fills are its own allocations, freed on
// both paths, so that a longjmp skips no destructor.
ReadStep ReadPngImage(std::FILE* file, PageSink& sink, std::string* error) {
  PngErrorText errorText;
  error->clear();
  const std::optional<std::uint64_t> fileSize = BytesLeft(file);
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "not enough memory";
    return ReadStep::kFailed;
  }
  png_infop info = png_create_info_struct(png);
  png_bytep volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_free(png, pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    if (error->empty()) {
      *error = errorText.text[0] != 0 ? errorText.text : "not a readable PNG image";
    }
    return ReadStep::kFailed;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_init_io(png, file);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const std::uint64_t stored =
      (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
  if (fileSize && stored / kDeflateBestRatio > *fileSize) {
    *error = "PNG data ends before the last row (the file is too short for " +
             std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    png_error(png, "short");
  }
  const bool bilevel = bitDepth == 1 && colorType == PNG_COLOR_TYPE_GRAY &&
                       png_get_valid(png, info, PNG_INFO_tRNS) == 0;
  if (bilevel) {
    png_set_invert_mono(png);  // PNG's 0 is black; ours is 1
  } else {
    // Everything else becomes 8-bit grey without alpha: palettes expanded, 16 bits
    // stripped, colour weighted to luminance, transparency composed over a white page.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) != 0) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    png_color_16 white{};
    white.gray = 255;
    white.red = white.green = white.blue = 255;
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 1 || png_get_bit_depth(png, info) != (bilevel ? 1 : 8)) {
    png_error(png, "unsupported PNG layout");
  }

  PageLayout layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.bilevel = bilevel;
  png_uint_32 xPerMetre = 0;
  png_uint_32 yPerMetre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
      xPerMetre > 0 && yPerMetre > 0) {
    layout.resolution = {DotsPerInch(xPerMetre), DotsPerInch(yPerMetre)};
  }
  if (!sink.Begin(layout, error)) png_error(png, "refused");

  const std::size_t rowBytes = png_get_rowbytes(png, info);
  auto deliver = [&](png_bytep row) {
    if (bilevel) {
      sink.BitRow(row);
    } else {
      sink.GreyRow(row);
    }
  };
  if (passes == 1) {
    // One row at a time.
    pixels = static_cast<png_bytep>(png_malloc(png, rowBytes == 0 ? 1 : rowBytes));
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, pixels, nullptr);
      deliver(pixels);
    }
  } else {
    // Interlaced: the passes fill the whole image before any row is finished.
    pixels = static_cast<png_bytep>(png_malloc(png, rowBytes * height + 1));
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * (height + 1)));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows);
    for (png_uint_32 y = 0; y < height; ++y) deliver(rows[y]);
  }
  png_read_end(png, nullptr);
  png_free(png, rows);
  png_free(png, pixels);
  png_destroy_read_struct(&png, &info, nullptr);
  return ReadStep::kPage;
}

class PngReader : public ImageReader {
 public:
  explicit PngReader(FilePtr file) : file_(std::move(file)) {}
  ReadStep Next(PageSink& sink, std::string* error) override {
    if (done_) return ReadStep::kEnd;
    done_ = true;
    return ReadPngImage(file_.get(), sink, error);
  }

 private:
  FilePtr file_;
  bool done_ = false;
};

// What a written PNG looks like: greyscale of bitDepth bits, with its resolution when known.
struct PngLayout {
  int width;
  int height;
  int bitDepth;
  Resolution resolution;
  bool blackIsOne;  // 1-bit rows with 1 for black, which PNG greyscale stores as 0
};

// Writes the rows that nextRow gives, top first; a null row stops the image (the file is then
// incomplete, and false is returned with *error empty).
bool WritePngStream(std::FILE* file, const PngLayout& layout, const PngRowSource& nextRow,
                    std::string* error) {
  PngErrorText errorText;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &errorText, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "not enough memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = errorText.text[0] != 0 ? errorText.text : "PNG could not be written";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bitDepth, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.resolution.known()) {
    png_set_pHYs(png, info, DotsPerMetre(layout.resolution.x), DotsPerMetre(layout.resolution.y),
                 PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // Greyscale rows (a contact sheet: wide flat background around small pictures) take the Sub
  // filter on every row: about as small as libpng trying all five filters on each row, and
  // half the time or less to write. 1-bit rows are written unfiltered, as libpng does anyway.
  if (layout.bitDepth == 8) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  if (layout.blackIsOne) png_set_invert_mono(png);
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = nextRow(y);
    if (row == nullptr) {
      png_destroy_write_struct(&png, &info);
      error->clear();
      return false;
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteRows(const std::string& path, const PngLayout& layout, const PngRowSource& nextRow,
               std::string* error) {
  FilePtr file = OpenForWriting(path, error);
  if (!file) return false;
  const bool ok = WritePngStream(file.get(), layout, nextRow, error);
  std::string closing;
  if (!CloseWritten(std::move(file), &closing) && ok) {
    *error = closing;
    return false;
  }
  return ok;
}

}  // namespace

bool LooksLikePng(const std::uint8_t* head, std::size_t size) {
  return size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

std::unique_ptr<ImageReader> ReadPng(FilePtr file) {
  return std::make_unique<PngReader>(std::move(file));
}

bool WritePng(const std::string& path, const BitView& image, std::string* error) {
  if (image.width == 0 || image.height == 0) {
    *error = "a PNG image cannot be " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + " pixels";
    return false;
  }
  return WriteRows(
      path, {image.width, image.height, 1, image.resolution, true},
      [&image](int y) { return image.Row(y); }, error);
}

bool WriteGrayPng(const std::string& path, const GrayImage& image, std::string* error) {
  return WriteGrayPngRows(
      path, image.width, image.height, image.resolution, [&image](int y) { return image.Row(y); },
      error);
}

bool WriteGrayPngRows(const std::string& path, int width, int height, Resolution resolution,
                      const PngRowSource& nextRow, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "a PNG image cannot be " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels";
    return false;
  }
  return WriteRows(path, {width, height, 8, resolution, false}, nextRow, error);
}

}  // namespace faxpage::io
