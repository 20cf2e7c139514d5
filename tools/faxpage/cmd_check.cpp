// faxpage check FILE... [-j N] [--json]: decodes every page of every file, on every core, and
// reports the damaged ones in page order, then what else is wrong with the file's chain of
// pages (see faxpage/findings.h): one line each, or one JSON object per file.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "faxpage-io/task_pool.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "faxpage/findings.h"
#include "faxpage/recover.h"
#include "jobs_option.h"
#include "json_text.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Pages decoded ahead of the one reported, per thread.
constexpr std::size_t kPagesAheadPerThread = 4;

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What checking one file found.
struct FileCheck {
  std::size_t pages = 0;
  int damaged = 0;                // pages damaged
  std::vector<Finding> problems;  // in the order reported: page by page, then the chain
  bool sound() const { return problems.empty(); }
};

// The summary line of a file checked: "3 pages, no damage", "1 of 3 pages damaged, 2 more
// problems found".
std::string Summary(const FileCheck& check) {
  const std::size_t found = check.problems.size() - static_cast<std::size_t>(check.damaged);
  std::string summary = check.damaged == 0 ? Count(check.pages, "page", "pages")
                                           : std::to_string(check.damaged) + " of " +
                                                 Count(check.pages, "page", "pages") + " damaged";
  if (found > 0) {
    summary += check.damaged == 0 ? ", " + Count(found, "problem", "problems") + " found"
                                  : ", " + Count(found, "more problem", "more problems") + " found";
  } else if (check.damaged == 0) {
    summary += ", no damage";
  }
  return summary;
}

// One problem as a JSON object: {"page": N or null, "kind": ..., "rows": {"first", "count"},
// "bytes": {"begin", "end"}, "message": ...}, rows and bytes only where they are known.
std::string ProblemJson(const Finding& problem) {
  std::string json =
      "{\"page\": " + (problem.page > 0 ? std::to_string(problem.page) : std::string("null")) +
      ", \"kind\": \"" + FindingName(problem.kind) + "\"";
  if (problem.rows > 0) {
    json += ", \"rows\": {\"first\": " + std::to_string(problem.firstRow) +
            ", \"count\": " + std::to_string(problem.rows) + "}";
  }
  if (problem.end > problem.begin) {
    json += ", \"bytes\": {\"begin\": " + std::to_string(problem.begin) +
            ", \"end\": " + std::to_string(problem.end) + "}";
  }
  return json + ", \"message\": " + JsonString(problem.message) + "}";
}

// The JSON line of a file checked.
std::string FileJson(const std::string& name, const FileCheck& check) {
  std::string json = "{\"file\": " + JsonString(name) +
                     ", \"ok\": " + (check.sound() ? "true" : "false") +
                     ", \"pages\": " + std::to_string(check.pages) +
                     ", \"damaged\": " + std::to_string(check.damaged) + ", \"problems\": [";
  for (std::size_t i = 0; i < check.problems.size(); ++i)
    json += (i == 0 ? "" : ", ") + ProblemJson(check.problems[i]);
  return json + "]}";
}

// The JSON line of a file that could not be checked: its error in words, and the pages
// recover finds in it when it is no fax page file.
std::string FailedJson(const std::string& name, const std::string& error,
                       std::optional<std::size_t> recoverable) {
  return "{\"file\": " + JsonString(name) + ", \"ok\": false, \"error\": " + JsonString(error) +
         (recoverable ? ", \"recoverablePages\": " + std::to_string(*recoverable) : "") + "}";
}

// The pages recover finds in a file that is not readable as a chain of pages (its first
// header damaged or gone, bytes put in front of it), found without writing them; nothing
// when it finds none or cannot read the file.
std::optional<std::size_t> RecoverablePages(const InputFile& input) {
  try {
    const std::size_t found = RecoverPages(input.path(), [](const EncodedPage&) {}).pages.size();
    if (found > 0) return found;
  } catch (const std::exception&) {
    // Reading failed or memory ran out: the file's own error stands alone.
  }
  return std::nullopt;
}

