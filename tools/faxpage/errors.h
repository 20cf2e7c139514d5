// The tool's exit statuses and the two errors that end a command: a mistake in how the tool
// was called (exit status 2) and a request the files cannot satisfy (exit status 1). Commands
// throw them; main prints them once, in one form, and turns them into the exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace faxpage {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A mistake in how the tool was called; main prints it with the command's usage line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A well-formed request that failed on a file: the file could not be read or written, holds
// no such page, is no fax page file, ... main prints "faxpage: FILE: message" and exits with 1.
// Working copies and half-written outputs are removed as the error unwinds.
class FileError : public std::runtime_error {
 public:
  FileError(std::string file, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)) {}
  // The name of the file as the user gave it.
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace faxpage
