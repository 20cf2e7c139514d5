// faxpage check FILE...: decodes every page of every file and reports the damaged ones.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "faxhost/fax_file.h"
#include "faxhost/status_message.h"
#include "filter/status.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Checks one file; false when a page is damaged. A file that cannot be read throws a
// FileError. Messages are printed with the bar cleared first.
bool CheckFile(const InputFile& input, ProgressBar& bar) {
  const faxhost::FaxFile file(input.path());
  const std::string& path = input.name();
  int total = 0;
  input.Require(file.CountPages(&total));
  int damaged = 0;
  for (int number = 1; number <= total; ++number) {
    faxhost::Bitmap bitmap;
    const std::int32_t status = file.LoadPage(number, &bitmap);
    if (status == status::kSuccess) continue;
    ++damaged;
    bar.Clear();
    const std::string cause = status == faxhost::kDamagedData
                                  ? DescribeDamage(bitmap.damagedRows(), bitmap.firstDamagedRow())
                                  : DescribeFileStatus(input.path(), status);
    if (!Quiet()) std::printf("%s: page %d is damaged: %s\n", path.c_str(), number, cause.c_str());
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
