// The image format an output name asks for, by its extension.
#pragma once

#include <optional>
#include <string>

namespace faxpage {

enum class OutputFormat { kPbm, kPng, kTiff };

// The format of path's extension (.pbm, .png, .tif, .tiff; any case), or nullopt.
std::optional<OutputFormat> FormatOfName(const std::string& path);

// pattern with every "%d" replaced by number; the text is not a printf format.
std::string NameForPage(const std::string& pattern, int number);

bool HasPagePlaceholder(const std::string& pattern);

}  // namespace faxpage
