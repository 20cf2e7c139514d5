// Hidden files put in place of their targets (see faxpage/replace.h).
#include "faxpage/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "commit_pause.h"
#include "descriptor_copy.h"
#include "edit_journal.h"
#include "edit_lock_held.h"
#include "faxpage/descriptor.h"
#include "faxpage/error.h"
#include "hidden_files.h"
#include "hidden_names.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// The permissions a newly created file gets: read and write for all, less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Renames from to to, failing with EEXIST when to exists.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Where the file system cannot rename without replacing, a hard link does the same job.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

// Gives the file open as fd the owner and group of existing; false when this process may not.
bool TakeOwner(int fd, const struct stat& existing) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return false;
  if (own.st_uid == existing.st_uid && own.st_gid == existing.st_gid) return true;
  return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

// Where the symbolic link path leads in the end (through links to links), when that is
// missing; empty when path is no link or its file is there.
std::string MissingLinkDestination(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return {};
  std::filesystem::path at = path;
  std::error_code ec;
  // A loop ends in ELOOP above, so the chain of links is short.
  for (int step = 0; step < 40 && std::filesystem::is_symlink(at, ec); ++step) {
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) break;
    at = next.is_absolute() ? next : (at.parent_path() / next).lexically_normal();
  }
  return at.string();
}

}  // namespace

void RefuseLinkToMissingFile(const std::string& target) {
  // A link to a file that is missing would be replaced by the new file, or refused as one that
  // exists: neither is what its user means, so the message names where the link leads.
  const std::string missing = MissingLinkDestination(target);
  if (!missing.empty())
    throw Error(ErrorCode::kCreateFailed, "is a symbolic link to missing " + missing);
}

Replacement Replacement::Create(const std::string& target) {
  const std::string pattern = HiddenCopyPattern(target);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  InstallCleanupHandlers();
  const CleanupSignalsHeld held;
  ClearSystemCause();
  const Descriptor fd(::mkstemp(buffer.data()));
  if (fd.get() < 0)
    ThrowSystem(ErrorCode::kCreateFailed, "cannot create a file in " + FolderOf(target) + ": ");
  RegisterHiddenFile(buffer.data());
  return Replacement(buffer.data(), target);
}

Replacement Replacement::CreateTemporary(const std::string& name) {
  return Create((std::filesystem::path(TemporaryFolder()) / name).string());
}

void Replacement::Discard() noexcept {
  if (done_) return;
  const CleanupSignalsHeld held;
  ::unlink(path_.c_str());
  UnregisterHiddenFile(path_);
  done_ = true;
}

Replacement::Replacement(Replacement&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), done_(other.done_) {
  other.done_ = true;  // the moved-from object no longer owns a file
}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

Replacement::~Replacement() {
  Discard();
}

void Replacement::CopyFrom(const std::string& source) {
  ClearSystemCause();
  const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) ThrowSystem(ErrorCode::kOpenFailed, "");
  const Descriptor out(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (out.get() < 0) ThrowSystem(ErrorCode::kOpenFailed, "");
  CopyDescriptor(in.get(), out.get(), {"reading: ", "writing the working copy: "});
}

void Replacement::Commit(bool replace) {
  RefuseLinkToMissingFile(target_);
  ClearSystemCause();
  const Descriptor fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) ThrowSystem(ErrorCode::kWriteFailed, "");
  struct stat existing {};
  const bool targetExists = ::stat(target_.c_str(), &existing) == 0;
  if (targetExists && replace && (existing.st_nlink > 1 || !TakeOwner(fd.get(), existing))) {
    WriteBack(fd.get());
    return;
  }
  // The mode after the owner: changing the owner clears the set-user-ID and set-group-ID bits.
  const mode_t mode = targetExists ? (existing.st_mode & 07777) : NewFileMode();
  ClearSystemCause();
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0)
    ThrowSystem(ErrorCode::kWriteFailed, "flushing the working copy: ");
  PauseBeforeCommit();
  {
    const CleanupSignalsHeld held;
    ClearSystemCause();
    const int renamed = replace ? ::rename(path_.c_str(), target_.c_str())
                                : RenameNoReplace(path_.c_str(), target_.c_str());
    if (renamed != 0) {
      if (errno == EEXIST)
        throw Error(ErrorCode::kCreateFailed, "the file already exists", SystemCause());
      ThrowSystem(ErrorCode::kWriteFailed, "");
    }
    UnregisterHiddenFile(path_);
    done_ = true;
  }
  SyncFolder(target_);
}

void Replacement::WriteBack(int copy) {
  ClearSystemCause();
  if (::fsync(copy) != 0) ThrowSystem(ErrorCode::kWriteFailed, "flushing the working copy: ");
  PauseBeforeCommit();
  const CleanupSignalsHeld held;  // the copy must outlive a half-written original
  // Under the program's EditLock, or one taken for the write-back.
  const std::optional<EditLock> lock = LockUnlessHeld(target_);
  ClearSystemCause();
  const Descriptor original(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
  if (original.get() < 0) ThrowSystem(ErrorCode::kWriteFailed, "");
  // The journal names the file and the complete copy before the first byte of the file changes,
  // so that the next open of the file finishes a write-back a crash cut short.
  struct stat identity {};
  ClearSystemCause();
  if (::fstat(original.get(), &identity) != 0) ThrowSystem(ErrorCode::kWriteFailed, "");
  // Whoever may read the file may read the copy a reader falls back on, should this stop.
  ::fchmod(copy, identity.st_mode & 0666);
  const std::string copyName = HiddenCopyName(target_, path_);
  if (copyName.empty())
    throw Error(ErrorCode::kWriteFailed, "the working copy is not beside the file it replaces");
  const Fingerprint print = FingerprintOf(copy);
  WriteJournal(target_,
               {NameInFolder(target_), static_cast<std::uint64_t>(identity.st_dev),
                static_cast<std::uint64_t>(identity.st_ino), copyName, print.size, print.checksum},
               identity.st_mode & 0666);
  try {
    WriteBackFrom(copy, original.get(), "");
  } catch (const Error& error) {
    // The original is now partly rewritten; the complete new content stays in the copy, and the
    // journal points the next open at it.
    UnregisterHiddenFile(path_);
    done_ = true;
    throw Error(error.code(),
                std::string(error.what()) + "; the edited file is kept as " + path_ +
                    " and the next open of the file finishes the edit from it",
                error.cause());
  }
  RemoveJournal(target_);
  ::unlink(path_.c_str());
  UnregisterHiddenFile(path_);
  done_ = true;
}

std::string EditTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

}  // namespace faxpage
