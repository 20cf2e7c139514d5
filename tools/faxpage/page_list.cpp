#include "page_list.h"

#include <cctype>

namespace faxpage {
namespace {

// A page term: a positive number or "last" (0 stands for "last" until the total is known).
std::optional<int> ParseTerm(const std::string& text) {
  if (text == "last") return 0;
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return std::nullopt;
  return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

struct Range {
  int first;
  int last;
};

std::optional<std::vector<Range>> ParseRanges(const std::string& text) {
  std::vector<Range> ranges;
  if (text == "all") return std::vector<Range>{{1, 0}};
  for (const std::string& part : Split(text, ',')) {
    const std::size_t dash = part.find('-');
    if (dash == std::string::npos) {
      auto page = ParseTerm(part);
      if (!page) return std::nullopt;
      ranges.push_back({*page, *page});
    } else {
      auto first = ParseTerm(part.substr(0, dash));
      auto last = ParseTerm(part.substr(dash + 1));
      if (!first || !last) return std::nullopt;
      ranges.push_back({*first, *last});
    }
  }
  return ranges;
}

std::string NoSuchPage(int page, int total) {
  return "page " + std::to_string(page) + " does not exist (the file has " + std::to_string(total) +
         (total == 1 ? " page)" : " pages)");
}

}  // namespace

bool PageListWellFormed(const std::string& text) {
  return ParseRanges(text).has_value();
}

std::optional<std::vector<int>> ParsePageList(const std::string& text, int pageTotal,
                                              std::string* error) {
  const auto ranges = ParseRanges(text);
  if (!ranges) {
    *error = "\"" + text + "\" is not a page list (try 3, last, 2-4, 1,3 or all)";
    return std::nullopt;
  }
  std::vector<int> pages;
  for (Range range : *ranges) {
    const int first = range.first == 0 ? pageTotal : range.first;
    const int last = range.last == 0 ? pageTotal : range.last;
    for (int page : {first, last}) {
      if (page > pageTotal) {
        *error = NoSuchPage(page, pageTotal);
        return std::nullopt;
      }
    }
    if (first > last) {
      *error =
          "page range " + std::to_string(first) + "-" + std::to_string(last) + " runs backwards";
      return std::nullopt;
    }
    for (int page = first; page <= last; ++page) pages.push_back(page);
  }
  return pages;
}

std::optional<int> ParseSinglePage(const std::string& text, int pageTotal, std::string* error) {
  const auto page = ParseTerm(text);
  if (!page) {
    *error = "\"" + text + "\" is not a page number (a number from 1, or last)";
    return std::nullopt;
  }
  const int number = *page == 0 ? pageTotal : *page;
  if (number > pageTotal) {
    *error = NoSuchPage(number, pageTotal);
    return std::nullopt;
  }
  return number;
}

}  // namespace faxpage
