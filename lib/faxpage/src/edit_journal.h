// The journal of a write-back: before a Replacement copies its new content into the original
// file (a file with other hard links, or an owner the process may not give a new file), it
// records beside the target which file is being rewritten (device and inode) and where the
// complete new content lies (the hidden copy, its size and checksum). The journal is durable
// before the first byte of the original changes and is removed once the original is durable,
// so that a crash in between leaves a record from which the next opener finishes the edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace faxpage {

// What a journal records.
struct JournalRecord {
  std::uint64_t device = 0;  // the target's st_dev and st_ino when the write-back began
  std::uint64_t inode = 0;
  std::string copySuffix;  // what mkstemp put after ".NAME.faxpage-" in the copy's name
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

// ".NAME.faxpage-journal" in target's folder.
std::string JournalPath(const std::string& target);
// The hidden copy's path a journal of target names: ".NAME.faxpage-SUFFIX" beside it. Only the
// suffix is recorded, so that a journal cannot point anywhere but at a hidden file of target.
std::string JournalCopyPath(const std::string& target, const std::string& suffix);
// The suffix of copy, a hidden file of target; empty when copy is none.
std::string CopySuffix(const std::string& target, const std::string& copy);
// The folder of path ("." for a bare name).
std::string FolderOf(const std::string& path);
// Flushes path's folder, so that names made or removed there are durable.
void SyncFolder(const std::string& path);

// Puts the journal of target in place, durable (written to a hidden file, flushed, renamed,
// folder flushed), with the permissions mode (those who may read the target may read it).
// Throws Error(kWriteFailed).
void WriteJournal(const std::string& target, const JournalRecord& record, unsigned mode);

// The record text holds, or nullopt when it is not a whole journal.
std::optional<JournalRecord> ParseJournal(const std::string& text);

// Writes the whole of copy's content into original from its start, cuts original there and
// flushes it. Throws Error(kReadFailed or kWriteFailed) whose message begins with what.
void WriteBackFrom(int copy, int original, const std::string& what);

// Removes target's journal durably (the original must be durable already).
void RemoveJournal(const std::string& target);

}  // namespace faxpage
