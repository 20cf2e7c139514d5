// libpng reports errors by longjmp back to the setjmp of the function that called it. Every
// function here that sets a jump point keeps only plain C data alive across it (the pixels
// live in the caller's GrayImage, or in a buffer the caller owns), so nothing is skipped over.
#include "imageio/png_io.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace imageio {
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

// Reads with an open file; the caller closes it.
bool ReadPngStream(std::FILE* file, GrayImage* image, std::string* error) {
  PngErrorText errorText;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "not enough memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Row pointers into image->pixels, allocated below with plain malloc so that a longjmp
  // cannot skip a destructor.
  png_bytep* volatile rows = nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *error = errorText.text[0] != 0 ? errorText.text : "not a readable PNG image";
    return false;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_init_io(png, file);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  image->bilevelSource = bitDepth == 1 && (colorType == PNG_COLOR_TYPE_GRAY);

  // Everything becomes 8-bit grey without alpha: palettes expanded, 16 bits stripped, colour
  // weighted to luminance, transparency composed over a white page.
  png_set_expand(png);
  png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
    png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  }
  png_color_16 white{};
  white.gray = 255;
  white.red = white.green = white.blue = 255;
  png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 1 || png_get_bit_depth(png, info) != 8) {
    png_error(png, "unsupported PNG layout");
  }

  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(static_cast<std::size_t>(width) * height);
  rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * (height == 0 ? 1 : height)));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->Row(static_cast<int>(y));
  png_read_image(png, rows);
  png_read_end(png, nullptr);

  image->resolution = {};
  png_uint_32 xPerMetre = 0;
  png_uint_32 yPerMetre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
      xPerMetre > 0 && yPerMetre > 0) {
    image->resolution = {DotsPerInch(xPerMetre), DotsPerInch(yPerMetre)};
  }
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// What a written PNG looks like: greyscale of bitDepth bits, with its resolution when known.
struct PngLayout {
  int width;
  int height;
  int bitDepth;
  Resolution resolution;
  bool blackIsOne;  // 1-bit rows with 1 for black, which PNG greyscale stores as 0
};

bool WritePngStream(std::FILE* file, const PngLayout& layout, const std::uint8_t* const* rows,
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
  if (layout.blackIsOne) png_set_invert_mono(png);
  for (int y = 0; y < layout.height; ++y) png_write_row(png, rows[y]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteRows(const std::string& path, const PngLayout& layout,
               const std::vector<const std::uint8_t*>& rows, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = WritePngStream(file, layout, rows.data(), error);
  if (std::fclose(file) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

bool ReadPng(const std::string& path, GrayImage* image, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool ok = ReadPngStream(file, image, error);
  std::fclose(file);
  return ok;
}

bool WritePng(const std::string& path, const BitView& image, std::string* error) {
  std::vector<const std::uint8_t*> rows(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = image.Row(y);
  return WriteRows(path, {image.width, image.height, 1, image.resolution, true}, rows, error);
}

bool WriteGrayPng(const std::string& path, const GrayImage& image, std::string* error) {
  std::vector<const std::uint8_t*> rows(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = image.Row(y);
  return WriteRows(path, {image.width, image.height, 8, image.resolution, false}, rows, error);
}

}  // namespace imageio
