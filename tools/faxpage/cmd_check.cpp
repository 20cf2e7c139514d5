// faxpage check FILE... [-j N]: decodes every page of every file, on every core, and reports
// the damaged ones in page order, then what else is wrong with the file's chain of pages (see
// faxpage/findings.h): one line each.
#include <algorithm>
#include <cstdio>
#include <new>

#include "commands.h"
#include "fax_access.h"
#include "faxpage-io/task_pool.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "faxpage/findings.h"
#include "jobs_option.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Pages decoded ahead of the one reported, per thread.
constexpr std::size_t kPagesAheadPerThread = 4;

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Opens the input for reading; a file that cannot be opened or is no fax page file throws a
// FileError with the cause in words.
FaxFile OpenForCheck(const InputFile& input) {
  try {
    return input.Open();
  } catch (const Error& error) {
    if (error.code() == ErrorCode::kOpenFailed) ThrowFileError(error, input.name());
    throw FileError(input.name(), error.what());
  }
}

// Checks one file; false when a page is damaged or anything else was found. A file that cannot
// be read throws a FileError. Messages are printed with the bar cleared first.
bool CheckFile(const InputFile& input, io::TaskPool& pool, ProgressBar& bar) {
  const FaxFile file = OpenForCheck(input);
  const std::string& path = input.name();
  const auto report = [&](const std::string& message) {
    bar.Clear();
    if (!Quiet()) std::printf("%s: %s\n", path.c_str(), message.c_str());
  };
  const int total = static_cast<int>(file.size());
  int damaged = 0;
  int found = 0;
  pool.Ordered<PageCheck>(
      file.size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&file](std::size_t index) { return CheckPage(file, index); },
      [&](std::size_t, const PageCheck& page) {
        damaged += page.damaged ? 1 : 0;
        found += page.findings;
        for (const std::string& line : page.lines) report(line);
      });
  for (const std::string& finding : ChainFindings(file)) {
    ++found;
    report(finding);
  }
  bar.Clear();
  if (!Quiet()) {
    std::string summary = damaged == 0 ? Count(total, "page", "pages")
                                       : std::to_string(damaged) + " of " +
                                             Count(total, "page", "pages") + " damaged";
    if (found > 0) {
      summary += damaged == 0 ? ", " + Count(found, "problem", "problems") + " found"
                              : ", " + Count(found, "more problem", "more problems") + " found";
    } else if (damaged == 0) {
      summary += ", no damage";
    }
    std::printf("%s: %s\n", path.c_str(), summary.c_str());
  }
  FlushStdout();
  return damaged == 0 && found == 0;
}

}  // namespace

int RunCheck(const Args& args) {
  if (args.positional.empty()) throw UsageError("check takes at least one FILE");
  if (std::count_if(args.positional.begin(), args.positional.end(), IsStdStream) > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
  io::TaskPool pool(JobsOption(args));
  const int count = static_cast<int>(args.positional.size());
  ProgressBar bar(count, count > 1 && !Quiet());
  bool allGood = true;
  for (int i = 0; i < count; ++i) {
    bar.Show(i, args.positional[i]);
    // An unreadable file is reported and counts as a failure; the other files are still
    // checked.
    try {
      const InputFile input(args.positional[i]);
      try {
        allGood = CheckFile(input, pool, bar) && allGood;
      } catch (const std::bad_alloc&) {
        // A page too large for the machine: say which file it was.
        throw FileError(input.name(), "not enough memory");
      }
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
