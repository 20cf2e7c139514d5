// The moment a Replacement holds its complete hidden file and is about to put it in place. The
// shipped library does nothing here (commit_pause.cpp); the test build of the library
// (testing/) waits there when a test asks it to, so that tests can signal an edit then.
#pragma once

namespace faxpage {

void PauseBeforeCommit();

// The moment a write-back into the original file has written half of the new content, its
// journal in place. The test build waits there when asked, so that tests can kill it then.
void PauseInWriteBack();

}  // namespace faxpage
