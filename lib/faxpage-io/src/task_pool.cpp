/*
 * Shares work between threads under one mutex: batches, whose items are claimed by index, and
 * single queued tasks. Workers and callers of RunOne look for a batch item before a task, while a
 * thread in HelpUntil works only on the batch it was given. Items and tasks run with the lock
 * released, and changed_ is notified after each.
 */
#include "faxpage-io/task_pool.h"

#include <algorithm>

namespace faxpage::io {

int MachineThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

TaskPool::TaskPool(int threads) {
  // Counting from 1, threads = 4 starts three workers and threads = 1 starts none.
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    // Set under the lock, so that no worker can test the flag and then sleep through the
    // notification.
    stopping_ = true;
  }
  idle_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TaskPool::Add(Batch* batch) {
  {
    const std::lock_guard<std::mutex> held(lock_);
    batches_.push_back(batch);
  }
  idle_.notify_all();
}

void TaskPool::Remove(Batch* batch) {
  const std::lock_guard<std::mutex> held(lock_);
  batches_.erase(std::find(batches_.begin(), batches_.end(), batch));
}

void TaskPool::HelpUntil(Batch& batch, std::unique_lock<std::mutex>& held,
                         const std::function<bool()>& done) {
  // held must be locked on entry; done and Claim are called under it.
  while (!done()) {
    // Help with this batch first; wait when all its items that may start are taken.
    std::size_t index = 0;
    if (batch.Claim(&index)) {
      held.unlock();
      batch.Run(index);
      held.lock();
      changed_.notify_all();
      continue;
    }
    changed_.wait(held);
  }
}

bool TaskPool::RunOneLocked(std::unique_lock<std::mutex>& held) {
  // The batch added last is served first.
  for (auto it = batches_.rbegin(); it != batches_.rend(); ++it) {
    Batch* batch = *it;
    std::size_t index = 0;
    if (!batch->Claim(&index)) continue;
    // The batch stays registered until its owner has seen this item finish.
    held.unlock();
    batch->Run(index);
    held.lock();
    changed_.notify_all();
    return true;
  }
  if (!tasks_.empty()) {
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    held.unlock();
    task();
    held.lock();
    changed_.notify_all();
    return true;
  }
  return false;
}

void TaskPool::Run(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> held(lock_);
    tasks_.push_back(std::move(task));
  }
  idle_.notify_one();
}

bool TaskPool::RunOne() {
  std::unique_lock<std::mutex> held(lock_);
  return RunOneLocked(held);
}

void TaskPool::WorkerLoop() {
  std::unique_lock<std::mutex> held(lock_);
  while (!stopping_) {
    // The lock is kept from the failed search to the wait, so work added meanwhile is not missed.
    if (!RunOneLocked(held)) idle_.wait(held);
  }
}

}  // namespace faxpage::io
