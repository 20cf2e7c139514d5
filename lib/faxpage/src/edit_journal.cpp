// Writing, reading and removing the journal of a write-back (see edit_journal.h).
#include "edit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "commit_pause.h"
#include "descriptor.h"
#include "descriptor_copy.h"
#include "faxpage/error.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// The first line names the record and its version; the last says it is whole.
constexpr char kFirstLine[] = "faxpage write-back journal 1";
constexpr char kLastLine[] = "end";

// 64-bit FNV-1a: enough to tell a complete copy from a changed or truncated one.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void SyncFolder(const std::string& path) {
  const Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

Fingerprint FingerprintOf(int fd) {
  Fingerprint print{0, kFnvOffset};
  std::vector<unsigned char> buffer(1 << 16);
  for (off_t at = 0;;) {
    ClearSystemCause();
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(ErrorCode::kReadFailed, "reading the working copy: ");
    }
    if (got == 0) return print;
    for (ssize_t i = 0; i < got; ++i) print.checksum = (print.checksum ^ buffer[i]) * kFnvPrime;
    print.size += static_cast<std::uint64_t>(got);
    at += got;
  }
}

std::string JournalPath(const std::string& target) {
  const std::string name = std::filesystem::path(target).filename().string();
  return (std::filesystem::path(FolderOf(target)) / ("." + name + ".faxpage-journal")).string();
}

std::string JournalCopyPath(const std::string& target, const std::string& suffix) {
  const std::string name = std::filesystem::path(target).filename().string();
  return (std::filesystem::path(FolderOf(target)) / ("." + name + ".faxpage-" + suffix)).string();
}

std::string CopySuffix(const std::string& target, const std::string& copy) {
  const std::string prefix = JournalCopyPath(target, "");
  if (copy.size() != prefix.size() + 6 || copy.compare(0, prefix.size(), prefix) != 0) return {};
  return copy.substr(prefix.size());
}

void WriteJournal(const std::string& target, const JournalRecord& record, unsigned mode) {
  std::ostringstream text;
  text << kFirstLine << "\ndevice " << record.device << "\ninode " << record.inode << "\ncopy "
       << record.copySuffix << "\nsize " << record.size << "\nchecksum " << std::hex
       << record.checksum << "\n"
       << kLastLine << "\n";
  const std::string bytes = text.str();
  const std::string journal = JournalPath(target);
  std::string pending = journal + "-XXXXXX";
  ClearSystemCause();
  const Descriptor fd(::mkstemp(pending.data()));
  if (fd.get() < 0) ThrowSystem(ErrorCode::kWriteFailed, "writing the edit's journal: ");
  ClearSystemCause();
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0 ||
      !WriteAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0 ||
      ::rename(pending.c_str(), journal.c_str()) != 0) {
    const std::error_code cause = SystemCause();
    ::unlink(pending.c_str());
    throw Error(ErrorCode::kWriteFailed, "writing the edit's journal: " + cause.message(), cause);
  }
  SyncFolder(journal);
}

std::optional<JournalRecord> ParseJournal(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
  JournalRecord record;
  std::string key;
  std::string checksum;
  if (!(in >> key >> record.device) || key != "device") return std::nullopt;
  if (!(in >> key >> record.inode) || key != "inode") return std::nullopt;
  if (!(in >> key >> record.copySuffix) || key != "copy") return std::nullopt;
  if (!(in >> key >> record.size) || key != "size") return std::nullopt;
  if (!(in >> key >> std::hex >> record.checksum) || key != "checksum") return std::nullopt;
  if (!(in >> key) || key != kLastLine) return std::nullopt;
  // mkstemp's six letters and digits, and nothing that could lead out of the folder.
  if (record.copySuffix.size() != 6) return std::nullopt;
  for (const char c : record.copySuffix) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return record;
}

void WriteBackFrom(int copy, int original, const std::string& what) {
  const std::string reading = what + "reading the working copy: ";
  const std::string writing = what + "writing the file: ";
  const CopyWords words{reading.c_str(), writing.c_str()};
  struct stat info {};
  ClearSystemCause();
  if (::fstat(copy, &info) != 0 || ::lseek(copy, 0, SEEK_SET) < 0)
    ThrowSystem(ErrorCode::kReadFailed, reading);
  if (::lseek(original, 0, SEEK_SET) < 0) ThrowSystem(ErrorCode::kWriteFailed, writing);
  // In two halves, with the test build's pause between them: a crash there leaves the file
  // half rewritten, the case the journal is for.
  const auto half = static_cast<std::uint64_t>(info.st_size) / 2;
  std::uint64_t size = CopyDescriptor(copy, original, words, half);
  PauseInWriteBack();
  size += CopyDescriptor(copy, original, words);
  ClearSystemCause();
  if (::ftruncate(original, static_cast<off_t>(size)) != 0 || ::fsync(original) != 0)
    ThrowSystem(ErrorCode::kWriteFailed, writing);
}

void RemoveJournal(const std::string& target) {
  const std::string journal = JournalPath(target);
  ::unlink(journal.c_str());
  SyncFolder(journal);
}

}  // namespace faxpage
