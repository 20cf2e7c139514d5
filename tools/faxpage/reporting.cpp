#include "reporting.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string DescribeFileProblem(const std::string& file, ErrorCode code) {
  struct stat info {};
  const bool found = ::stat(file.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode)) return "is a folder, not a file";
  if (code == ErrorCode::kOpenFailed && !found) return std::strerror(errno);
  return Describe(code);
}

void ThrowFileProblem(ErrorCode code, const std::string& file, const std::string& context) {
  ThrowFileProblem(code, file, file, context);
}

void ThrowFileProblem(ErrorCode code, const std::string& path, const std::string& shownName,
                      const std::string& context) {
  throw FileError(shownName, context + DescribeFileProblem(path, code));
}

std::string DescribeDamage(int damagedRows, int firstDamagedRow) {
  if (damagedRows <= 0 || firstDamagedRow < 0) return "the image data is damaged";
  return std::to_string(damagedRows) + (damagedRows == 1 ? " row" : " rows") + " from row " +
         std::to_string(firstDamagedRow + 1) + " on could not be decoded and " +
         (damagedRows == 1 ? "is" : "are") + " left white";
}

}  // namespace faxpage
