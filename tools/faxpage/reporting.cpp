/*
 * Puts errors and warnings into words for standard error; DescribeCause alone holds the folder
 * wording, which DescribeFileError and RefuseFolder share.
 */
#include "reporting.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

namespace faxpage {

void ReportError(const FileError& error) {
  std::fprintf(stderr, "faxpage: %s: %s\n", error.file().c_str(), error.what());
}

namespace {
bool quietRun = false;
}  // namespace

void SetQuiet(bool quiet) {
  quietRun = quiet;
}

bool Quiet() {
  return quietRun;
}

void ReportWarning(const std::string& file, const std::string& message) {
  if (quietRun) return;
  std::fprintf(stderr, "faxpage: warning: %s: %s\n", file.c_str(), message.c_str());
}

std::string DescribeCause(const std::error_code& cause) {
  if (cause == std::errc::is_a_directory) return "is a folder, not a file";
  return cause.message();
}

std::string DescribeFileError(const Error& error) {
  // Tested before the code, since a folder can open for reading and fail only later, under another
  // code than kOpenFailed.
  if (error.cause() == std::errc::is_a_directory) return DescribeCause(error.cause());
  switch (error.code()) {
    case ErrorCode::kOpenFailed:
      // A cause of value 0 tests false, leaving the code's own text.
      return error.cause() ? DescribeCause(error.cause()) : Describe(error.code());
    case ErrorCode::kNotFaxFile:
      return Describe(error.code());
    default:
      return error.what();
  }
}

void RefuseFolder(const std::string& name) {
  // stat follows links, so a link to a folder is refused too; a name it cannot reach passes
  // without an error.
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw FileError(name, DescribeCause(std::make_error_code(std::errc::is_a_directory)));
}

}  // namespace faxpage
