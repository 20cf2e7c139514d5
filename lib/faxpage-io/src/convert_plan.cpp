#include "faxpage-io/convert_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include "faxpage/faxpage.h"

namespace faxpage::io {
namespace {

namespace fs = std::filesystem;

constexpr char kFaxEnding[] = ".fax";

// What %f stands for: the file's name without its folder and its .fax ending.
std::string BaseName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (HasFaxEnding(name)) name.resize(name.size() - (sizeof kFaxEnding - 1));
  return name;
}

// The text of a placeholder's value in a template: its percent signs doubled, so that they stay
// text for OutputName.
std::string Escaped(const std::string& value) {
  std::string escaped;
  for (const char c : value) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

// pattern with every %f replaced by base and every %p by folder, ready for OutputName. An
// empty folder takes the / behind its %p along, so that "pdf/%p/%f.pdf" gives "pdf/x.pdf" and
// "%p/%f.pdf" gives "x.pdf" (never "/x.pdf", at the root). Other % sequences are left for
// OutputName to read.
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

// What %p stands for: the folder of path, found under the folder source root, relative to it
// ("2024/jan" for root/2024/jan/x.fax), or "" for a file right in root; nothing for a path
// that climbs out of root (the walk builds every path on root, so it never does).
std::optional<std::string> FolderUnder(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.parent_path().lexically_relative(root);
  if (relative.empty() || relative == ".") return "";
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return relative.string();
}

// The .fax files in folder and its subfolders, sorted by path; std::system_error when the
// folder cannot be read.
std::vector<std::string> FaxFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && HasFaxEnding(it->path().filename().string()))
      found.push_back(it->path().string());
  }
  if (error) throw std::system_error(error);
  std::sort(found.begin(), found.end());
  return found;
}

// The format of pattern's outputs, and whether it names a file per page; std::invalid_argument
// when the format cannot be told or does not hold the pages it would be given.
std::pair<OutputFormat, bool> FormatOfTemplate(const std::string& pattern) {
  // The template's form is checked once, on stand-in names.
  const std::string sample = FillTemplate(pattern, "x", "x");
  const OutputName sampleName = OutputName::Parse(sample);
  const std::optional<OutputFormat> format = FormatOfName(sample);
  if (!format) {
    throw std::invalid_argument("cannot tell the format of " + pattern +
                                " (name it .pdf, .tif, or .png or .pbm with a page number %d)");
  }
  if ((*format == OutputFormat::kPng || *format == OutputFormat::kPbm) && !sampleName.PerPage())
    throw std::invalid_argument(".png and .pbm outputs hold one page: put a page number (%d) in " +
                                pattern);
  return {*format, sampleName.PerPage()};
}

// Removes from jobs a file named twice (itself and in its folder); throws std::invalid_argument
// for two inputs that would be written to one output.
void KeepOneWriterEach(std::vector<ConvertJob>& jobs, const std::string& pattern) {
  std::map<std::string, std::string> writers;
  for (const ConvertJob& job : jobs) {
    const auto [at, added] =
        writers.emplace(fs::path(job.output).lexically_normal().string(), job.input);
    if (!added && fs::path(at->second).lexically_normal() == fs::path(job.input).lexically_normal())
      continue;
    if (!added) {
      const bool byName = pattern.find("%f") != std::string::npos;
      const bool byFolder = pattern.find("%p") != std::string::npos;
      throw std::invalid_argument(at->second + " and " + job.input + " would both be written to " +
                                  OutputName::Parse(job.output).ForPage(1) +
                                  (!byName ? " (put %f in TEMPLATE)"
                                   : !byFolder
                                       ? " (put %p, the folder each was found in, in TEMPLATE)"
                                       : " (convert them with different templates)"));
    }
  }
  std::erase_if(jobs, [&](const ConvertJob& job) {
    return writers[fs::path(job.output).lexically_normal().string()] != job.input;
  });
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

}  // namespace

bool HasFaxEnding(const std::string& name) {
  const std::size_t n = sizeof kFaxEnding - 1;
  if (name.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kFaxEnding[i])
      return false;
  }
  return true;
}

ConvertPlan PlanConvert(const std::vector<std::string>& sources, const std::string& pattern) {
  ConvertPlan plan;
  std::tie(plan.format, plan.perPage) = FormatOfTemplate(pattern);
  for (const std::string& name : sources) {
    std::error_code error;
    if (!fs::is_directory(name, error)) {
      plan.jobs.push_back({name, FillTemplate(pattern, BaseName(name), "")});
      continue;
    }
    std::vector<std::string> found;
    try {
      found = FaxFilesIn(name);
    } catch (const std::system_error& fault) {
      plan.failures.push_back({name, "cannot read the folder: " + fault.code().message()});
      continue;
    }
    if (found.empty()) plan.warnings.push_back({name, "holds no .fax files"});
    for (const std::string& path : found) {
      const std::optional<std::string> folder = FolderUnder(name, path);
      if (!folder) {
        plan.failures.push_back({path, "lies outside " + name});
        continue;
      }
      plan.jobs.push_back({path, FillTemplate(pattern, BaseName(path), *folder)});
    }
  }
  KeepOneWriterEach(plan.jobs, pattern);
  return plan;
}

bool UpToDate(const ConvertJob& job) {
  const std::optional<timespec> input = ModifiedAt(job.input);
  if (!input) return false;
  const OutputName name = OutputName::Parse(job.output);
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

}  // namespace faxpage::io
