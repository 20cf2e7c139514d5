// The shipped library's commit and write-back go straight on (see commit_pause.h).
#include "commit_pause.h"

namespace faxpage {

void PauseBeforeCommit() {}
void PauseInWriteBack() {}

void PauseAfterBatchedAppend(std::size_t) {}

}  // namespace faxpage
