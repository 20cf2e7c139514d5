/*
 * Converts between PBM files and pixels: decoding turns a file held in memory into one grey byte
 * per pixel, and writing puts packed 1-bit rows into a raw file. DecodePbm runs a single
 * HeaderScanner over the buffer, so the place where the size fields end is also where the pixel
 * data is looked for. Raw data is then indexed directly, while plain data goes on through the
 * scanner digit by digit.
 */
#include "imageio/pbm.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imageio {
namespace {

// Walks a PBM header: whitespace and "#" comments between decimal fields.
class HeaderScanner {
 public:
  // Keeps a reference, so bytes must outlive the scanner.
  explicit HeaderScanner(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // A comment's newline is left for the next turn of the loop, which skips it as whitespace; a
  // comment without one runs to the end of the data.
  void SkipSpace() {
    while (pos_ < bytes_.size()) {
      if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else if (std::isspace(bytes_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // A decimal number no larger than limit.
  bool Number(int limit, int* value) {
    SkipSpace();
    long long n = 0;
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && std::isdigit(bytes_[pos_])) {
      n = n * 10 + (bytes_[pos_++] - '0');
      // Testing after each digit stops a long run of digits before n can overflow.
      if (n > limit) return false;
    }
    // No digit was found, which also refuses a sign; zero passes.
    if (pos_ == start) return false;
    *value = static_cast<int>(n);
    return true;
  }

  std::size_t pos() const { return pos_; }
  void Advance(std::size_t n) { pos_ += n; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Needs AtEnd() to be false, so callers test that first.
  std::uint8_t Peek() const { return bytes_[pos_]; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool DecodePbm(const std::vector<std::uint8_t>& bytes, GrayImage* image, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '1')) {
    *error = "not a PBM image";
    return false;
  }
  const bool raw = bytes[1] == '4';
  HeaderScanner scan(bytes);
  scan.Advance(2);
  int width = 0;
  int height = 0;
  if (!scan.Number(kMaxImageSide, &width) || !scan.Number(kMaxImageSide, &height)) {
    *error = "PBM header is damaged or the image is larger than 65535 x 65535";
    return false;
  }
  image->width = width;
  image->height = height;
  image->bilevelSource = true;
  image->resolution = {};
  // Every pixel starts white; the loops below store only the black ones.
  image->pixels.assign(static_cast<std::size_t>(width) * height, 255);

  if (raw) {
    // Exactly one whitespace byte separates the header from the packed rows.
    if (scan.AtEnd() || !std::isspace(scan.Peek())) {
      *error = "PBM header is damaged";
      return false;
    }
    // SkipSpace would be wrong here: the first packed byte may itself equal a whitespace character
    // or '#'.
    scan.Advance(1);
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    if (bytes.size() - scan.pos() < stride * height) {
      *error = "PBM data ends before the last row";
      return false;
    }
    const std::uint8_t* data = bytes.data() + scan.pos();
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = image->Row(y);
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
        if ((data[y * stride + x / 8] >> (7 - x % 8)) & 1) row[x] = 0;
      }
    }
    return true;
  }

  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    // Digits need no space between them, so "101" is three pixels.
    scan.SkipSpace();
    if (scan.AtEnd() || (scan.Peek() != '0' && scan.Peek() != '1')) {
      *error = "PBM data ends before the last row";
      return false;
    }
    if (scan.Peek() == '1') image->pixels[i] = 0;
    scan.Advance(1);
  }
  return true;
}

bool WritePbm(const std::string& path, const BitView& image, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  std::fprintf(file.get(), "P4\n%d %d\n", image.width, image.height);
  const std::size_t stride = (static_cast<std::size_t>(image.width) + 7) / 8;
  // Keeps the used high bits of the last byte: width 10 uses two of them, giving 0xC0.
  const auto padMask =
      static_cast<std::uint8_t>(image.width % 8 == 0 ? 0xFF : 0xFF << (8 - image.width % 8));
  std::vector<std::uint8_t> row(stride);
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(row.data(), image.Row(y), stride);
    if (stride > 0) row[stride - 1] &= padMask;
    std::fwrite(row.data(), 1, stride, file.get());
  }
  // A full disk may show only when the last buffer is flushed on closing.
  const bool written = std::ferror(file.get()) == 0;
  // release() keeps the deleter from closing the file a second time, and closing comes first in
  // the test so that it happens even after a failed write.
  if (std::fclose(file.release()) != 0 || !written) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace imageio
