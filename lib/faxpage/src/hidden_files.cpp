#include "hidden_files.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <mutex>

namespace faxpage {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The names, prepared before the files exist, so that the handler only has to unlink them
// (async-signal-safe calls). A program may hold several at once (a copy of standard input and
// an output beside its target; outputs of files converted side by side). Threads change the
// table one at a time.
constexpr int kSlots = 64;
char hiddenNames[kSlots][4096];
volatile std::sig_atomic_t slotInUse[kSlots] = {};
std::mutex tableLock;

extern "C" void RemoveHiddenFilesAndEnd(int signal) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slotInUse[slot]) ::unlink(hiddenNames[slot]);
  }
  // The handler was installed with SA_RESETHAND: the signal, delivered again once the handler
  // returns, ends the process as it would have without it.
  ::raise(signal);
}

sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallCleanupHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal : kCleanupSignals) {
      struct sigaction previous {};
      if (::sigaction(signal, nullptr, &previous) != 0) continue;
      if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveHiddenFilesAndEnd;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  const sigset_t held = CleanupSet();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void RegisterHiddenFile(const std::string& path) {
  if (path.size() >= sizeof hiddenNames[0]) return;
  const std::lock_guard<std::mutex> held(tableLock);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slotInUse[slot]) continue;
    std::memcpy(hiddenNames[slot], path.c_str(), path.size() + 1);
    slotInUse[slot] = 1;
    return;
  }
}

void UnregisterHiddenFile(const std::string& path) {
  const std::lock_guard<std::mutex> held(tableLock);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slotInUse[slot] && path == hiddenNames[slot]) {
      slotInUse[slot] = 0;
      return;
    }
  }
}

}  // namespace faxpage