// A file name as a word of a shell command line: quoted when it holds anything but letters,
// digits and . _ - / + , : @ %.
std::string ShellWord(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._-/+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return name;
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command that recovers the pages of input: "faxpage recover x.fax -o FIXED"; a name
// that starts with - goes behind -- (standard input is "-" itself).
std::string RecoverCommand(const std::string& given) {
  const std::string word = IsStdStream(given) ? "-" : ShellWord(given);
  if (word.size() > 1 && word[0] == '-') return "faxpage recover -o FIXED -- " + word;
  return "faxpage recover " + word + " -o FIXED";
}

// Opens the input for checking. A file that cannot be opened or is no fax page file throws a
// FileError with the cause in words; when it is no fax page file but recover finds pages in
// it, the words say so and name the command, and recoverable holds their number.
FaxFile OpenForCheck(const InputFile& input, const std::string& given,
                     std::optional<std::size_t>& recoverable) {
  try {
    return input.Open();
  } catch (const Error& error) {
    if (error.code() == ErrorCode::kNotFaxFile) recoverable = RecoverablePages(input);
    if (!recoverable) ThrowFileError(error, input.name());
    throw FileError(input.name(), DescribeFileError(error) +
                                      ": it does not start with a page header, but `" +
                                      RecoverCommand(given) + "` finds " +
                                      Count(*recoverable, "page", "pages") + " in it");
  }
}

// Checks one opened file; each problem is handed to found as it is known, in page order then
// the chain's.
FileCheck CheckFile(const FaxFile& file, io::TaskPool& pool,
                    const std::function<void(const Finding&)>& found) {
  FileCheck check;
  check.pages = file.size();
  pool.Ordered<PageCheck>(
      file.size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&file](std::size_t index) { return CheckPage(file, index); },
      [&](std::size_t, PageCheck page) {
        check.damaged += page.damaged ? 1 : 0;
        for (Finding& problem : page.problems) {
          found(problem);
          check.problems.push_back(std::move(problem));
        }
      });
  for (Finding& finding : ChainFindings(file)) {
    found(finding);
    check.problems.push_back(std::move(finding));
  }
  return check;
}

}  // namespace

int RunCheck(const Args& args) {
  if (args.positional.empty()) throw UsageError("check takes at least one FILE");
  if (std::count_if(args.positional.begin(), args.positional.end(), IsStdStream) > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
  const bool json = args.Has("--json");
  io::TaskPool pool(JobsOption(args));
  const int count = static_cast<int>(args.positional.size());
  ProgressBar bar(count, count > 1 && !Quiet());
  // What is printed on standard output: a line of the report, with the bar cleared first.
  const auto print = [&](const std::string& line) {
    bar.Clear();
    if (!Quiet()) std::printf("%s\n", line.c_str());
  };
  bool allGood = true;
  for (int i = 0; i < count; ++i) {
    const std::string& given = args.positional[i];
    bar.Show(i, given);
    // An unreadable file is reported and counts as a failure; the other files are still
    // checked.
    std::optional<std::size_t> recoverable;
    std::string shown = IsStdStream(given) ? "(standard input)" : given;
    try {
      const InputFile input(given);
      shown = input.name();
      try {
        const FaxFile file = OpenForCheck(input, given, recoverable);
        const FileCheck check = CheckFile(file, pool, [&](const Finding& problem) {
          if (!json) print(shown + ": " + problem.message);
        });
        print(json ? FileJson(shown, check) : shown + ": " + Summary(check));
        allGood = check.sound() && allGood;
      } catch (const std::bad_alloc&) {
        // A page too large for the machine: say which file it was.
        throw FileError(input.name(), "not enough memory");
      }
    } catch (const FileError& error) {
      bar.Clear();
      ReportError(error);
      if (json) print(FailedJson(shown, error.what(), recoverable));
      allGood = false;
    }
    FlushStdout();
  }
  bar.Show(count, "done");
  bar.Clear();
  return allGood ? kExitOk : kExitFailure;
}

}  // namespace faxpage
