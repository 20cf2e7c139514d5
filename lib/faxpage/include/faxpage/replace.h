// Replacing a file so that a failure or a crash at any point leaves either the old file or the
// new one: the new content is written into a hidden file beside the target (same folder, so the
// final rename is atomic), flushed to disk, renamed over the target, and the folder flushed. The
// new file keeps the old one's mode, owner and group; where a rename would lose what users rely
// on (a file with other hard links, an owner this process may not give a file), the new
// content is written back into the target instead, under the target's EditLock (the caller's,
// or one taken meanwhile). A write-back is journalled: before the target's first byte changes,
// a journal beside it (".faxpage-journal-" and a hash of the target's name) records the target
// (its name, device and inode) and the hidden copy (its name, size and checksum), flushed to
// disk; it goes once the target is flushed. Should a crash
// cut the write-back short, the next open of the target through this library (FaxFile::Open,
// OpenForAppend, Create, EditLock::Acquire) finishes it from the copy, or, for a reader that
// cannot, reads the copy; a journal that is not whole, names another file or an incomplete
// copy, or belongs to another user is ignored with a note (FaxFile::notes, EditLock::notes).
//
// SIGINT, SIGTERM and SIGHUP remove the hidden files of the process before it ends, where the
// signal would otherwise end it (its disposition is the default one when the first Replacement
// is made); a program's own handler is left alone, and its unwinding discards the files. A
// process killed outright (SIGKILL) leaves its hidden file behind, next to the old or new file.
#pragma once

#include <string>
#include <utility>

#include "faxpage/export.h"

namespace faxpage {

// Throws Error(kCreateFailed, "is a symbolic link to missing PATH") when target is a symbolic
// link (or a chain of them) that leads to a file that does not exist: a command that makes or
// replaces target refuses it before any work, with the words its user needs. Replacement::Commit
// refuses it too.
FAXPAGE_API void RefuseLinkToMissingFile(const std::string& target);

class FAXPAGE_API Replacement {
 public:
  // Creates an empty hidden file beside target (".faxpage-XXXXXX" in target's folder, a name as
  // short whatever target's name is, so that every name a file may have works as a target).
  // Throws Error(kCreateFailed) with the system's cause when the folder does not allow it.
  static Replacement Create(const std::string& target);
  // A hidden file in the system's temporary folder (TMPDIR, else /tmp), made and removed as
  // Create's are, for output that must be complete before it goes anywhere (a copy to standard
  // output, say); name stands for the target it is never committed to.
  static Replacement CreateTemporary(const std::string& name);

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  // Discards the hidden file unless it was committed.
  ~Replacement();

  // The hidden file, to be written (by FaxFile::Create, FaxFile::Open with kReadWrite, or any
  // writer), and the file it is to replace.
  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  // Makes the hidden file an exact copy of source's bytes. Throws kReadFailed or kWriteFailed.
  void CopyFrom(const std::string& source);

  // Puts the hidden file in place of the target: flushes it to disk, gives it the target's
  // mode, owner and group (the ordinary mode of a new file when there is no target), renames
  // it over the target and flushes the folder. With replace false an existing target is left
  // alone: Error(kCreateFailed, "the file already exists") with cause EEXIST. A target with
  // other hard links, or one whose owner or group this process cannot give, gets the bytes
  // written into it instead, journalled; should that fail half way, the hidden file and the
  // journal are kept and the message names the file. Throws kLocked when another holds the
  // target's edit lock for a write-back, kWriteFailed otherwise. A target that is a symbolic
  // link to a missing file is refused: Error(kCreateFailed, "is a symbolic link to missing
  // PATH"), the words being what users need rather than the system's.
  void Commit(bool replace);

  // Removes the hidden file now (the destructor does it too); does nothing once committed.
  void Discard() noexcept;

 private:
  Replacement(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {}
  // Commit's way for a target whose links or owner a rename would lose.
  void WriteBack(int copy);
  std::string path_;
  std::string target_;
  bool done_ = false;  // committed, discarded or handed on: no hidden file to remove
};

// The name an edit should work on: a symbolic link is followed, so that the file it points to
// is changed and the link stays a link.
FAXPAGE_API std::string EditTarget(const std::string& path);

}  // namespace faxpage
