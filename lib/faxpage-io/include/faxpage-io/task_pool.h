// A pool of worker threads for work split into independent items: the pages of a file decoded
// or encoded at once, the files of an archive converted at once. A batch of items runs on the
// pool's workers and on the thread that asked for it, which helps while it waits, so batches
// may be nested (a file's conversion, itself an item, runs its pages as a batch) without
// blocking a thread on work nobody takes. Workers prefer the newest batch, so the pages of a
// file already started are done before another file is begun, and memory stays bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "faxpage-io/export.h"

namespace faxpage::io {

// The number of threads "all cores" means on this machine (at least 1).
FAXPAGE_IO_API int MachineThreads();

class FAXPAGE_IO_API TaskPool {
 public:
  // threads counts the calling thread: a pool of 1 runs everything on the caller.
  explicit TaskPool(int threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs produce(i) for every i in [0, count) on the pool, at most window items ahead of the
  // one consumed last, and consume(i, result) on the calling thread in the order of i. An
  // exception thrown by produce(i) is rethrown by this call when item i's turn to be consumed
  // comes (items after it are still produced, but not consumed); one thrown by consume ends
  // the batch at once, after the items already started have finished.
  template <class Result, class Produce, class Consume>
  void Ordered(std::size_t count, std::size_t window, Produce produce, Consume consume);

  // Runs work(i) for every i in [0, count) on the pool, in any order, and returns when all
  // have finished. work must not throw.
  template <class Work>
  void ForEach(std::size_t count, Work work);

  // Queues task to run on the pool (after the items of any batch); it must not throw. For
  // work that arrives one item at a time (see OrderedStream).
  void Run(std::function<void()> task);
  // Runs one waiting item or task on the calling thread; false when there was none.
  bool RunOne();

 private:
  // Items of one batch, claimed one at a time.
  struct Batch {
    virtual ~Batch() = default;
    // Claims an item that may start now; false when none can (all taken, or window full).
    virtual bool Claim(std::size_t* index) = 0;
    virtual void Run(std::size_t index) = 0;
  };
  template <class Result>
  struct OrderedBatch;
  struct ForEachBatch;

  void WorkerLoop();
  // Runs one claimable item of any batch, newest first; false when there was none. Called
  // with lock_ held; releases it while the item runs.
  bool RunOneLocked(std::unique_lock<std::mutex>& held);
  void Add(Batch* batch);
  void Remove(Batch* batch);
  // Runs items of batch on the calling thread until done() holds, waiting for the pool when
  // none can start. Called with lock_ held, as done() is; releases it while an item runs.
  void HelpUntil(Batch& batch, std::unique_lock<std::mutex>& held,
                 const std::function<bool()>& done);

  std::mutex lock_;
  // Owners of batches wait here for their items: an item or a task finished, or one was
  // consumed.
  std::condition_variable changed_;
  // Idle workers wait here for work: a task was queued (one of them is woken for it), a batch
  // came, a window moved on, or the pool stops. Apart from changed_, so that each item done
  // does not wake every idle worker only for it to find nothing and sleep again.
  std::condition_variable idle_;
  std::vector<Batch*> batches_;
  std::deque<std::function<void()>> tasks_;  // queued by Run, oldest first
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

template <class Result>
struct TaskPool::OrderedBatch : Batch {
  std::function<Result(std::size_t)> produce;
  std::size_t count = 0;
  std::size_t window = 1;
  std::size_t next = 0;      // the next item to claim
  std::size_t consumed = 0;  // items consumed so far
  std::size_t running = 0;   // items claimed and not yet finished
  bool cancelled = false;
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };
  std::vector<Slot> slots;
  std::mutex* poolLock = nullptr;

  bool Claim(std::size_t* index) override {
    if (cancelled || next >= count || next >= consumed + window) return false;
    *index = next++;
    ++running;
    return true;
  }
  void Run(std::size_t index) override {
    Slot finished;
    try {
      finished.result.emplace(produce(index));
    } catch (...) {
      finished.failure = std::current_exception();
    }
    finished.done = true;
    const std::lock_guard<std::mutex> held(*poolLock);
    slots[index] = std::move(finished);
    --running;
  }
};

struct TaskPool::ForEachBatch : Batch {
  std::function<void(std::size_t)> work;
  std::size_t count = 0;
  std::size_t next = 0;
  std::size_t finished = 0;
  std::mutex* poolLock = nullptr;

  bool Claim(std::size_t* index) override {
    if (next >= count) return false;
    *index = next++;
    return true;
  }
  void Run(std::size_t index) override {
    work(index);
    const std::lock_guard<std::mutex> held(*poolLock);
    ++finished;
  }
};

template <class Result, class Produce, class Consume>
void TaskPool::Ordered(std::size_t count, std::size_t window, Produce produce, Consume consume) {
  OrderedBatch<Result> batch;
  batch.produce = std::move(produce);
  batch.count = count;
  batch.window = window > 0 ? window : 1;
  batch.slots.resize(count);
  batch.poolLock = &lock_;
  Add(&batch);
  std::unique_lock<std::mutex> held(lock_);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      HelpUntil(batch, held, [&batch, i] { return batch.slots[i].done; });
      typename OrderedBatch<Result>::Slot slot = std::move(batch.slots[i]);
      batch.slots[i] = {};
      batch.slots[i].done = true;
      held.unlock();
      if (slot.failure) std::rethrow_exception(slot.failure);
      consume(i, std::move(*slot.result));
      held.lock();
      batch.consumed = i + 1;
      changed_.notify_all();
      idle_.notify_one();  // one more item may start
    }
  } catch (...) {
    if (!held.owns_lock()) held.lock();
    batch.cancelled = true;
    changed_.wait(held, [&batch] { return batch.running == 0; });
    held.unlock();
    Remove(&batch);
    throw;
  }
  held.unlock();
  Remove(&batch);
}

template <class Work>
void TaskPool::ForEach(std::size_t count, Work work) {
  ForEachBatch batch;
  batch.work = std::move(work);
  batch.count = count;
  batch.poolLock = &lock_;
  Add(&batch);
  {
    std::unique_lock<std::mutex> held(lock_);
    HelpUntil(batch, held, [&batch, count] { return batch.finished >= count; });
  }
  Remove(&batch);
}

}  // namespace faxpage::io
