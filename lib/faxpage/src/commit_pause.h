// The moment a Replacement holds its complete hidden file and is about to put it in place. The
// shipped library does nothing here (commit_pause.cpp); the test build of the library
// (testing/) waits there when a test asks it to, so that tests can signal an edit then.
#pragma once

namespace faxpage {

void PauseBeforeCommit();

}  // namespace faxpage
