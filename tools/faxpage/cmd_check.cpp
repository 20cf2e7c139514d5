// faxpage check FILE... [-j N]: decodes every page of every file, on every core, and reports
// the damaged ones in page order.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "faxout/task_pool.h"
#include "page_output.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Pages decoded ahead of the one reported, per thread.
constexpr std::size_t kPagesAheadPerThread = 4;

// Checks one file; false when a page is damaged. A file that cannot be read throws a
// FileError. Messages are printed with the bar cleared first.
bool CheckFile(const InputFile& input, faxout::TaskPool& pool, ProgressBar& bar) {
  const FaxFile file = OpenIndexed(input);
  const std::string& path = input.name();
  const int total = static_cast<int>(file.size());
  int damaged = 0;
  try {
    pool.Ordered<Damage>(
        file.size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
        [&file](std::size_t index) { return file.Decode(index).damage; },
        [&](std::size_t index, const Damage& damage) {
          if (!damage.damaged) return;
          ++damaged;
          bar.Clear();
          const std::string cause = DescribeDamage(damage.damagedRows, damage.firstDamagedRow);
          if (!Quiet())
            std::printf("%s: page %zu is damaged: %s\n", path.c_str(), index + 1, cause.c_str());
        });
  } catch (const Error& error) {
    throw FileError(path, error.what());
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
  faxout::TaskPool pool(JobsOption(args));
  const int count = static_cast<int>(args.positional.size());
  ProgressBar bar(count, count > 1 && !Quiet());
  bool allGood = true;
  for (int i = 0; i < count; ++i) {
    bar.Show(i, args.positional[i]);
    // An unreadable file is reported and counts as a failure; the other files are still
    // checked.
    try {
      allGood = CheckFile(InputFile(args.positional[i]), pool, bar) && allGood;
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
