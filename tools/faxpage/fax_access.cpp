#include "fax_access.h"

#include <sys/stat.h>

#include "errors.h"
#include "file_findings.h"
#include "reporting.h"

namespace faxpage {

void ThrowFileError(const Error& error, const std::string& path, const std::string& shownName,
                    const std::string& context) {
  // A folder opens, but reading it fails: say what it is.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    ThrowFileProblem(ErrorCode::kOpenFailed, path, shownName, context);
  switch (error.code()) {
    case ErrorCode::kOpenFailed:
      // The operating system's reason (no such file, a folder) says more than "cannot open".
      ThrowFileProblem(ErrorCode::kOpenFailed, path, shownName, context);
      break;
    case ErrorCode::kNotFaxFile:
      ThrowFileProblem(ErrorCode::kNotFaxFile, path, shownName, context);
      break;
    default:
      break;
  }
  throw FileError(shownName, context + error.what());
}

FaxFile OpenFaxFile(const InputFile& input) {
  return OnFaxFile(input.path(), input.name(), [&] { return FaxFile::Open(input.path()); });
}

DecodedPage DecodePage(const FaxFile& file, const std::string& shownName, std::size_t index) {
  return OnFaxFile(file.path(), shownName, [&] {
    try {
      return file.Decode(index);
    } catch (const std::bad_alloc&) {
      throw FileError(shownName, "page " + std::to_string(index + 1) + ": not enough memory");
    }
  });
}

void WarnIfDamaged(const std::string& shownName, std::size_t index, const Damage& damage) {
  if (!damage.damaged) return;
  ReportWarning(shownName, "page " + std::to_string(index + 1) + " is damaged: " +
                               DescribeDamage(damage.damagedRows, damage.firstDamagedRow));
}

void RequireSoundChain(const FaxFile& file, const std::string& shownName) {
  const std::string fault = DescribeChainFault(file);
  if (!fault.empty()) throw FileError(shownName, fault);
}

}  // namespace faxpage
