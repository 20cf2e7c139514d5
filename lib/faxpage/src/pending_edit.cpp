// Interrupted write-backs finished or read from their journal (see pending_edit.h).
#include "pending_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "edit_journal.h"
#include "edit_lock_held.h"
#include "faxpage/error.h"
#include "faxpage/replace.h"
#include "hidden_names.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// What the journal of a file says, once checked.
struct Inspection {
  bool found = false;      // there is a journal
  std::string ignoredWhy;  // set when it is not to be trusted
  std::string copyPath;
  struct stat target {};           // the file, as the journal names it
  Descriptor copy = Descriptor();  // open on the complete copy, when it is trusted
};

// Files made by this user, root, the file's owner, or a user the file's permissions let write
// it (anyone, or its group) may be trusted to say what the file holds: trusting them lets no
// one change the file who could not have changed it himself.
bool TrustedOwner(const struct stat& file, const struct stat& target) {
  return file.st_uid == ::geteuid() || file.st_uid == 0 || file.st_uid == target.st_uid ||
         (target.st_mode & S_IWOTH) != 0 ||
         ((target.st_mode & S_IWGRP) != 0 && file.st_gid == target.st_gid);
}

Inspection Inspect(const std::string& target) {
  Inspection found;
  const std::string journalPath = JournalPath(target);
  // Not blocking: a pipe planted under the journal's name must not hold every open up.
  const Descriptor journal(
      ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (journal.get() < 0) {
    if (errno == ENOENT) return found;
    found.found = true;
    found.ignoredWhy = errno == ELOOP ? "it is a symbolic link" : "it does not open";
    return found;
  }
  found.found = true;
  struct stat journalInfo {};
  struct stat targetInfo {};
  if (::stat(target.c_str(), &targetInfo) != 0) {
    found.ignoredWhy = "the file it names is gone";
    return found;
  }
  if (::fstat(journal.get(), &journalInfo) != 0 || !S_ISREG(journalInfo.st_mode) ||
      journalInfo.st_size > kLongestJournal || !TrustedOwner(journalInfo, targetInfo)) {
    found.ignoredWhy = "it is not a journal this user can trust";
    return found;
  }
  std::string text(static_cast<std::size_t>(journalInfo.st_size), '\0');
  if (::pread(journal.get(), text.data(), text.size(), 0) != journalInfo.st_size) {
    found.ignoredWhy = "it does not read";
    return found;
  }
  const std::optional<JournalRecord> record = ParseJournal(text);
  if (!record) {
    found.ignoredWhy = "it is not a whole journal";
    return found;
  }
  // A journal of another file whose name shares the hash is that file's business.
  if (record->file != NameInFolder(target)) return {};
  if (record->device != targetInfo.st_dev || record->inode != targetInfo.st_ino) {
    found.ignoredWhy = "it names another file than this one (the file was replaced since)";
    return found;
  }
  found.copyPath = PathBeside(target, record->copyName);
  Descriptor copy(::open(found.copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat copyInfo {};
  if (copy.get() < 0 || ::fstat(copy.get(), &copyInfo) != 0) {
    found.ignoredWhy = "the copy it names (" + found.copyPath +
                       (errno == ENOENT ? ") is missing" : ") does not open");
    return found;
  }
  if (!S_ISREG(copyInfo.st_mode) || copyInfo.st_nlink != 1 || !TrustedOwner(copyInfo, targetInfo)) {
    found.ignoredWhy = "the copy it names (" + found.copyPath + ") is not one this user can trust";
    return found;
  }
  const Fingerprint print = FingerprintOf(copy.get());
  if (print.size != record->size || print.checksum != record->checksum) {
    found.ignoredWhy = "the copy it names (" + found.copyPath + ") is not the complete edit";
    return found;
  }
  found.target = targetInfo;
  found.copy = std::move(copy);
  return found;
}

std::string IgnoredNote(const std::string& target, const std::string& why) {
  return "ignored the journal " + JournalPath(target) + " of an interrupted edit: " + why +
         "; the file is used as it is (remove the journal once the file is checked)";
}

}  // namespace

std::vector<std::string> FinishPendingEdit(const std::string& path) {
  const std::string target = EditTarget(path);
  Inspection found = Inspect(target);
  if (!found.found) return {};
  if (!found.ignoredWhy.empty()) return {IgnoredNote(target, found.ignoredWhy)};
  ClearSystemCause();
  const Descriptor original(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (original.get() < 0)
    ThrowSystem(ErrorCode::kWriteFailed, "finishing an interrupted edit from its journal: ");
  // The file opened must be the one the journal names, not one renamed there since.
  struct stat opened {};
  if (::fstat(original.get(), &opened) != 0 || opened.st_dev != found.target.st_dev ||
      opened.st_ino != found.target.st_ino)
    return {IgnoredNote(target, "the file was replaced while it was checked")};
  WriteBackFrom(found.copy.get(), original.get(), "finishing an interrupted edit: ");
  RemoveJournal(target);
  ::unlink(found.copyPath.c_str());
  SyncFolder(target);
  return {"finished an interrupted edit from its journal"};
}

PendingRead SettleForReading(const std::string& path) {
  const std::string target = EditTarget(path);
  struct stat journal {};
  if (::lstat(JournalPath(target).c_str(), &journal) != 0) return {};
  std::optional<EditLock> lock;
  std::string busy;
  if (ProgramHoldsEditLock(target)) {
    busy = "this program is editing the file";
  } else {
    try {
      lock = LockUnlessHeld(target);
      if (lock) return {FinishPendingEdit(target), Descriptor()};
      busy = "this user may not write the file";
    } catch (const Error& error) {
      if (error.code() != ErrorCode::kLocked) throw;
      busy = "another faxpage process is changing the file";
    }
  }
  Inspection found = Inspect(target);
  if (!found.found) return {};
  if (!found.ignoredWhy.empty()) return {{IgnoredNote(target, found.ignoredWhy)}, Descriptor()};
  return {{"an interrupted edit of the file is not finished (" + busy +
           "); reading its complete copy " + found.copyPath + " instead"},
          std::move(found.copy)};
}

}  // namespace faxpage
