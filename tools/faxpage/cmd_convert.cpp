// faxpage convert FILE... -o TEMPLATE [-j N] [--strict] [--pdfa] [--update] [--g4]: whole fax
// page files, or folders of them, each to one PDF or TIFF (or a PBM or PNG per page), on every
// core: files are
// converted side by side, and the pages of each on every thread that has nothing else to do. A file
// that fails is reported and the others go on.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "faxpage-io/task_pool.h"
#include "jobs_option.h"
#include "page_files.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

namespace fs = std::filesystem;

constexpr char kFaxEnding[] = ".fax";

bool EndsWithFax(const std::string& name) {
  const std::size_t n = sizeof kFaxEnding - 1;
  if (name.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kFaxEnding[i])
      return false;
  }
  return true;
}

// What %f stands for: the file's name without its folder and its .fax ending.
std::string BaseName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (EndsWithFax(name)) name.resize(name.size() - (sizeof kFaxEnding - 1));
  return name;
}

// The text of a placeholder's value in a template: its percent signs doubled, so that they stay
// text for io::OutputName.
std::string Escaped(const std::string& value) {
  std::string escaped;
  for (const char c : value) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

// TEMPLATE with every %f replaced by base and every %p by folder, ready for io::OutputName.
// An empty folder takes the / behind its %p along, so that "pdf/%p/%f.pdf" gives "pdf/x.pdf"
// and "%p/%f.pdf" gives "x.pdf" (never "/x.pdf", at the root). Other % sequences are left for
// io::OutputName to read.
std::string FillTemplate(const std::string& pattern, const std::string& base,
                         const std::string& folder) {
  std::string filled;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] != '%' || (next != 'f' && next != 'p' && next != '%')) {
      filled += pattern[i];
      continue;
    }
    ++i;
    if (next == 'f') {
      filled += Escaped(base);
    } else if (next == '%') {
      filled += "%%";
    } else if (!folder.empty()) {
      filled += Escaped(folder);
    } else if (i + 1 < pattern.size() && pattern[i + 1] == '/') {
      ++i;
    }
  }
  return filled;
}

// What %p stands for: the folder of path, found under the folder argument root, relative to
// root ("2024/jan" for root/2024/jan/x.fax), or "" for a file right in root. The walk builds
// every path it finds on root, so the result never climbs out of it.
std::string FolderUnder(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.parent_path().lexically_relative(root);
  if (relative.empty() || relative == ".") return "";
  for (const fs::path& part : relative) {
    if (part == "..") throw FileError(path.string(), "lies outside " + root.string());
  }
  return relative.string();
}

// One file to convert: where it is, and its output's name.
struct Job {
  std::string input;
  std::string output;  // TEMPLATE filled in for it (page numbers still to come)
};

// The .fax files in folder and its subfolders, sorted by path; a FileError when the folder
// cannot be read.
std::vector<std::string> FaxFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && EndsWithFax(it->path().filename().string()))
      found.push_back(it->path().string());
  }
  if (error) throw FileError(folder, "cannot read the folder: " + error.message());
  std::sort(found.begin(), found.end());
  return found;
}

// Messages and the progress bar from several threads, one at a time.
class Console {
 public:
  Console(int totalPages, bool showBar) : bar_(totalPages, showBar) {}
  void PageDone(const std::string& label) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Show(++done_, label);
  }
  void Warn(const std::string& file, const std::string& message) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
    ReportWarning(file, message);
  }
  void Fail(const FileError& error) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
    ReportError(error);
  }
  void Finish() {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
  }

 private:
  std::mutex lock_;
  ProgressBar bar_;
  int done_ = 0;
};

// Converts one file; false when it failed (reported), as with strict for a damaged page, whose
// output is then not written.
bool Convert(const Job& job, io::OutputFormat format, bool strict, bool group4, bool pdfa,
             io::TaskPool& pool, Console& console) {
  try {
    const InputFile input(job.input);
    const FaxFile file = OpenFaxFile(input);
    PageTarget target;
    target.format = format;
    target.strict = strict;
    target.group4 = group4;
    target.pdfa = pdfa;
    target.name = ParseOutputName(job.output);
    // The output's folder is made when it is missing.
    const fs::path folder = fs::path(target.name.ForPage(1)).parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    std::vector<std::size_t> indices(file.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    PageEvents events;
    events.warn = [&](const std::string& message) { console.Warn(job.input, message); };
    events.pageDone = [&] { console.PageDone(job.input); };
    WritePages(file, job.input, indices, target, pool, events);
    RequireSoundChain(file, job.input);
    return true;
  } catch (const FileError& error) {
    console.Fail(error);
  } catch (const UsageError& error) {
    console.Fail(FileError(job.input, error.what()));
  } catch (const std::bad_alloc&) {
    console.Fail(FileError(job.input, "not enough memory"));
  } catch (const std::exception& error) {
    console.Fail(FileError(job.input, error.what()));
  }
  return false;
}

// When the file at path was last changed, or nothing when it is no regular file (a pipe, a
// folder, a name that does not exist).
std::optional<timespec> ModifiedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_mtim;
}

