#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "errors.h"

namespace faxpage {
namespace {

constexpr int kMaxWidth = 9;

}  // namespace

std::optional<OutputFormat> FormatOfName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".pbm") return OutputFormat::kPbm;
  if (extension == ".png") return OutputFormat::kPng;
  if (extension == ".tif" || extension == ".tiff") return OutputFormat::kTiff;
  return std::nullopt;
}

OutputName OutputName::Parse(const std::string& pattern) {
  OutputName name;
  std::string literal;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      literal += pattern[i];
      continue;
    }
    const std::size_t start = i++;
    if (i < pattern.size() && pattern[i] == '%') {
      literal += '%';
      continue;
    }
    Piece number{"", true};
    if (i < pattern.size() && pattern[i] == '0') {
      number.zeroPadded = true;
      ++i;
    }
    // The width test ends the loop once the value passes the limit, so a long run of digits cannot
    // overflow: %123d stops with width 12 in front of the 3 and is refused below.
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) &&
           number.width <= kMaxWidth) {
      number.width = number.width * 10 + (pattern[i++] - '0');
    }
    if (i >= pattern.size() || pattern[i] != 'd' || number.width > kMaxWidth) {
      // The quote takes in the character that broke the field, as in "%5." for %5.2d; the min
      // keeps it inside a pattern that ends early.
      const std::size_t end = std::min(i + 1, pattern.size());
      throw UsageError("\"" + pattern.substr(start, end - start) + "\" in " + pattern +
                       ": a page number is written %d, %3d or %03d (up to " +
                       std::to_string(kMaxWidth) + " places), a percent sign %%");
    }
    name.pieces_.push_back({literal});
    literal.clear();
    name.pieces_.push_back(number);
    name.perPage_ = true;
  }
  name.pieces_.push_back({literal});
  return name;
}

std::string OutputName::ForPage(int number) const {
  std::string name;
  for (const Piece& piece : pieces_) {
    if (!piece.number) {
      name += piece.text;
      continue;
    }
    const std::string digits = std::to_string(number);
    const std::size_t width = static_cast<std::size_t>(piece.width);
    // Numbers wider than the field stay whole, and the test keeps the unsigned subtraction from
    // wrapping: in %03d, 7 gives 007 and 1234 gives 1234.
    if (digits.size() < width) name.append(width - digits.size(), piece.zeroPadded ? '0' : ' ');
    name += digits;
  }
  return name;
}

}  // namespace faxpage
