// The journal of a write-back: before a Replacement copies its new content into the original
// file (a file with other hard links, or an owner the process may not give a new file), it
// records beside the target which file is being rewritten (its name, device and inode) and
// where the complete new content lies (the hidden copy beside it, its size and checksum). The
// journal is durable before the first byte of the original changes and is removed once the original
// is durable, so that a crash in between leaves a record from which the next opener finishes the
// edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace faxpage {

// The longest journal read: a few short lines and a name as long as any file system allows.
constexpr long kLongestJournal = 16384;

// What a journal records.
struct JournalRecord {
  std::string file;          // the target's name in its folder (see NameInFolder)
  std::uint64_t device = 0;  // the target's st_dev and st_ino when the write-back began
  std::uint64_t inode = 0;
  // The copy's name in the target's folder: only a name IsHiddenCopyName accepts, so that a
  // journal cannot point anywhere but at a working copy beside the file.
  std::string copyName;
  std::uint64_t size = 0;  // the copy's size and checksum (see Fingerprint)
  std::uint64_t checksum = 0;
};

// The size and checksum of a file's content.
struct Fingerprint {
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
};

// Reads the open file from its start to its end. Throws Error(kReadFailed).
Fingerprint FingerprintOf(int fd);

// Flushes path's folder, so that names made or removed there are durable.
void SyncFolder(const std::string& path);

// Puts the journal of target (at JournalPath) in place, durable (written to a hidden file,
// flushed, renamed, folder flushed), with the permissions mode (those who may read the target
// may read it). A whole journal there of another file, whose name shares the hash, is left
// alone: the edit it keeps is that file's, and Error(kWriteFailed) says so. Throws
// Error(kWriteFailed).
void WriteJournal(const std::string& target, const JournalRecord& record, unsigned mode);

// The record text holds, or nullopt when it is not a whole journal (or names a copy that is
// not a working copy's name).
std::optional<JournalRecord> ParseJournal(const std::string& text);

// Writes the whole of copy's content into original from its start, cuts original there and
// flushes it. Throws Error(kReadFailed or kWriteFailed) whose message begins with what.
void WriteBackFrom(int copy, int original, const std::string& what);

// Removes target's journal durably (the original must be durable already).
void RemoveJournal(const std::string& target);

}  // namespace faxpage
