// The advisory lock under which a fax page file is changed, so that two faxpage programs (the
// tool, the Python package, any program on this library) never edit one file at once: an
// edit that finds the lock taken fails at once instead of waiting. The lock is flock(2)'s
// exclusive lock on the file; programs that do not take it are not kept out, but every edit
// through this library takes it: FaxFile::Open with kReadWrite, OpenForAppend and Create hold
// it while the file is open, and a Replacement writing into its target holds it meanwhile. A
// program that holds an EditLock on a file edits it under that lock: its FaxFiles and
// Replacements for the file take no other.
#pragma once

#include <string>
#include <vector>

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
  // Once locked, an edit of the file that a crash interrupted is finished from its journal (see
  // faxpage/replace.h); notes() says so. Throws kWriteFailed when finishing it fails.
  static EditLock Acquire(const std::string& path);

  EditLock(EditLock&& other) noexcept;
  EditLock& operator=(EditLock&& other) noexcept;
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  // Drops the lock.
  ~EditLock();

  // What taking the lock found besides: an interrupted edit finished from its journal, or a
  // journal ignored and why. Empty for most files.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  friend struct EditLockAccess;
  EditLock() = default;
  int descriptor_ = -1;            // closing it drops the lock
  unsigned long long device_ = 0;  // the locked file, while listed_
  unsigned long long inode_ = 0;
  bool listed_ = false;  // in the process's list of files its program edits under a lock
  std::vector<std::string> notes_;
};

}  // namespace faxpage
