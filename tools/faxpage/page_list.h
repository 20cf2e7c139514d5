// Page selections as people type them: "3", "last", "2-4", "1,3", "all", or lists of these
// ("1,4-last").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace faxpage {

// The pages text selects in a file of pageTotal pages, in the order given. nullopt with a
// message in error when the text does not parse or names a page beyond pageTotal.
std::optional<std::vector<int>> ParsePageList(const std::string& text, int pageTotal,
                                              std::string* error);

// A single page: a number or "last". Same errors.
std::optional<int> ParseSinglePage(const std::string& text, int pageTotal, std::string* error);

// Only the form of the text is checked (for usage errors before any file is opened).
bool PageListWellFormed(const std::string& text);

}  // namespace faxpage
