#include "faxpage-io/netpbm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace faxpage::io {
namespace {

constexpr int kMaxMaxval = 65535;
// Grey, grey and alpha, RGB, RGB and alpha.
constexpr int kMaxDepth = 4;

// What a netpbm header says about the image after it.
struct Header {
  char format = 0;  // the digit after 'P'
  int width = 0;
  int height = 0;
  int maxval = 1;
  int depth = 1;
  bool plain() const { return format >= '1' && format <= '3'; }
  bool pbm() const { return format == '1' || format == '4'; }
  // One bit a pixel: PBM, and grey of maxval 1 (then 0 is black).
  bool bilevel() const { return pbm() || (depth == 1 && maxval == 1); }
  int sampleBytes() const { return maxval > 255 ? 2 : 1; }
  std::uint64_t rawRowBytes() const {
    if (pbm()) return (static_cast<std::uint64_t>(width) + 7) / 8;
    return static_cast<std::uint64_t>(width) * depth * sampleBytes();
  }
  // The fewest bytes of raster the header's image can be held in.
  std::uint64_t leastRasterBytes() const {
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (format == '1') return pixels;  // one digit a pixel
    if (plain()) {
      const std::uint64_t samples = pixels * depth;
      return samples == 0 ? 0 : samples * 2 - 1;  // a digit and a separator a sample
    }
    return rawRowBytes() * height;
  }
  const char* name() const {
    switch (format) {
      case '1':
      case '4':
        return "PBM";
      case '2':
      case '5':
        return "PGM";
      case '3':
      case '6':
        return "PPM";
      default:
        return "PAM";
    }
  }
};

// Reads the text parts of a netpbm file: header fields and plain rasters, both of which
// may hold "#" comments up to the end of a line between their fields.
class TextScanner {
 public:
  explicit TextScanner(std::FILE* file) : file_(file) {}

  int Get() { return std::getc(file_); }
  void Unget(int c) { std::ungetc(c, file_); }

  // Skips whitespace and comments; the next character read is the first of a field.
  void SkipSpace() {
    for (int c = Get(); c != EOF; c = Get()) {
      if (c == '#') {
        while (c != EOF && c != '\n' && c != '\r') c = Get();
        if (c == EOF) return;
      } else if (!std::isspace(c)) {
        Unget(c);
        return;
      }
    }
  }

  // A decimal number of at most limit. False when there is none or it is larger.
  bool Number(int limit, int* value) {
    SkipSpace();
    long long n = 0;
    int digits = 0;
    for (int c = Get(); c != EOF; c = Get()) {
      if (c < '0' || c > '9') {
        Unget(c);
        break;
      }
      n = n * 10 + (c - '0');
      ++digits;
      if (n > limit) return false;
    }
    if (digits == 0) return false;
    *value = static_cast<int>(n);
    return true;
  }

  // A word of letters and digits (a PAM header's field name), at most 31 characters.
  std::string Word() {
    SkipSpace();
    std::string word;
    for (int c = Get(); c != EOF; c = Get()) {
      if (std::isspace(c)) {
        Unget(c);
        break;
      }
      if (word.size() == 31) break;
      word += static_cast<char>(c);
    }
    return word;
  }

  // The rest of the current line, the line end consumed, at most 255 characters kept.
  std::string RestOfLine() {
    std::string text;
    for (int c = Get(); c != EOF && c != '\n'; c = Get()) {
      if (text.size() < 255) text += static_cast<char>(c);
    }
    return text;
  }

