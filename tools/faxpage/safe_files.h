// Changing files so that a failure or a crash at any point leaves either the old file or the
// new one: work on a copy beside the file (same folder, so the final rename is atomic), flush
// it to disk, rename it over the original, flush the folder. The new file keeps the old one's
// mode, owner and group; where a rename cannot keep what the user relies on (a file with other
// hard links, or an owner this process may not give a file), the edited copy is written back
// into the original instead. And an advisory lock, so that two faxpage processes do not edit
// one file at once.
//
// SIGINT, SIGTERM and SIGHUP remove the hidden copy before the process ends; a process killed
// outright (SIGKILL) leaves it behind, next to the old or the new file.
//
// Test seam: with FAXPAGE_TEST_PAUSE_BEFORE_COMMIT set to a path, a commit creates that file
// and then waits (up to a minute) before it puts the copy in place, so that a test can send
// signals to an edit at the moment it holds a complete hidden copy.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "file_descriptor.h"

namespace faxpage {

// An exclusive advisory lock (flock) on an existing file, held while the object lives. Other
// faxpage processes that want to edit the file fail at once instead of waiting.
class FileLock {
 public:
  // Locks path. nullopt with a message when the file cannot be opened for writing (a
  // write-protected file is refused before anything is done) or another process holds the
  // lock. After locking, the path is checked to still name the locked file (a
  // concurrent edit may have renamed a new one over it), so the lock always covers the file
  // that is about to be changed.
  static std::optional<FileLock> Acquire(const std::string& path, std::string* error);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

 private:
  explicit FileLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;  // closing it drops the lock
};

// A new file beside target, with a hidden name of its own, removed again unless committed.
class SiblingFile {
 public:
  // Creates the file empty. nullopt with a message when the folder does not allow it.
  static std::optional<SiblingFile> Create(const std::string& target, std::string* error);

  SiblingFile(SiblingFile&& other) noexcept;
  SiblingFile& operator=(SiblingFile&& other) noexcept;
  SiblingFile(const SiblingFile&) = delete;
  ~SiblingFile();

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  // Makes the file an exact copy of source's bytes.
  bool CopyFrom(const std::string& source, std::string* error);

  // Flushes the file to disk and renames it to target, then flushes the folder. With replace
  // false an existing target is left alone and the commit fails. The file takes the target's
  // mode, owner and group when the target exists, else the ordinary ones for a new file. When
  // the target has more than one hard link, or its owner or group cannot be given to the new
  // file, the file's bytes are written into the target instead (the caller holds its lock);
  // should that fail half way, the copy is kept and the message names it.
  bool Commit(bool replace, std::string* error);

 private:
  SiblingFile(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {}
  // Removes the file unless it was committed or handed on.
  void Remove();
  // Commit's way for a target whose links or owner a rename would lose: writes the bytes of
  // the copy (open as copy) into the target, then removes the copy.
  bool CopyBack(int copy, std::string* error);
  std::string path_;
  std::string target_;
  bool committed_ = false;
};

// The name an edit should work on: a symbolic link is followed, so that the file it points to
// is changed and the link stays a link.
std::string EditTarget(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace faxpage
