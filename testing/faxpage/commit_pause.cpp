// The test build's pause before a Replacement puts its hidden file in place: with
// FAXPAGE_TEST_PAUSE_BEFORE_COMMIT set to a path, the commit creates that file and then waits
// (a minute at most), so that a test can signal an edit at the moment it holds a complete
// hidden copy. Only faxpage_library_testing has it; the shipped library does not name the
// variable.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "commit_pause.h"

namespace faxpage {

void PauseBeforeCommit() {
  const char* marker = std::getenv("FAXPAGE_TEST_PAUSE_BEFORE_COMMIT");
  if (marker == nullptr || *marker == '\0') return;
  const int created = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (created >= 0) ::close(created);
  for (int tick = 0; tick < 600; ++tick) {
    const struct timespec step = {0, 100'000'000};
    ::nanosleep(&step, nullptr);
  }
}

}  // namespace faxpage
