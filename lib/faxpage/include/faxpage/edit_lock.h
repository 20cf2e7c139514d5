// The advisory lock under which a fax page file is changed, so that two faxpage programs (the
// tool, the Python package, any program on this library) never edit one file at once: an
// edit that finds the lock taken fails at once instead of waiting. The lock is flock(2)'s
// exclusive lock on the file; programs that do not ask for it are not kept out.
#pragma once

#include <string>

#include "faxpage/export.h"

namespace faxpage {

class FAXPAGE_API EditLock {
 public:
  // Locks the existing file path for an edit. The file is opened for writing, so that a file
  // the user may not change is refused before any work is done. After locking, path is checked
  // to still name the locked file (an edit that finished meanwhile may have renamed a new file
  // over it), so the lock covers the file about to be changed. Throws Error with kLocked ("the
  // file is being changed by another faxpage process"), or kOpenFailed with the system's cause
  // ("the file is write-protected" for a file that reads but does not write).
  static EditLock Acquire(const std::string& path);

  EditLock(EditLock&& other) noexcept;
  EditLock& operator=(EditLock&& other) noexcept;
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  // Drops the lock.
  ~EditLock();

 private:
  explicit EditLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;  // closing it drops the lock
};

}  // namespace faxpage
