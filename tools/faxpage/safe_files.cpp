#include "safe_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "file_descriptor.h"

namespace faxpage {
namespace {

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool SyncFolder(const std::string& path) {
  Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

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

// The signals after which an edit removes its hidden copy before the process ends.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The hidden copies a cleanup signal removes (a command may hold several at once: a copy of
// standard input and the output beside its target; convert the outputs of the files it works
// on side by side): their names, prepared before the copies exist, so that the handler only has
// to unlink them (async-signal-safe calls). Threads change the table one at a time.
constexpr int kPendingSlots = 64;
char pendingCopies[kPendingSlots][4096];
volatile std::sig_atomic_t pendingInUse[kPendingSlots] = {};
std::mutex pendingLock;

extern "C" void RemovePendingCopyAndEnd(int signal) {
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingInUse[slot]) ::unlink(pendingCopies[slot]);
  }
  // The handler was installed with SA_RESETHAND: the signal, delivered again once the handler
  // returns, ends the process as it would have without us.
  ::raise(signal);
}

// Installs the handler once per process, leaving alone signals that were ignored on entry (as
// under nohup).
void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingCopyAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

// The cleanup signals held back while it lives, so that a copy's name and its existence change
// together, and so that a copy being written back into the original is not removed half way.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kCleanupSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~CleanupSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Call with the cleanup signals held. A name too long for a slot, or one more than the slots
// hold, is not registered (that copy then stays behind after a signal, as after SIGKILL).
void SetPendingCopy(const std::string& path) {
  if (path.size() >= sizeof pendingCopies[0]) return;
  const std::lock_guard<std::mutex> held(pendingLock);
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingInUse[slot]) continue;
    std::memcpy(pendingCopies[slot], path.c_str(), path.size() + 1);
    pendingInUse[slot] = 1;
    return;
  }
}

void ClearPendingCopy(const std::string& path) {
  const std::lock_guard<std::mutex> held(pendingLock);
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingInUse[slot] && path == pendingCopies[slot]) {
      pendingInUse[slot] = 0;
      return;
    }
  }
}

// The documented test seam: announces the commit by creating the file the variable names, then
// waits for a signal (a minute at most).
void PauseBeforeCommitForTests() {
  const char* marker = std::getenv("FAXPAGE_TEST_PAUSE_BEFORE_COMMIT");
  if (marker == nullptr || *marker == '\0') return;
  Fd created(::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  for (int tick = 0; tick < 600; ++tick) {
    const struct timespec step = {0, 100'000'000};
    ::nanosleep(&step, nullptr);
  }
}

// Copies every byte of the file open as from into to from offset 0 and cuts to there.
bool CopyContents(int from, int to, std::string* error) {
  std::vector<char> buffer(1 << 16);
  off_t size = 0;
  while (true) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), size);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = "reading the working copy: " + ErrnoText();
      return false;
    }
    if (got == 0) break;
    if (::lseek(to, size, SEEK_SET) < 0 ||
        !WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
      *error = "writing the file: " + ErrnoText();
      return false;
    }
    size += got;
  }
  if (::ftruncate(to, size) != 0 || ::fsync(to) != 0) {
    *error = "writing the file: " + ErrnoText();
    return false;
  }
  return true;
}

// Gives the file open as fd the owner and group of existing; false when this process may not.
bool TakeOwner(int fd, const struct stat& existing) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return false;
  if (own.st_uid == existing.st_uid && own.st_gid == existing.st_gid) return true;
  return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::string& path, std::string* error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Opened for writing, so that a file the user may not change is refused before any work,
    // as a change in place would be (root may change any file).
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
      const bool protectedFile =
          (errno == EACCES || errno == EPERM) && ::access(path.c_str(), R_OK) == 0;
      *error = protectedFile ? std::string("the file is write-protected") : ErrnoText();
      return std::nullopt;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      *error = errno == EWOULDBLOCK ? "the file is being changed by another faxpage process"
                                    : ErrnoText();
      return std::nullopt;
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.get(), &locked) != 0) {
      *error = ErrnoText();
      return std::nullopt;
    }
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      return FileLock(std::move(fd));
    }
    // Another edit replaced the file between our open and our lock: lock the new one.
  }
  *error = "the file keeps being replaced by other processes";
  return std::nullopt;
}

