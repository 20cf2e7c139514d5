// The hidden files of this process that a cleanup signal (SIGINT, SIGTERM, SIGHUP) removes
// before the process ends: Replacements not yet put in place, any number at once. Names are
// registered while the signals are held back, so that a file's name and its existence change
// together.
#pragma once

#include <signal.h>

#include <string>

namespace faxpage {

// Installs the handlers once per process, for those of the signals whose disposition is the
// default one (a program's own handler, or an ignored signal as under nohup, is left alone).
void InstallCleanupHandlers();

// The cleanup signals held back while it lives.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;  // the thread's signal mask before
};

// Call with the cleanup signals held. The table grows as names are added, so every hidden file
// is registered, however many a process holds at once and however long their names (only a
// process out of memory leaves a name out: that file then stays behind after a signal, as
// after SIGKILL). Callable from any thread.
void RegisterHiddenFile(const std::string& path);
void UnregisterHiddenFile(const std::string& path);

}  // namespace faxpage