bool NotOlder(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// Whether the job's output is up to date, as make and cp -u judge it: it exists and was
// changed no earlier than the input. Outputs of a file per page are up to date when the file
// of every page is; the input is indexed to know its pages. An input that cannot be read is
// never up to date, so that converting it reports why.
bool UpToDate(const Job& job) {
  const std::optional<timespec> input = ModifiedAt(job.input);
  if (!input) return false;
  const io::OutputName name = ParseOutputName(job.output);
  std::size_t pages = 1;
  if (name.PerPage()) {
    try {
      pages = FaxFile::Open(job.input).size();
    } catch (const Error&) {
      return false;
    }
  }
  for (std::size_t page = 1; page <= pages; ++page) {
    const std::optional<timespec> output = ModifiedAt(name.ForPage(static_cast<int>(page)));
    if (!output || !NotOlder(*output, *input)) return false;
  }
  return true;
}

// "1 file converted", "3 files converted, 12 up to date, 1 failed": the summary of --update.
std::string UpdateSummary(std::size_t converted, std::size_t upToDate, std::size_t failed) {
  std::string summary = std::to_string(converted) + (converted == 1 ? " file" : " files") +
                        " converted, " + std::to_string(upToDate) + " up to date";
  if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
  return summary;
}

}  // namespace

int RunConvert(const Args& args) {
  if (args.positional.empty()) throw UsageError("convert takes at least one FILE or folder");
  const std::string* pattern = args.Value("--output");
  if (pattern == nullptr) throw UsageError("convert needs -o TEMPLATE");
  const int jobs = JobsOption(args);
  const bool strict = args.Has("--strict");
  const bool group4 = args.Has("--g4");
  const bool pdfa = args.Has("--pdfa");
  const bool update = args.Has("--update");

  // The template's form is checked once, on stand-in names.
  const std::string sample = FillTemplate(*pattern, "x", "x");
  const io::OutputName sampleName = ParseOutputName(sample);
  const std::optional<io::OutputFormat> format = io::FormatOfName(sample);
  if (!format) {
    throw UsageError("cannot tell the format of " + *pattern + " (name it .pdf, .tif, or " +
                     ".png or .pbm with a page number %d)");
  }
  if ((*format == io::OutputFormat::kPng || *format == io::OutputFormat::kPbm) &&
      !sampleName.PerPage())
    throw UsageError(".png and .pbm outputs hold one page: put a page number (%d) in " + *pattern);
  io::PageTarget sampleTarget;
  sampleTarget.format = *format;
  sampleTarget.pdfa = pdfa;
  try {
    io::CheckPageTarget(sampleTarget);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }

  // The files, folders walked for their .fax files.
  std::vector<Job> work;
  bool failed = false;
  for (const std::string& name : args.positional) {
    if (IsStdStream(name)) throw UsageError("convert reads named files, not standard input");
    std::error_code error;
    if (!fs::is_directory(name, error)) {
      work.push_back({name, FillTemplate(*pattern, BaseName(name), "")});
      continue;
    }
    try {
      const std::vector<std::string> found = FaxFilesIn(name);
      if (found.empty()) ReportWarning(name, "holds no .fax files");
      for (const std::string& path : found)
        work.push_back({path, FillTemplate(*pattern, BaseName(path), FolderUnder(name, path))});
    } catch (const FileError& fault) {
      ReportError(fault);
      failed = true;
    }
  }
  // Two inputs must not go to one output, however its name is spelled.
  std::map<std::string, std::string> writers;
  for (const Job& job : work) {
    const auto [at, added] =
        writers.emplace(fs::path(job.output).lexically_normal().string(), job.input);
    if (!added && fs::path(at->second).lexically_normal() == fs::path(job.input).lexically_normal())
      continue;  // one file named twice (itself and in its folder) is converted once
    if (!added) {
      const bool byName = pattern->find("%f") != std::string::npos;
      const bool byFolder = pattern->find("%p") != std::string::npos;
      throw UsageError(at->second + " and " + job.input + " would both be written to " +
                       ParseOutputName(job.output).ForPage(1) +
                       (!byName     ? " (put %f in TEMPLATE)"
                        : !byFolder ? " (put %p, the folder each was found in, in TEMPLATE)"
                                    : " (convert them with different templates)"));
    }
  }
  std::erase_if(work, [&](const Job& job) {
    return writers[fs::path(job.output).lexically_normal().string()] != job.input;
  });
  // With --update, outputs no older than their inputs stay as they are.
  const std::size_t listed = work.size();
  if (update) std::erase_if(work, UpToDate);
  const std::size_t upToDate = listed - work.size();

  io::TaskPool pool(jobs);
  // The bar counts pages, so the files are indexed once beforehand when it shows.
  const bool showBar = !Quiet() && ProgressBar::OnTerminal();
  int totalPages = 0;
  if (showBar) {
    std::vector<int> counts(work.size(), 0);
    pool.ForEach(work.size(), [&](std::size_t i) {
      try {
        counts[i] = static_cast<int>(FaxFile::Open(work[i].input).size());
      } catch (const std::exception&) {
        // Reported when the file's turn comes.
      }
    });
    for (const int count : counts) totalPages += count;
  }
  Console console(totalPages, showBar);
  std::vector<char> ok(work.size(), 0);
  pool.ForEach(work.size(), [&](std::size_t i) {
    ok[i] = Convert(work[i], *format, strict, group4, pdfa, pool, console);
  });
  console.Finish();
  const auto failures = static_cast<std::size_t>(std::count(ok.begin(), ok.end(), 0));
  if (update && !Quiet()) {
    std::printf("%s\n", UpdateSummary(work.size() - failures, upToDate, failures).c_str());
    FlushStdout();
  }
  failed = failed || failures > 0;
  return failed ? kExitFailure : kExitOk;
}

}  // namespace faxpage
