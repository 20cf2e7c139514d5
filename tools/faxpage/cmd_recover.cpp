// faxpage recover BROKEN -o FIXED [--report FILE.json]: the pages that can be found in a
// damaged file, written to a new file; BROKEN is only read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "fax_access.h"
#include "recovery_summary.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// True when both names reach one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  // The error_code overload does not throw when a name cannot be examined, so an output that does
  // not exist yet counts as a different file.
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// Writes text to the output named name, whole or not at all.
void WriteText(const std::string& name, const std::string& text) {
  OutputFile target(name);
  // Cleared so that a stale value is not reported as the cause; if it is still 0 after a failure,
  // EIO stands in.
  errno = 0;
  std::FILE* stream = std::fopen(target.path().c_str(), "wb");
  bool written = stream != nullptr &&
                 std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
                 std::fflush(stream) == 0;
  // Saved before fclose, which may change errno.
  int cause = errno;
  // The stream is closed even after a failed write, but a close error counts only if all went well
  // before, so the first cause is kept.
  if (stream != nullptr && std::fclose(stream) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (!written)
    throw FileError(target.name(), std::string("writing the report failed: ") +
                                       std::strerror(cause != 0 ? cause : EIO));
  target.Commit(true);
}

}  // namespace

int RunRecover(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("recover takes one BROKEN file");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("recover needs -o FIXED");
  const std::string* reportName = args.Value("--report");
  const std::string& broken = args.positional[0];
  if (!IsStdStream(broken) &&
      (SameFile(broken, *out) || (reportName && SameFile(broken, *reportName))))
    throw UsageError("recover leaves BROKEN as it is: -o and --report must name other files");
  if (reportName != nullptr && IsStdStream(*reportName) && IsStdStream(*out))
    throw UsageError("-o - and --report - cannot both go to standard output");
  const bool force = args.Has("--force");
  RequireNewUnlessForced(*out, force);

  const InputFile input(broken);
  OutputFile target(*out);
  // Pages are appended as RecoverPages delivers them, and the new file is closed before the report
  // is returned, so it is complete by the time it is committed.
  const RecoveryReport report = OnFaxFile(input.name(), [&] {
    FaxFile fixed = FaxFile::Create(target.path());
    RecoveryReport result =
        RecoverPages(input.path(), [&](const EncodedPage& page) { fixed.Append(page); });
    fixed.Close();
    return result;
  });
  PrintRecoverySummary(report, input.name(), target.name());
  // Written before the checks below, so a run that finds no page still leaves its report. If
  // writing it throws, FIXED is not committed.
  if (reportName != nullptr)
    WriteText(*reportName, RecoveryJson(report, input.name(), target.name()));
  if (report.pages.empty()) throw FileError(input.name(), "no page could be recovered");
  target.Commit(force);
  // A partial recovery is kept in FIXED yet exits with failure, so a calling script can tell it
  // from a complete one.
  return report.complete() ? kExitOk : kExitFailure;
}

}  // namespace faxpage
