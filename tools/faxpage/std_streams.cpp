#include "std_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "reporting.h"

namespace faxpage {
namespace {

const char kStdinName[] = "(standard input)";
const char kStdoutName[] = "(standard output)";

}  // namespace

// True for a named file that is read as a stream, without seeking: a pipe, as /dev/stdin is
// under a shell pipeline and /dev/fd/N under a process substitution, or a socket.
bool IsNamedStream(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

InputFile::InputFile(const std::string& name) : path_(name), name_(name) {
  const bool fromStdin = IsStdStream(name);
  if (!fromStdin) RefuseFolder(name);
  if (!fromStdin && !IsNamedStream(name)) return;
  // Read to its end into a copy that can be opened by name and seeked in.
  if (fromStdin) name_ = kStdinName;
  try {
    copy_.emplace(fromStdin ? StreamCopy::Read(STDIN_FILENO) : StreamCopy::Open(name));
  } catch (const Error& error) {
    throw FileError(name_, DescribeFileError(error));
  }
  path_ = copy_->path();
}

FaxFile InputFile::Open() const {
  FaxFile file = copy_ ? FaxFile::OpenDescriptor(copy_->descriptor(), name_) : FaxFile::Open(path_);
  // An interrupted edit the library finished, or read around, is news to the user.
  for (const std::string& note : file.notes()) ReportWarning(name_, note);
  return file;
}

std::vector<InputFile> OpenInputs(const std::vector<std::string>& names) {
  int fromStdin = 0;
  for (const std::string& name : names) fromStdin += IsStdStream(name) ? 1 : 0;
  if (fromStdin > 1) throw UsageError("standard input (-) can be read only once");
  std::vector<InputFile> inputs;
  inputs.reserve(names.size());
  for (const std::string& name : names) inputs.emplace_back(name);
  return inputs;
}

OutputFile::OutputFile(const std::string& name)
    : file_([&name] {
        try {
          return IsStdStream(name) ? Replacement::CreateTemporary("faxpage-stdout")
                                   : Replacement::Create(name);
        } catch (const Error& error) {
          throw FileError(IsStdStream(name) ? kStdoutName : name, error.what());
        }
      }()),
      name_(IsStdStream(name) ? kStdoutName : name),
      toStdout_(IsStdStream(name)) {}

void CopyToStdout(const std::string& path) {
  // Anything the tool printed to standard output itself goes first.
  FlushStdout();
  try {
    CopyFileToDescriptor(path, STDOUT_FILENO);
  } catch (const Error& error) {
    throw FileError(kStdoutName, error.what());
  }
}

namespace {
// The reason the first flush of standard output that failed gave: later flushes may find the
// stream's error flag set with errno saying nothing.
int stdoutFailure = 0;
}  // namespace

bool FlushStdout() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  if (stdoutFailure == 0) stdoutFailure = errno != 0 ? errno : EIO;
  return false;
}

void FinishStdout() {
  if (FlushStdout()) return;
  std::clearerr(stdout);
  throw FileError(kStdoutName,
                  std::string("writing the report failed: ") + std::strerror(stdoutFailure));
}

void RequireNewUnlessForced(const std::string& target, bool force) {
  if (IsStdStream(target)) return;
  try {
    RefuseLinkToMissingFile(target);
  } catch (const Error& error) {
    throw FileError(target, error.what());
  }
  struct stat info {};
  if (force || ::lstat(target.c_str(), &info) != 0) return;
  throw FileError(target, "the file already exists (use --force to replace it)");
}

void OutputFile::Commit(bool replace) {
  if (toStdout_) {
    CopyToStdout(file_.path());
    return;
  }
  try {
    file_.Commit(replace);
  } catch (const Error& error) {
    throw FileError(name_, error.what());
  }
}

}  // namespace faxpage
