// The test build's pauses. With FAXPAGE_TEST_PAUSE_BEFORE_COMMIT set to a path, a Replacement
// about to put its hidden file in place creates that file and then waits (a minute at most),
// so that a test can signal an edit at the moment it holds a complete hidden copy;
// FAXPAGE_TEST_PAUSE_IN_WRITE_BACK does the same half way through writing the new content back
// into the original file. With FAXPAGE_TEST_PAUSE_IN_APPENDS set to "N:path", a batch of
// appends does the same once its N-th page is written, so that a test can kill the process
// with the batch part written. Only faxpage_library_testing has them; the shipped library does
// not name the variables.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "commit_pause.h"

namespace faxpage {
namespace {

// Creates marker, then waits a minute.
void SignalAndWait(const char* marker) {
  const int created = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (created >= 0) ::close(created);
  for (int tick = 0; tick < 600; ++tick) {
    const struct timespec step = {0, 100'000'000};
    ::nanosleep(&step, nullptr);
  }
}

// Signals and waits when variable names a marker path.
void PauseIfAsked(const char* variable) {
  const char* marker = std::getenv(variable);
  if (marker == nullptr || *marker == '\0') return;
  SignalAndWait(marker);
}

}  // namespace

void PauseBeforeCommit() {
  PauseIfAsked("FAXPAGE_TEST_PAUSE_BEFORE_COMMIT");
}

void PauseInWriteBack() {
  PauseIfAsked("FAXPAGE_TEST_PAUSE_IN_WRITE_BACK");
}

void PauseAfterBatchedAppend(std::size_t pages) {
  const char* plan = std::getenv("FAXPAGE_TEST_PAUSE_IN_APPENDS");
  if (plan == nullptr) return;
  char* rest = nullptr;
  const unsigned long long wanted = std::strtoull(plan, &rest, 10);
  if (rest == plan || *rest != ':' || rest[1] == '\0' || wanted != pages) return;
  SignalAndWait(rest + 1);
}

}  // namespace faxpage
