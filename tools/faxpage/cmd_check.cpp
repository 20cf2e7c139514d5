// faxpage check FILE...: decodes every page of every file and reports the damaged ones.
#include <cstdio>

#include "commands.h"
#include "faxhost/fax_file.h"
#include "faxhost/status_message.h"
#include "progress_bar.h"
#include "reporting.h"

namespace faxpage {
namespace {

// Checks one file; false when it is damaged or unreadable. Messages are printed with the bar
// cleared first.
bool CheckFile(const std::string& path, ProgressBar& bar) {
  const faxhost::FaxFile file(path);
  int total = 0;
  if (const std::int32_t status = file.CountPages(&total); status != 1) {
    bar.Clear();
    ReportError(path, DescribeFileStatus(path, status));
    return false;
  }
  int damaged = 0;
  for (int number = 1; number <= total; ++number) {
    faxhost::Bitmap bitmap;
    const std::int32_t status = file.LoadPage(number, &bitmap);
    if (status == 1) continue;
    ++damaged;
    bar.Clear();
    const std::string cause = status == faxhost::kDamagedData
                                  ? DescribeDamage(bitmap.damagedRows(), bitmap.firstDamagedRow())
                                  : DescribeFileStatus(path, status);
    std::printf("%s: page %d is damaged: %s\n", path.c_str(), number, cause.c_str());
  }
  bar.Clear();
  if (damaged == 0) {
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
  const int count = static_cast<int>(args.positional.size());
  ProgressBar bar(count, count > 1);
  bool allGood = true;
  for (int i = 0; i < count; ++i) {
    bar.Show(i, args.positional[i]);
    allGood = CheckFile(args.positional[i], bar) && allGood;
  }
  bar.Show(count, "done");
  bar.Clear();
  return allGood ? kExitOk : kExitFailure;
}

}  // namespace faxpage
