// The moments of an edit at which tests stop the library: a Replacement holding its complete
// hidden file, about to put it in place, and a batch of appends part written. The shipped
// library does nothing there (commit_pause.cpp); the test build of the library (testing/)
// waits there when a test asks it to, so that tests can signal or kill an edit then.
#pragma once

#include <cstddef>

namespace faxpage {

// A Replacement is about to put its hidden file in place.
void PauseBeforeCommit();

// The moment a write-back into the original file has written half of the new content, its
// journal in place. The test build waits there when asked, so that tests can kill it then.
void PauseInWriteBack();

// The moment a FaxFile has written the pages-th page of an open batch of appends, which is not
// yet part of the chain (BeginAppends). The shipped library does nothing here either; the test
// build waits there when a test asks it to, so that tests can kill the process midway.
void PauseAfterBatchedAppend(std::size_t pages);

}  // namespace faxpage
