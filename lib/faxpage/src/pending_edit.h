// Finding and finishing a write-back that a crash interrupted (see edit_journal.h). Every open
// of a fax page file through the library looks for the file's journal: an opener that may
// change the file finishes the edit from the journal's copy, one that may not reads the copy.
// A journal is trusted only when it is whole, names the very file (device and inode) and a
// complete copy (its size and checksum), and it and the copy belong to this user, root or the
// file's owner; any other is ignored with a note, and nothing is written.
#pragma once

#include <string>
#include <vector>

#include "faxpage/descriptor.h"

namespace faxpage {

// Finishes the interrupted edit target's journal records, for an opener that holds target's
// edit lock: the copy's bytes are written into target and made durable, then the journal and
// the copy are removed. The notes say what was done or why a journal was ignored. Throws
// Error(kWriteFailed) when writing fails (the journal and the copy stay).
std::vector<std::string> FinishPendingEdit(const std::string& target);

// What a reader of target should read.
struct PendingRead {
  std::vector<std::string> notes;  // what was done or found, as FinishPendingEdit's
  Descriptor copy =
      Descriptor();  // open on the edit's complete copy, when the edit could not be finished
};

// For an opener that only reads: finishes the edit when it can lock and write target, else
// hands back the complete copy to read instead (another process finishing it holds the lock,
// or this user may not write the file).
PendingRead SettleForReading(const std::string& target);

}  // namespace faxpage
