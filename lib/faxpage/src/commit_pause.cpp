// The shipped library's commit goes straight on (see commit_pause.h).
#include "commit_pause.h"

namespace faxpage {

void PauseBeforeCommit() {}

void PauseAfterBatchedAppend(std::size_t) {}

}  // namespace faxpage
