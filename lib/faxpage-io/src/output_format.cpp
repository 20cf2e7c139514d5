/*
 * Turns a format name or a file's extension into an output format, and a pattern such as
 * fax-%03d.png into the names of pages. One table serves both lookups and the list of names, so an
 * entry added there reaches them all. A pattern is checked and split once, by Parse; ForPage then
 * only joins the pieces, filling in the page number.
 */
#include "faxpage-io/output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace faxpage::io {
namespace {

constexpr int kMaxWidth = 9;

// Each format by the names it goes by, as --format values and as extensions; the first name
// of a format is the one messages show.
struct FormatName {
  const char* name;
  OutputFormat format;
};
// clang-format off
constexpr FormatName kFormatNames[] = {
    {"pbm", OutputFormat::kPbm},   {"pgm", OutputFormat::kPgm}, {"ppm", OutputFormat::kPpm},
    {"pam", OutputFormat::kPam},   {"png", OutputFormat::kPng}, {"tif", OutputFormat::kTiff},
    {"tiff", OutputFormat::kTiff}, {"pdf", OutputFormat::kPdf},
};
// clang-format on

}  // namespace

std::optional<OutputFormat> FormatNamed(const std::string& name) {
  std::string lower = name;
  // Taken as unsigned char because tolower is undefined for a negative char, which a byte of a
  // UTF-8 name can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FormatName& known : kFormatNames) {
    if (lower == known.name) return known.format;
  }
  return std::nullopt;
}

std::optional<OutputFormat> FormatOfName(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // Empty without an extension, a lone dot for "page.": neither names a format.
  if (extension.size() < 2) return std::nullopt;
  return FormatNamed(extension.substr(1));
}

std::string KnownFormatNames() {
  std::vector<std::string> names;
  for (const FormatName& known : kFormatNames) {
    // Looks only at the entries before this one, so tiff is dropped after tif. known must stay a
    // reference into the table, as its address ends the search.
    const bool first = std::none_of(kFormatNames, &known, [&known](const FormatName& earlier) {
      return earlier.format == known.format;
    });
    if (first) names.push_back(known.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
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
    // Stops once the width passes kMaxWidth, so a long run of digits cannot overflow: %123d stops
    // at 12 and is refused.
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) &&
           number.width <= kMaxWidth) {
      number.width = number.width * 10 + (pattern[i++] - '0');
    }
    if (i >= pattern.size() || pattern[i] != 'd' || number.width > kMaxWidth) {
      // A pattern ending inside a number has no character at i to quote.
      const std::size_t end = std::min(i + 1, pattern.size());
      throw std::invalid_argument("\"" + pattern.substr(start, end - start) + "\" in " + pattern +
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
    // The width is a minimum: for %03d, 7 gives 007 and 1234 stays whole.
    if (digits.size() < width) name.append(width - digits.size(), piece.zeroPadded ? '0' : ' ');
    name += digits;
  }
  return name;
}

}  // namespace faxpage::io
