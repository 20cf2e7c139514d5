// Page selections as people type them: "3", "last", "2-4", "1,3", "all", or lists of these
// ("1,4-last"). The form is checked first, without the file: a text that is no page list, a
// page 0 or a range that runs backwards is a mistake in the command line. Only then is the
// selection held against the file's page total, which a well-formed list may pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace faxpage {

class PageSelection {
 public:
  // The selection text stands for. Throws UsageError when it is no page list: an empty or
  // unknown term, a page 0, a range that runs backwards (3-1, or from last to a number).
  static PageSelection Parse(const std::string& text);

  // The pages selected in a file of pageTotal pages, in the order given (repeats kept).
  // nullopt with "page 7 does not exist (the file has 3 pages)" in error when a page lies
  // beyond the file.
  std::optional<std::vector<int>> Resolve(int pageTotal, std::string* error) const;

  // Whether the selection can name more than one page.
  bool Several() const;

 private:
  // One term of the list, both ends inclusive; kLast stands for the last page.
  struct Range {
    int first;
    int last;
  };
  static constexpr int kLast = 0;

  std::vector<Range> ranges_;
};

// "page 7 does not exist (the file has 3 pages)"
std::string NoSuchPageMessage(int page, int pageTotal);

}  // namespace faxpage
