// The test build's pauses in a Replacement's commit: with FAXPAGE_TEST_PAUSE_BEFORE_COMMIT set
// to a path, the commit creates that file and then waits (a minute at most), so that a test can
// signal an edit at the moment it holds a complete hidden copy; FAXPAGE_TEST_PAUSE_IN_WRITE_BACK
// does the same half way through writing the new content back into the original file. Only
// faxpage_library_testing has them; the shipped library does not name the variables.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "commit_pause.h"

namespace faxpage {
namespace {

void PauseIfAsked(const char* variable) {
  const char* marker = std::getenv(variable);
  if (marker == nullptr || *marker == '\0') return;
  const int created = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (created >= 0) ::close(created);
  for (int tick = 0; tick < 600; ++tick) {
    const struct timespec step = {0, 100'000'000};
    ::nanosleep(&step, nullptr);
  }
}

}  // namespace

void PauseBeforeCommit() {
  PauseIfAsked("FAXPAGE_TEST_PAUSE_BEFORE_COMMIT");
}

void PauseInWriteBack() {
  PauseIfAsked("FAXPAGE_TEST_PAUSE_IN_WRITE_BACK");
}

}  // namespace faxpage
