// faxpage info FILE... [--json]: one line per page and the page total of each file, or one JSON
// object (a line) per file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "json_text.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Any coding other than kGroup4 is printed as Group 3, so a further coding would need its own case
// here and in PrintJson.
void PrintText(const std::vector<PageInfo>& pages, const std::string& file) {
  for (const PageInfo& page : pages) {
    std::printf("page %d: %d x %d, Group %d, %d x %d dpi, %s\n", page.number, page.width,
                page.height, page.coding == Coding::kGroup4 ? 4 : 3, page.xDpi(), page.yDpi(),
                page.fine ? "fine" : "standard");
  }
  std::printf("%s: %zu %s\n", file.c_str(), pages.size(), pages.size() == 1 ? "page" : "pages");
}

// Prints the whole object on one line, so several files give one JSON object per line. JsonString
// supplies the quotes around the name, which is why the format has none there.
void PrintJson(const std::vector<PageInfo>& pages, const std::string& file) {
  std::printf("{\"file\": %s, \"pages\": %zu, \"page\": [", JsonString(file).c_str(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageInfo& page = pages[i];
    // The separator goes before each page but the first, so no comma trails and a file without
    // pages gives an empty array.
    std::printf(
        "%s{\"number\": %d, \"width\": %d, \"height\": %d, \"compression\": \"%s\", "
        "\"xdpi\": %d, \"ydpi\": %d}",
        i == 0 ? "" : ", ", page.number, page.width, page.height,
        page.coding == Coding::kGroup4 ? "g4" : "g3", page.xDpi(), page.yDpi());
  }
  std::printf("]}\n");
}

}  // namespace

int RunInfo(const Args& args) {
  if (args.positional.empty()) throw UsageError("info takes at least one FILE");
  // Checked before a file is opened: "- -" is refused with nothing listed, while "- a" passes.
  if (std::count_if(args.positional.begin(), args.positional.end(), IsStdStream) > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
  // A file that cannot be listed is reported and the others are still listed.
  bool allListed = true;
  for (const std::string& name : args.positional) {
    try {
      const InputFile input(name);
      const FaxFile file = OpenFaxFile(input);
      if (args.Has("--json")) {
        PrintJson(file.pages(), input.name());
      } else {
        PrintText(file.pages(), input.name());
      }
      FlushStdout();
      // Comes after the listing is printed and flushed, so a FileError thrown here leaves the
      // pages shown but still turns the exit status into failure.
      RequireSoundChain(file, input.name());
    } catch (const FileError& error) {
      // Only FileError is held to its own file; other exceptions end the loop.
      ReportError(error);
      allListed = false;
    }
  }
  return allListed ? kExitOk : kExitFailure;
}

}  // namespace faxpage
