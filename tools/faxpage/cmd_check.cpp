// faxpage check FILE...: decodes every page of every file and reports the damaged ones, then
// what else is wrong with the file's chain of pages (see file_findings.h): one line each.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "file_findings.h"
#include "filter/status.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Opens the input for reading; a file that cannot be opened or is no fax page file throws a
// FileError with the cause in words.
FaxFile OpenForCheck(const InputFile& input) {
  try {
    return FaxFile::Open(input.path());
  } catch (const Error& error) {
    if (error.code() == ErrorCode::kOpenFailed) input.Require(status::kOpenFailed);
    throw FileError(input.name(), error.what());
  }
}

// Checks one file; false when a page is damaged or anything else was found. A file that cannot
// be read throws a FileError. Messages are printed with the bar cleared first.
bool CheckFile(const InputFile& input, ProgressBar& bar) {
  const FaxFile file = OpenForCheck(input);
  const std::string& path = input.name();
  const auto report = [&](const std::string& message) {
    bar.Clear();
    if (!Quiet()) std::printf("%s: %s\n", path.c_str(), message.c_str());
  };
  const int total = static_cast<int>(file.size());
  int damaged = 0;
  int found = 0;
  for (std::size_t index = 0; index < file.size(); ++index) {
    const std::string page = "page " + std::to_string(index + 1);
    DecodedPage decoded;
    try {
      decoded = file.Decode(index);
    } catch (const Error& error) {
      ++damaged;
      report(page + " is damaged: " + error.what());
      continue;
    }
    if (decoded.damage.damaged) {
      ++damaged;
      report(page + " is damaged: " +
             DescribeDamage(decoded.damage.damagedRows, decoded.damage.firstDamagedRow));
    }
    for (const std::string& finding : PageFindings(file, index, decoded)) {
      ++found;
      report(finding);
    }
  }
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
  std::fflush(stdout);
  return damaged == 0 && found == 0;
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