std::optional<SiblingFile> SiblingFile::Create(const std::string& target, std::string* error) {
  const std::filesystem::path targetPath(target);
  const std::string name = targetPath.filename().string();
  std::string pattern =
      (std::filesystem::path(FolderOf(target)) / ("." + name + ".faxpage-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  InstallCleanupHandlers();
  const CleanupSignalsHeld held;
  Fd fd(::mkstemp(buffer.data()));
  if (fd.get() < 0) {
    *error = "cannot create a file in " + FolderOf(target) + ": " + ErrnoText();
    return std::nullopt;
  }
  SetPendingCopy(buffer.data());
  return SiblingFile(buffer.data(), target);
}

void SiblingFile::Remove() {
  if (committed_) return;
  const CleanupSignalsHeld held;
  ::unlink(path_.c_str());
  ClearPendingCopy(path_);
  committed_ = true;
}

SiblingFile::SiblingFile(SiblingFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      committed_(other.committed_) {
  other.committed_ = true;  // the moved-from object no longer owns a file
}

SiblingFile& SiblingFile::operator=(SiblingFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    committed_ = other.committed_;
    other.committed_ = true;
  }
  return *this;
}

SiblingFile::~SiblingFile() {
  Remove();
}

bool SiblingFile::CopyFrom(const std::string& source, std::string* error) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Fd out(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (in.get() < 0 || out.get() < 0) {
    *error = ErrnoText();
    return false;
  }
  std::vector<char> buffer(1 << 16);
  while (true) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = "reading: " + ErrnoText();
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
      *error = "writing the working copy: " + ErrnoText();
      return false;
    }
  }
  return true;
}

bool SiblingFile::Commit(bool replace, std::string* error) {
  Fd fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = ErrnoText();
    return false;
  }
  struct stat existing {};
  const bool targetExists = ::stat(target_.c_str(), &existing) == 0;
  if (targetExists && replace && (existing.st_nlink > 1 || !TakeOwner(fd.get(), existing))) {
    return CopyBack(fd.get(), error);
  }
  // The mode after the owner: changing the owner clears the set-user-ID and set-group-ID bits.
  const mode_t mode = targetExists ? (existing.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
    *error = "flushing the working copy: " + ErrnoText();
    return false;
  }
  PauseBeforeCommitForTests();
  {
    const CleanupSignalsHeld held;
    const int renamed = replace ? ::rename(path_.c_str(), target_.c_str())
                                : RenameNoReplace(path_.c_str(), target_.c_str());
    if (renamed != 0) {
      *error = errno == EEXIST ? std::string("the file already exists") : ErrnoText();
      return false;
    }
    ClearPendingCopy(path_);
    committed_ = true;
  }
  SyncFolder(target_);
  return true;
}

bool SiblingFile::CopyBack(int copy, std::string* error) {
  if (::fsync(copy) != 0) {
    *error = "flushing the working copy: " + ErrnoText();
    return false;
  }
  PauseBeforeCommitForTests();
  const CleanupSignalsHeld held;  // the copy must outlive a half-written original
  Fd original(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
  if (original.get() < 0) {
    *error = ErrnoText();
    return false;
  }
  if (!CopyContents(copy, original.get(), error)) {
    // The original is now partly rewritten; the complete new content stays in the copy.
    *error += "; the edited file is kept as " + path_;
    ClearPendingCopy(path_);
    committed_ = true;
    return false;
  }
  ::unlink(path_.c_str());
  ClearPendingCopy(path_);
  committed_ = true;
  return true;
}

std::string EditTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace faxpage
