#include "std_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "errors.h"
#include "file_descriptor.h"
#include "reporting.h"

namespace faxpage {
namespace {

const char kStdinName[] = "(standard input)";
const char kStdoutName[] = "(standard output)";

// A new hidden file in the system's temporary folder (TMPDIR), removed when the object goes.
Replacement TemporaryFile(const char* purpose, const std::string& shownName) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  try {
    return Replacement::Create((folder / purpose).string());
  } catch (const Error& error) {
    throw FileError(shownName, error.what());
  }
}

// Copies everything from one descriptor to the other; false with "reading: ..." or
// "writing: ..." in error.
bool CopyStream(int from, int to, std::string* error) {
  std::vector<char> buffer(1 << 16);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = std::string("reading: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
      *error = std::string("writing: ") + std::strerror(errno);
      return false;
    }
  }
}

}  // namespace

// True for a named file that is read as a stream, without seeking: a pipe, as /dev/stdin is
// under a shell pipeline and /dev/fd/N under a process substitution, or a socket.
bool IsNamedStream(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

InputFile::InputFile(const std::string& name) : path_(name), name_(name) {
  const bool fromStdin = IsStdStream(name);
  if (!fromStdin && !IsNamedStream(name)) return;
  // Read to its end into a copy that can be opened by name and seeked in.
  if (fromStdin) name_ = kStdinName;
  const Fd named(fromStdin ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fromStdin && named.get() < 0) throw FileError(name_, std::strerror(errno));
  try {
    copy_.emplace(StreamCopy::Read(fromStdin ? STDIN_FILENO : named.get()));
  } catch (const Error& error) {
    throw FileError(name_, error.what());
  }
  path_ = copy_->path();
}

FaxFile InputFile::Open() const {
  return copy_ ? FaxFile::OpenDescriptor(copy_->descriptor(), name_) : FaxFile::Open(path_);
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
        if (IsStdStream(name)) return TemporaryFile("faxpage-stdout", kStdoutName);
        try {
          return Replacement::Create(name);
        } catch (const Error& error) {
          throw FileError(name, error.what());
        }
      }()),
      name_(IsStdStream(name) ? kStdoutName : name),
      toStdout_(IsStdStream(name)) {}

void CopyToStdout(const std::string& path) {
  // Anything the tool printed to standard output itself goes first.
  std::fflush(stdout);
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw FileError(kStdoutName, std::strerror(errno));
  std::string error;
  if (!CopyStream(in.get(), STDOUT_FILENO, &error)) throw FileError(kStdoutName, error);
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
