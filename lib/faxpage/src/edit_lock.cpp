// The advisory edit lock (see faxpage/edit_lock.h).
#include "faxpage/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "edit_lock_held.h"
#include "faxpage/descriptor.h"
#include "faxpage/error.h"
#include "pending_edit.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// The files this process's program holds EditLocks on, as device and inode, once per lock.
std::mutex listLock;
std::vector<std::pair<unsigned long long, unsigned long long>>& Listed() {
  static std::vector<std::pair<unsigned long long, unsigned long long>> files;
  return files;
}

}  // namespace

// What the library's edits need of EditLock beyond its public face.
struct EditLockAccess {
  // Takes the lock on path; with openFailure false, a file that does not open for writing
  // gives nullopt instead of an Error.
  static std::optional<EditLock> Take(const std::string& path, bool openFailure) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      // Opened for writing, so that a file the user may not change is refused before any work,
      // as a change in place would be (root may change any file).
      ClearSystemCause();
      Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
      if (fd.get() < 0) {
        if (!openFailure) return std::nullopt;
        const std::error_code cause = SystemCause();
        const bool protectedFile =
            (errno == EACCES || errno == EPERM) && ::access(path.c_str(), R_OK) == 0;
        throw Error(ErrorCode::kOpenFailed,
                    protectedFile ? std::string("the file is write-protected") : cause.message(),
                    cause);
      }
      ClearSystemCause();
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const std::error_code cause = SystemCause();
        if (errno == EWOULDBLOCK)
          throw Error(ErrorCode::kLocked, Describe(ErrorCode::kLocked), cause);
        throw Error(ErrorCode::kOpenFailed, cause.message(), cause);
      }
      struct stat locked {};
      struct stat named {};
      if (::fstat(fd.get(), &locked) != 0) {
        const std::error_code cause = SystemCause();
        throw Error(ErrorCode::kOpenFailed, cause.message(), cause);
      }
      if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
          named.st_ino == locked.st_ino) {
        EditLock lock;
        lock.descriptor_ = fd.release();
        lock.device_ = locked.st_dev;
        lock.inode_ = locked.st_ino;
        return lock;
      }
      // Another edit replaced the file between the open and the lock: lock the new one.
    }
    throw Error(ErrorCode::kLocked, "the file keeps being replaced by other processes");
  }

  static void List(EditLock& lock) {
    const std::lock_guard<std::mutex> held(listLock);
    Listed().emplace_back(lock.device_, lock.inode_);
    lock.listed_ = true;
  }

  static void Unlist(EditLock& lock) {
    if (!lock.listed_) return;
    const std::lock_guard<std::mutex> held(listLock);
    auto& files = Listed();
    const auto at =
        std::find(files.begin(), files.end(), std::make_pair(lock.device_, lock.inode_));
    if (at != files.end()) files.erase(at);
    lock.listed_ = false;
  }

  static void Note(EditLock& lock, std::vector<std::string> notes) {
    lock.notes_ = std::move(notes);
  }
};

bool ProgramHoldsEditLock(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return false;
  const std::lock_guard<std::mutex> held(listLock);
  const auto& files = Listed();
  return std::find(files.begin(), files.end(),
                   std::make_pair(static_cast<unsigned long long>(named.st_dev),
                                  static_cast<unsigned long long>(named.st_ino))) != files.end();
}

std::optional<EditLock> LockUnlessHeld(const std::string& path) {
  if (ProgramHoldsEditLock(path)) return std::nullopt;
  return EditLockAccess::Take(path, false);
}

EditLock EditLock::Acquire(const std::string& path) {
  std::optional<EditLock> lock = EditLockAccess::Take(path, true);
  EditLockAccess::Note(*lock, FinishPendingEdit(path));
  EditLockAccess::List(*lock);
  return std::move(*lock);
}

EditLock::EditLock(EditLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      listed_(std::exchange(other.listed_, false)),
      notes_(std::move(other.notes_)) {}

EditLock& EditLock::operator=(EditLock&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(device_, other.device_);
  std::swap(inode_, other.inode_);
  std::swap(listed_, other.listed_);
  std::swap(notes_, other.notes_);
  return *this;
}

EditLock::~EditLock() {
  EditLockAccess::Unlist(*this);
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace faxpage
