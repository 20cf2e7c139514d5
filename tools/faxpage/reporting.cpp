#include "reporting.h"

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

std::string DescribeFileError(const Error& error) {
  if (error.cause() == std::errc::is_a_directory) return "is a folder, not a file";
  switch (error.code()) {
    case ErrorCode::kOpenFailed:
      return error.cause() ? error.cause().message() : Describe(error.code());
    case ErrorCode::kNotFaxFile:
      return Describe(error.code());
    default:
      return error.what();
  }
}

}  // namespace faxpage
