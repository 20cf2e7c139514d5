#include "hidden_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace faxpage {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// One name the handler may have to unlink. The name is written while the slot is free and only
// then marked in use, so that the handler, which reads inUse before the name, never sees a name
// being written; the buffer is reallocated only while the slot is free, too.
struct Slot {
  std::atomic<bool> inUse{false};
  std::unique_ptr<char[]> name;
  std::size_t capacity = 0;
};

// The table grows by blocks that are never freed while the process runs: the handler walks the
// list with atomic loads only (no allocation, no lock), so a block published once stays valid
// for it whatever the other threads do.
constexpr std::size_t kSlotsPerBlock = 64;
struct Block {
  Slot slots[kSlotsPerBlock];
  std::atomic<Block*> next{nullptr};
};

// A signal handler may only touch atomics that need no lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Block*>::is_always_lock_free);

std::atomic<Block*> firstBlock{nullptr};
// Set by the handler before it reads the table: a thread that frees a slot and then sees it set
// must not reuse the name's memory, since the handler may be unlinking it (see
// UnregisterHiddenFile).
std::atomic<bool> removing{false};

// What the threads share, changed one at a time under lock: the free slots and where each
// registered name is.
struct Index {
  std::mutex lock;
  Block* last = nullptr;
  std::vector<Slot*> freeSlots;
  std::unordered_multimap<std::string, Slot*> used;
};

// Never destroyed: a Replacement that goes after the process's static objects (one held by
// a Python object at the interpreter's exit) still finds it.
Index& TheIndex() {
  static Index* const index = new Index;
  return *index;
}

extern "C" void RemoveHiddenFilesAndEnd(int signal) {
  removing.store(true);
  for (Block* block = firstBlock.load(); block != nullptr; block = block->next.load()) {
    for (Slot& slot : block->slots) {
      if (slot.inUse.load()) ::unlink(slot.name.get());
    }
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

// A free slot; a new block is added to the table when none is left. Called under index.lock.
Slot* FreeSlot(Index& index) {
  if (index.freeSlots.empty()) {
    Block* block = new Block;  // lives as long as the process: the handler may walk it
    for (std::size_t i = kSlotsPerBlock; i-- > 0;) index.freeSlots.push_back(&block->slots[i]);
    if (index.last == nullptr)
      firstBlock.store(block);
    else
      index.last->next.store(block);
    index.last = block;
  }
  Slot* slot = index.freeSlots.back();
  index.freeSlots.pop_back();
  return slot;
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
  Index& index = TheIndex();
  const std::lock_guard<std::mutex> held(index.lock);
  try {
    Slot* slot = FreeSlot(index);
    if (slot->capacity < path.size() + 1) {
      slot->name = std::make_unique<char[]>(path.size() + 1);
      slot->capacity = path.size() + 1;
    }
    std::memcpy(slot->name.get(), path.c_str(), path.size() + 1);
    index.used.emplace(path, slot);
    slot->inUse.store(true);
  } catch (const std::bad_alloc&) {
    // Out of memory the name goes unregistered: a signal then leaves this one file behind, as
    // SIGKILL would, and the caller's work goes on.
  }
}

void UnregisterHiddenFile(const std::string& path) {
  Index& index = TheIndex();
  const std::lock_guard<std::mutex> held(index.lock);
  const auto found = index.used.find(path);
  if (found == index.used.end()) return;
  Slot* slot = found->second;
  index.used.erase(found);
  slot->inUse.store(false);
  // Both stores and loads are sequentially consistent: either the handler read the slot as
  // free, or it had set removing before it read the slot, and then this thread sees removing.
  // In that case the name stays as it is: the process is ending anyway.
  if (removing.load()) return;
  index.freeSlots.push_back(slot);
}

}  // namespace faxpage
