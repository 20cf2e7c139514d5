#include "page_list.h"

#include <cctype>

#include "errors.h"

namespace faxpage {
namespace {

// Page numbers are at most nine digits: any larger is no page a file can hold either.
constexpr std::size_t kMaxDigits = 9;

const char kPageListHint[] = " (try 3, last, 2-4, 3-, 1,3 or all)";

// Keeps empty parts, so 1,,3 gives an empty middle word that Parse then refuses, and an empty text
// gives one empty part rather than none.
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

}  // namespace

PageSelection PageSelection::Parse(const std::string& text) {
  const auto notAList = [&text] {
    return UsageError("\"" + text + "\" is not a page list" + kPageListHint);
  };
  // A page number or "last"; kLast for "last".
  const auto term = [&](const std::string& word) {
    if (word == "last") return kLast;
    if (word.empty() || word.size() > kMaxDigits) throw notAList();
    int value = 0;
    for (const char c : word) {
      if (!std::isdigit(static_cast<unsigned char>(c))) throw notAList();
      value = value * 10 + (c - '0');
    }
    if (value == 0) throw UsageError("\"" + text + "\": pages are numbered from 1");
    return value;
  };

  PageSelection selection;
  if (text == "all") {
    selection.ranges_.push_back({1, kLast});
    return selection;
  }
  for (const std::string& part : Split(text, ',')) {
    const std::vector<std::string> ends = Split(part, '-');
    if (ends.size() > 2) throw notAList();
    // "3-" is open: page 3 to the last.
    const bool open = ends.size() == 2 && ends.back().empty();
    const Range range{term(ends.front()), open ? kLast : term(ends.back())};
    const bool backwards = range.first == kLast ? range.last != kLast
                                                : range.last != kLast && range.first > range.last;
    if (backwards) throw UsageError("page range " + part + " runs backwards");
    selection.ranges_.push_back(range);
  }
  return selection;
}

std::optional<std::vector<int>> PageSelection::Resolve(int pageTotal, std::string* error) const {
  std::vector<int> pages;
  for (const Range& range : ranges_) {
    // 3-last in a file of 2 pages becomes 3 to 2, which the check below reports as page 3 missing
    // instead of selecting nothing.
    const int first = range.first == kLast ? pageTotal : range.first;
    const int last = range.last == kLast ? pageTotal : range.last;
    // The first page beyond the file is the one named: the range's end, or its start when
    // both lie beyond.
    if (first > pageTotal || last > pageTotal) {
      *error = NoSuchPageMessage(first > pageTotal ? first : last, pageTotal);
      return std::nullopt;
    }
    for (int page = first; page <= last; ++page) pages.push_back(page);
  }
  return pages;
}

// Judged without a page total, so "all" counts as several even for a one-page file. Needs at least
// one range, which Parse always stores.
bool PageSelection::Several() const {
  return ranges_.size() > 1 || ranges_.front().first != ranges_.front().last;
}

std::string NoSuchPageMessage(int page, int pageTotal) {
  return "page " + std::to_string(page) + " does not exist (the file has " +
         std::to_string(pageTotal) + (pageTotal == 1 ? " page)" : " pages)");
}

}  // namespace faxpage
