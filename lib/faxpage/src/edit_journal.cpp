// Writing, reading and removing the journal of a write-back (see edit_journal.h).
#include "edit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "commit_pause.h"
#include "descriptor_copy.h"
#include "faxpage/descriptor.h"
#include "faxpage/error.h"
#include "fnv_hash.h"
#include "hidden_names.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// The first line names the record and its version; the last says it is whole.
constexpr char kFirstLine[] = "faxpage write-back journal 1";
constexpr char kLastLine[] = "end";

// A file's name in the journal: printable bytes as they are, a space, a line break, a
// percent sign and any other byte as %XX, so that the name is one word of the record.
std::string EncodeName(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string word;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7f && byte != '%') {
      word += c;
    } else {
      word += '%';
      word += kHex[byte >> 4];
      word += kHex[byte & 15];
    }
  }
  return word;
}

// The name EncodeName wrote as word, or nullopt when word is not one it writes.
std::optional<std::string> DecodeName(const std::string& word) {
  std::string name;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      name += word[i];
      continue;
    }
    if (i + 2 >= word.size()) return std::nullopt;
    const std::string digits = word.substr(i + 1, 2);
    if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1])))
      return std::nullopt;
    name += static_cast<char>(std::stoi(digits, nullptr, 16));
    i += 2;
  }
  // A name in the folder, never a path.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

// The name of the file the whole journal at path is of; empty when there is none there.
std::string FileOfJournalAt(const std::string& path) {
  const std::optional<JournalRecord> record = ReadJournalAt(path);
  return record ? record->file : std::string();
}

}  // namespace

std::optional<JournalRecord> ReadJournalAt(const std::string& path) {
  // Not blocking: something else than a journal (a pipe, say) must not hold the edit up.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kLongestJournal)
    return std::nullopt;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  if (::pread(fd.get(), text.data(), text.size(), 0) != info.st_size) return std::nullopt;
  return ParseJournal(text);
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
    print.checksum = Fnv1a(print.checksum, buffer.data(), static_cast<std::size_t>(got));
    print.size += static_cast<std::uint64_t>(got);
    at += got;
  }
}

void WriteJournal(const std::string& target, const JournalRecord& record, unsigned mode) {
  std::ostringstream text;
  text << kFirstLine << "\nfile " << EncodeName(record.file) << "\ndevice " << record.device
       << "\ninode " << record.inode << "\ncopy " << record.copyName << "\nsize " << record.size
       << "\nchecksum " << std::hex << record.checksum << "\n"
       << kLastLine << "\n";
  const std::string bytes = text.str();
  const std::string journal = JournalPath(target);
  // Two names that share a hash share a journal's name: the other file's interrupted edit is
  // not to be lost to this one.
  const std::string other = FileOfJournalAt(journal);
  if (!other.empty() && other != record.file)
    throw Error(ErrorCode::kWriteFailed,
                "writing the edit's journal: " + journal + " holds an interrupted edit of " +
                    PathBeside(target, other) + " (open that file to finish it first)");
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
  std::string file;
  if (!(in >> key >> file) || key != "file") return std::nullopt;
  std::optional<std::string> name = DecodeName(file);
  if (!name) return std::nullopt;
  record.file = std::move(*name);
  if (!(in >> key >> record.device) || key != "device") return std::nullopt;
  if (!(in >> key >> record.inode) || key != "inode") return std::nullopt;
  if (!(in >> key >> record.copyName) || key != "copy") return std::nullopt;
  if (!(in >> key >> record.size) || key != "size") return std::nullopt;
  if (!(in >> key >> std::hex >> record.checksum) || key != "checksum") return std::nullopt;
  if (!(in >> key) || key != kLastLine) return std::nullopt;
  // A working copy's name, and nothing that could lead out of the folder.
  if (!IsHiddenCopyName(record.copyName)) return std::nullopt;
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
