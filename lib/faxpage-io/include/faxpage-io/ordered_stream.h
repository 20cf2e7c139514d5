// Work on items that arrive one at a time, from a reader that must run in order (the pages of
// an image being read), done on a TaskPool with the results delivered in arrival order: the
// pages of create and add encoded on every core and appended in page order. Push hands in an
// item; at most window items are in flight, so Push delivers (and helps with the work) while
// the window is full. Results are delivered on the thread that calls Push and Finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "faxpage-io/task_pool.h"

namespace faxpage::io {

template <class In, class Out>
class OrderedStream {
 public:
  using Work = std::function<Out(In&)>;
  using Deliver = std::function<void(Out&)>;

  OrderedStream(TaskPool& pool, std::size_t window, Work work, Deliver deliver)
      : pool_(pool),
        window_(window > 0 ? window : 1),
        work_(std::move(work)),
        deliver_(std::move(deliver)) {}
  // Waits for the items in flight (their results are dropped): an exception that unwinds past
  // the stream leaves no work running on its items.
  ~OrderedStream() { Drain(false); }
  OrderedStream(const OrderedStream&) = delete;
  OrderedStream& operator=(const OrderedStream&) = delete;

  // Hands in the next item. An exception thrown by work on an earlier item, or by deliver,
  // comes out of here (or of Finish) when that item's turn to be delivered comes.
  void Push(In item) {
    while (InFlight() >= window_) DeliverFront();
    std::size_t index = 0;
    {
      const std::lock_guard<std::mutex> held(lock_);
      index = pushed_++;
      items_.push_back(Item{std::move(item), {}, {}, false});
    }
    pool_.Run([this, index] { RunItem(index); });
  }

  // Delivers every result still to come.
  void Finish() { Drain(true); }

 private:
  struct Item {
    In input;
    std::optional<Out> output;
    std::exception_ptr failure;
    bool done = false;
  };

  std::size_t InFlight() {
    const std::lock_guard<std::mutex> held(lock_);
    return items_.size();
  }

  // Runs the work of item index (front_ + its place in items_).
  void RunItem(std::size_t index) {
    Item* item = nullptr;
    {
      const std::lock_guard<std::mutex> held(lock_);
      item = &items_[index - front_];
    }
    std::optional<Out> output;
    std::exception_ptr failure;
    try {
      output.emplace(work_(item->input));
    } catch (...) {
      failure = std::current_exception();
    }
    // Notified under the lock: once done is seen the stream may be destroyed, and with it
    // finished_.
    const std::lock_guard<std::mutex> held(lock_);
    item->output = std::move(output);
    item->failure = failure;
    item->done = true;
    finished_.notify_all();
  }

  // Waits for the oldest item (helping with the pool's work meanwhile) and delivers it.
  void DeliverFront() {
    Item front;
    {
      std::unique_lock<std::mutex> held(lock_);
      while (!items_.front().done) {
        held.unlock();
        const bool helped = pool_.RunOne();
        held.lock();
        if (!helped && !items_.front().done) finished_.wait(held);
      }
      front = std::move(items_.front());
      items_.pop_front();
      ++front_;
    }
    if (front.failure) std::rethrow_exception(front.failure);
    deliver_(*front.output);
  }

  void Drain(bool deliver) {
    if (deliver) {
      while (InFlight() > 0) DeliverFront();
      return;
    }
    std::unique_lock<std::mutex> held(lock_);
    while (Pending()) {
      held.unlock();
      const bool helped = pool_.RunOne();
      held.lock();
      // The last item may have finished while the lock was let go: waiting then would be
      // for a notice already given.
      if (!helped && Pending()) finished_.wait(held);
    }
    items_.clear();
  }

  // Whether an item is still being worked on; called with lock_ held.
  bool Pending() const {
    for (const Item& item : items_) {
      if (!item.done) return true;
    }
    return false;
  }

  TaskPool& pool_;
  std::size_t window_;
  Work work_;
  Deliver deliver_;
  std::mutex lock_;
  std::condition_variable finished_;
  std::deque<Item> items_;  // in flight, oldest first
  std::size_t front_ = 0;   // index of items_.front()
  std::size_t pushed_ = 0;
};

}  // namespace faxpage::io
