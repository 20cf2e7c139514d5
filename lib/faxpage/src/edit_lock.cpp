// The advisory edit lock (see faxpage/edit_lock.h).
#include "faxpage/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "descriptor.h"
#include "faxpage/error.h"
#include "system_cause.h"

namespace faxpage {

EditLock EditLock::Acquire(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Opened for writing, so that a file the user may not change is refused before any work,
    // as a change in place would be (root may change any file).
    ClearSystemCause();
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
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
      return EditLock(fd.release());
    }
    // Another edit replaced the file between the open and the lock: lock the new one.
  }
  throw Error(ErrorCode::kLocked, "the file keeps being replaced by other processes");
}

EditLock::EditLock(EditLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

EditLock& EditLock::operator=(EditLock&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

EditLock::~EditLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace faxpage
