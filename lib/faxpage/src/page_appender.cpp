// Pages encoded on several threads and appended in the order they came.
#include "faxpage/page_appender.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "faxpage/codec.h"

namespace faxpage {
namespace {

// One page in flight. The encoding thread that took it (started) alone touches image,
// prepare, page and failure until it sets finished under the lock.
struct Slot {
  Bitmap image;
  PageAppender::Prepare prepare;
  std::optional<EncodedPage> page;
  std::exception_ptr failure;
  bool started = false;
  bool finished = false;
};

// Prepares, widens and encodes the page of slot; what fails is kept for its turn.
void EncodeSlot(Slot& slot, Coding coding) {
  try {
    if (slot.prepare) slot.prepare(slot.image);
    WidenToPageWidth(slot.image);
    slot.page.emplace(Encode(slot.image, coding));
  } catch (...) {
    slot.failure = std::current_exception();
  }
}

}  // namespace

struct PageAppender::State {
  FaxFile& file;
  Coding coding;
  Recycle recycle;
  std::size_t window = 2;
  std::size_t appended = 0;

  std::mutex lock;
  std::condition_variable waiting;          // a slot was handed in, or the appender stops
  std::condition_variable finished;         // a slot was encoded
  std::deque<std::unique_ptr<Slot>> slots;  // in flight, oldest first
  bool stopping = false;
  std::vector<std::thread> workers;

  State(FaxFile& f, Coding c, Recycle r) : file(f), coding(c), recycle(std::move(r)) {}

  // The oldest slot no thread has taken, or nullptr; called with lock held.
  Slot* NextToEncode() {
    for (const auto& slot : slots)
      if (!slot->started) return slot.get();
    return nullptr;
  }

  // Encodes slot, taken under held, with the lock let go meanwhile.
  void EncodeTaken(Slot& slot, std::unique_lock<std::mutex>& held) {
    slot.started = true;
    held.unlock();
    EncodeSlot(slot, coding);
    held.lock();
    slot.finished = true;
    finished.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      Slot* slot = nullptr;
      waiting.wait(held, [&] { return stopping || (slot = NextToEncode()) != nullptr; });
      if (stopping) return;
      EncodeTaken(*slot, held);
    }
  }

  // Appends the oldest slot once it is encoded, encoding others on this thread meanwhile.
  void AppendOldest() {
    std::unique_ptr<Slot> oldest;
    {
      std::unique_lock<std::mutex> held(lock);
      while (!slots.front()->finished) {
        if (Slot* slot = NextToEncode()) {
          EncodeTaken(*slot, held);
        } else {
          finished.wait(held);
        }
      }
      oldest = std::move(slots.front());
      slots.pop_front();
    }
    if (oldest->failure) std::rethrow_exception(oldest->failure);
    file.Append(*oldest->page);
    ++appended;
    if (recycle) recycle(std::move(oldest->image));
  }

  std::size_t InFlight() {
    const std::lock_guard<std::mutex> held(lock);
    return slots.size();
  }

  // Whether the oldest slot is encoded and may be appended without waiting.
  bool OldestFinished() {
    const std::lock_guard<std::mutex> held(lock);
    return !slots.empty() && slots.front()->finished;
  }
};

PageAppender::PageAppender(FaxFile& file, Coding coding, int threads, Recycle recycle)
    : state_(std::make_unique<State>(file, coding, std::move(recycle))) {
  const std::size_t count = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  state_->window = 2 * count;
  // The calling thread is one of the encoding threads.
  for (std::size_t i = 1; i < count; ++i) state_->workers.emplace_back([this] { state_->Work(); });
}

PageAppender::~PageAppender() {
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->stopping = true;
  }
  state_->waiting.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
}

void PageAppender::Push(Bitmap image, Prepare prepare) {
  State& s = *state_;
  while (s.InFlight() >= s.window) s.AppendOldest();
  {
    const std::lock_guard<std::mutex> held(s.lock);
    auto slot = std::make_unique<Slot>();
    slot->image = std::move(image);
    slot->prepare = std::move(prepare);
    s.slots.push_back(std::move(slot));
  }
  s.waiting.notify_one();
  // Pages already encoded go into the file now, so that their memory is let go early.
  while (s.OldestFinished()) s.AppendOldest();
}

void PageAppender::Finish() {
  State& s = *state_;
  while (s.InFlight() > 0) s.AppendOldest();
}

std::size_t PageAppender::appended() const {
  return state_->appended;
}

}  // namespace faxpage