 private:
  std::FILE* file_;
};

bool ReadPamHeader(TextScanner& scan, Header* header, std::string* error) {
  bool width = false, height = false, depth = false, maxval = false;
  std::string tupleType;
  for (int fields = 0; fields < 64; ++fields) {
    const std::string word = scan.Word();
    bool ok = true;
    if (word == "ENDHDR") {
      // The raster starts right after the end of this line.
      scan.RestOfLine();
      if (!width || !height || !depth || !maxval) break;
      if (header->depth > kMaxDepth) {
        *error = "PAM images of depth " + std::to_string(header->depth) + " (" +
                 (tupleType.empty() ? std::string("no tuple type") : tupleType) +
                 ") are not images the tool can read";
        return false;
      }
      return true;
    } else if (word == "WIDTH") {
      ok = width = scan.Number(kMaxImageSide, &header->width);
    } else if (word == "HEIGHT") {
      ok = height = scan.Number(kMaxImageSide, &header->height);
    } else if (word == "DEPTH") {
      ok = depth = scan.Number(255, &header->depth) && header->depth > 0;
    } else if (word == "MAXVAL") {
      ok = maxval = scan.Number(kMaxMaxval, &header->maxval) && header->maxval > 0;
    } else if (word == "TUPLTYPE") {
      tupleType = scan.RestOfLine();
      tupleType.erase(0, tupleType.find_first_not_of(" \t"));
    } else {
      ok = false;
    }
    if (!ok) break;
  }
  *error = "PAM header is damaged or the image is larger than 65535 x 65535";
  return false;
}

// Reads a header after its "P" and format digit.
bool ReadHeader(TextScanner& scan, Header* header, std::string* error) {
  if (header->format == '7') return ReadPamHeader(scan, header, error);
  header->depth = header->format == '3' || header->format == '6' ? 3 : 1;
  bool ok =
      scan.Number(kMaxImageSide, &header->width) && scan.Number(kMaxImageSide, &header->height);
  if (ok && !header->pbm()) ok = scan.Number(kMaxMaxval, &header->maxval) && header->maxval > 0;
  // Exactly one whitespace character separates the header from the raster.
  if (ok) ok = std::isspace(scan.Get()) != 0;
  if (!ok) {
    *error = std::string(header->name()) +
             " header is damaged or the image is larger than 65535 x 65535";
  }
  return ok;
}

// Turns rows of samples (any maxval, any depth) into the rows the sink takes.
class RowConverter {
 public:
  explicit RowConverter(const Header& header)
      : header_(header),
        grey_(header.maxval + 1),
        samples_(static_cast<std::size_t>(header.width) * header.depth),
        out_(header.bilevel() ? (static_cast<std::size_t>(header.width) + 7) / 8
                              : static_cast<std::size_t>(header.width)) {
    for (int v = 0; v <= header.maxval; ++v) {
      grey_[v] = static_cast<std::uint8_t>((v * 255 + header.maxval / 2) / header.maxval);
    }
  }

  // Where the samples of a row go before Deliver; values above maxval count as maxval.
  std::uint16_t* samples() { return samples_.data(); }

