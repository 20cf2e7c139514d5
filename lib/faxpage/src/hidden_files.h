// The hidden files of this process that a cleanup signal (SIGINT, SIGTERM, SIGHUP) removes
// before the process ends: Replacements not yet put in place. Names are registered while the
// signals are held back, so that a file's name and its existence change together.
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

// Call with the cleanup signals held. A name too long for the table, or one more than it
// holds, is not registered (that file then stays behind after a signal, as after SIGKILL).
void RegisterHiddenFile(const std::string& path);
void UnregisterHiddenFile(const std::string& path);

}  // namespace faxpage
