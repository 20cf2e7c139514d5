// faxpage check FILE...: decodes every page of every file and reports the damaged ones.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "fax_access.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Checks one file; false when a page is damaged. A file that cannot be read throws a
// FileError. Messages are printed with the bar cleared first.
bool CheckFile(const InputFile& input, ProgressBar& bar) {
  const FaxFile file = OpenFaxFile(input);
  const std::string& path = input.name();
  const int total = static_cast<int>(file.size());
  int damaged = 0;
  bool lastDamaged = false;
  for (std::size_t index = 0; index < file.size(); ++index) {
    const DecodedPage page = OnFaxFile(input.path(), path, [&] { return file.Decode(index); });
    if (!page.damage.damaged) continue;
    ++damaged;
    lastDamaged = index + 1 == file.size();
    bar.Clear();
    const std::string cause = DescribeDamage(page.damage.damagedRows, page.damage.firstDamagedRow);
    if (!Quiet())
      std::printf("%s: page %zu is damaged: %s\n", path.c_str(), index + 1, cause.c_str());
  }
  // A chain that breaks off is damage at its last page: the pages behind it cannot be found.
  if (const std::string fault = DescribeChainFault(file); !fault.empty()) {
    if (!lastDamaged) ++damaged;
    bar.Clear();
    if (!Quiet()) std::printf("%s: %s\n", path.c_str(), fault.c_str());
  }
  bar.Clear();
  if (Quiet()) {
    // The exit status says it all.
  } else if (damaged == 0) {
    std::printf("%s: %d %s, no damage\n", path.c_str(), total, total == 1 ? "page" : "pages");
  } else {
    std::printf("%s: %d of %d %s damaged\n", path.c_str(), damaged, total,
                total == 1 ? "page" : "pages");
  }
  std::fflush(stdout);
  return damaged == 0;
}

}  // namespace

int RunCheck(const Args& args) {
  if (args.positional.empty()) throw UsageError("check takes at least one FILE");
  if (std::count_if(args.positional.begin(), args.positional.end(), IsStdStream) > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
  const int count = static_cast<int>(args.positional.size());
  ProgressBar bar(count, count > 1 && !Quiet());
  bool allGood = true;
  for (int i = 0; i < count; ++i) {
    bar.Show(i, args.positional[i]);
    // An unreadable file is reported and counts as a failure; the other files are still
    // checked.
    try {
      allGood = CheckFile(InputFile(args.positional[i]), bar) && allGood;
    } catch (const FileError& error) {
      bar.Clear();
      ReportError(error);
      allGood = false;
    }
  }
  bar.Show(count, "done");
  bar.Clear();
  return allGood ? kExitOk : kExitFailure;
}

}  // namespace faxpage
