// The edit lock as the library's own edits take it (see faxpage/edit_lock.h).
#pragma once

#include <optional>
#include <string>

#include "faxpage/edit_lock.h"

namespace faxpage {

// The lock for one of the library's edits of path. nullopt when the program holds an EditLock
// on the file (the edit runs under it), or when the file does not open for writing (the edit's
// own open then fails and says why). Otherwise the lock, which leaves the program's EditLocks
// to be refused for the file while it is held. Throws Error(kLocked) when another holds it.
std::optional<EditLock> LockUnlessHeld(const std::string& path);

// Whether this process holds an EditLock::Acquire lock on the file path names.
bool ProgramHoldsEditLock(const std::string& path);

}  // namespace faxpage