  void Deliver(PageSink& sink) {
    const int width = header_.width;
    const int maxval = header_.maxval;
    for (std::uint16_t& sample : samples_) sample = std::min<std::uint16_t>(sample, maxval);
    if (header_.bilevel()) {
      // PBM: 1 is black; grey of maxval 1: 0 is black.
      const std::uint16_t black = header_.pbm() ? 1 : 0;
      std::fill(out_.begin(), out_.end(), 0);
      for (int x = 0; x < width; ++x) {
        if (samples_[x] == black) out_[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
      sink.BitRow(out_.data());
      return;
    }
    const int depth = header_.depth;
    const bool colour = depth >= 3;
    const bool alpha = depth == 2 || depth == 4;
    for (int x = 0; x < width; ++x) {
      const std::uint16_t* p = samples_.data() + static_cast<std::size_t>(x) * depth;
      unsigned value = grey_[p[0]];
      if (colour) value = (grey_[p[0]] * 299 + grey_[p[1]] * 587 + grey_[p[2]] * 114 + 500) / 1000;
      if (alpha) {
        const unsigned a = grey_[p[depth - 1]];
        value = (value * a + 255 * (255 - a) + 127) / 255;
      }
      out_[x] = static_cast<std::uint8_t>(value);
    }
    sink.GreyRow(out_.data());
  }

 private:
  const Header& header_;
  std::vector<std::uint8_t> grey_;  // 8-bit grey of every sample value
  std::vector<std::uint16_t> samples_;
  std::vector<std::uint8_t> out_;
};

class NetpbmReader : public ImageReader {
 public:
  explicit NetpbmReader(FilePtr file) : file_(std::move(file)), scan_(file_.get()) {}

  ReadStep Next(PageSink& sink, std::string* error) override {
    if (done_) return ReadStep::kEnd;
    ++image_;
    const ReadStep step = ReadImage(sink, error);
    if (step != ReadStep::kPage) done_ = true;
    if (step == ReadStep::kFailed && image_ > 1) {
      *error = "image " + std::to_string(image_) + ": " + *error;
    }
    return step;
  }

 private:
  ReadStep ReadImage(PageSink& sink, std::string* error) {
    // Images follow each other, with nothing but whitespace between them.
    int c = scan_.Get();
    while (image_ > 1 && c != EOF && std::isspace(c)) c = scan_.Get();
    if (c == EOF && image_ > 1) return ReadStep::kEnd;
    Header header;
    header.format = static_cast<char>(scan_.Get());
    if (c != 'P' || header.format < '1' || header.format > '7') {
      *error = "not a netpbm image";
      return ReadStep::kFailed;
    }
    if (!ReadHeader(scan_, &header, error)) return ReadStep::kFailed;

    const std::string shortData = std::string(header.name()) + " data ends before the last row";
    if (const auto left = BytesLeft(file_.get()); left && *left < header.leastRasterBytes()) {
      *error = shortData;
      return ReadStep::kFailed;
    }
    PageLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.bilevel = header.bilevel();
    if (!sink.Begin(layout, error)) return ReadStep::kFailed;

    if (header.format == '4') {
      std::vector<std::uint8_t> row(header.rawRowBytes());
      for (int y = 0; y < header.height; ++y) {
        if (std::fread(row.data(), 1, row.size(), file_.get()) != row.size()) {
          *error = shortData;
          return ReadStep::kFailed;
        }
        sink.BitRow(row.data());
      }
      return ReadStep::kPage;
    }
    RowConverter converter(header);
    const std::size_t samples = static_cast<std::size_t>(header.width) * header.depth;
    std::vector<std::uint8_t> raw(header.plain() ? 0 : header.rawRowBytes());
    for (int y = 0; y < header.height; ++y) {
      std::uint16_t* out = converter.samples();
      if (header.plain()) {
        for (std::size_t i = 0; i < samples; ++i) {
          if (!PlainSample(header, &out[i])) {
            *error = std::feof(file_.get()) ? shortData
                                            : std::string(header.name()) + " data is damaged";
            return ReadStep::kFailed;
          }
        }
      } else {
        if (std::fread(raw.data(), 1, raw.size(), file_.get()) != raw.size()) {
          *error = shortData;
          return ReadStep::kFailed;
        }
        if (header.sampleBytes() == 2) {
          for (std::size_t i = 0; i < samples; ++i) out[i] = (raw[2 * i] << 8) | raw[2 * i + 1];
        } else {
          std::copy(raw.begin(), raw.end(), out);
        }
      }
      converter.Deliver(sink);
    }
    return ReadStep::kPage;
  }

  // One sample of a plain raster: a digit "0" or "1" in PBM (nothing needs to separate
  // them), a decimal number in PGM and PPM.
  bool PlainSample(const Header& header, std::uint16_t* value) {
    if (header.pbm()) {
      scan_.SkipSpace();
      const int c = scan_.Get();
      if (c != '0' && c != '1') {
        if (c != EOF) scan_.Unget(c);
        return false;
      }
      *value = static_cast<std::uint16_t>(c - '0');
      return true;
    }
    int number = 0;
    if (!scan_.Number(kMaxMaxval, &number)) return false;
    *value = static_cast<std::uint16_t>(number);
    return true;
  }

  FilePtr file_;
  TextScanner scan_;
  int image_ = 0;
  bool done_ = false;
};

}  // namespace

bool LooksLikeNetpbm(const std::uint8_t* head, std::size_t size) {
  return size >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7';
}

std::unique_ptr<ImageReader> ReadNetpbm(FilePtr file) {
  return std::make_unique<NetpbmReader>(std::move(file));
}

bool WriteNetpbm(const std::string& path, const BitView& image, NetpbmKind kind,
                 std::string* error) {
  FilePtr file = OpenForWriting(path, error);
  if (!file) return false;
  const int width = image.width;
  std::size_t rowBytes = static_cast<std::size_t>(width);
  switch (kind) {
    case NetpbmKind::kPbm:
      std::fprintf(file.get(), "P4\n%d %d\n", width, image.height);
      rowBytes = (rowBytes + 7) / 8;
      break;
    case NetpbmKind::kPgm:
      std::fprintf(file.get(), "P5\n%d %d\n255\n", width, image.height);
      break;
    case NetpbmKind::kPpm:
      std::fprintf(file.get(), "P6\n%d %d\n255\n", width, image.height);
      rowBytes *= 3;
      break;
    case NetpbmKind::kPam:
      std::fprintf(file.get(),
                   "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n",
                   width, image.height);
      break;
  }
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < image.height && rowBytes > 0; ++y) {
    const std::uint8_t* bits = image.Row(y);
    if (kind == NetpbmKind::kPbm) {
      std::memcpy(row.data(), bits, rowBytes);
      // Bits past the last pixel are written as 0, as netpbm does.
      if (width % 8 != 0) row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    } else {
      const std::size_t samples = kind == NetpbmKind::kPpm ? 3 : 1;
      const std::uint8_t white = kind == NetpbmKind::kPam ? 1 : 255;
      for (int x = 0; x < width; ++x) {
        const bool black = (bits[x / 8] >> (7 - x % 8)) & 1;
        std::fill_n(row.data() + x * samples, samples, black ? 0 : white);
      }
    }
    if (std::fwrite(row.data(), 1, rowBytes, file.get()) != rowBytes) {
      *error = std::strerror(errno);  // a full disk: the file is removed by whoever made it
      return false;
    }
  }
  return CloseWritten(std::move(file), error);
}

}  // namespace faxpage::io
