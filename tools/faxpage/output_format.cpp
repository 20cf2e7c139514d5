#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace faxpage {

std::optional<OutputFormat> FormatOfName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".pbm") return OutputFormat::kPbm;
  if (extension == ".png") return OutputFormat::kPng;
  if (extension == ".tif" || extension == ".tiff") return OutputFormat::kTiff;
  return std::nullopt;
}

std::string NameForPage(const std::string& pattern, int number) {
  std::string name;
  const std::string digits = std::to_string(number);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%d") == 0) {
      name += digits;
      ++i;
    } else {
      name += pattern[i];
    }
  }
  return name;
}

bool HasPagePlaceholder(const std::string& pattern) {
  return pattern.find("%d") != std::string::npos;
}

}  // namespace faxpage
