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

// Who does what: the encoding threads take the oldest page no thread has taken, encode it and
// then append every encoded page at the front of the line, one thread at a time, so that the
// thread handing pages in (reading an image, say) only hands them in. It encodes or appends
// itself only while the window is full, or when it is the one encoding thread. Images of pages
// appended wait for it in appendedImages, to be handed back on its own thread once a window's
// worth of newer pages is appended too: a buffer that the encoding threads have only just read
// is slow to write again from another core (its cache lines are still theirs), and reading the
// next page into it made create on every core a quarter slower than with buffers that rested.
struct PageAppender::State {
  FaxFile& file;
  Coding coding;
  Recycle recycle;
  std::size_t window = 2;

  std::mutex lock;
  // Two waits, so that a page handed in wakes one encoding thread, and a page encoded or
  // appended wakes only the handing-in thread, when it waits.
  std::condition_variable work;             // a page came, or stop
  std::condition_variable progress;         // a page was encoded or appended
  std::deque<std::unique_ptr<Slot>> slots;  // not yet appended, oldest first
  std::deque<Bitmap> appendedImages;        // for recycle, on the handing-in thread, oldest first
  std::size_t appended = 0;
  bool appending = false;  // a thread is appending the front of slots
  // What failed at its turn: once set, nothing more is encoded or appended, and Push and Finish
  // throw it again.
  std::exception_ptr failed;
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
    progress.notify_all();
  }

  // Appends the encoded pages at the front, in order, unless another thread is doing so; the
  // lock is let go during each append. Stops at a page that is not encoded yet, or that failed
  // (it stays at the front, for the handing-in thread to throw at its turn).
  void AppendReady(std::unique_lock<std::mutex>& held) {
    if (appending) return;
    appending = true;
    while (!stopping && !failed && !slots.empty() && slots.front()->finished &&
           !slots.front()->failure) {
      Slot& slot = *slots.front();
      held.unlock();
      std::exception_ptr failure;
      try {
        file.Append(*slot.page);
      } catch (...) {
        failure = std::current_exception();
      }
      held.lock();
      if (failure) {
        slot.failure = failure;
        break;
      }
      if (recycle) appendedImages.push_back(std::move(slot.image));
      slots.pop_front();
      ++appended;
    }
    appending = false;
    progress.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      Slot* slot = nullptr;
      work.wait(held, [&] { return stopping || (!failed && (slot = NextToEncode()) != nullptr); });
      if (stopping) return;
      EncodeTaken(*slot, held);
      AppendReady(held);
    }
  }

  // One step towards appending the oldest page, on the handing-in thread: throws the failure
  // of the oldest page when it has one, which ends the appending (the pages behind it are
  // dropped); else encodes a page no thread has taken, or appends what is encoded, or waits
  // for another thread to do either.
  void Advance(std::unique_lock<std::mutex>& held) {
    if (failed) std::rethrow_exception(failed);
    Slot& oldest = *slots.front();
    if (oldest.finished && oldest.failure) {
      failed = oldest.failure;
      std::rethrow_exception(failed);
    }
    if (Slot* slot = NextToEncode()) {
      EncodeTaken(*slot, held);
    } else if (oldest.finished && !appending) {
      AppendReady(held);
    } else {
      progress.wait(held);
    }
  }

  // Hands the images of the pages appended back through recycle, with the lock let go: all of
  // them, or (resting) all but the newest window of them.
  void RecycleAppended(std::unique_lock<std::mutex>& held, bool resting) {
    const std::size_t keep = resting ? window : 0;
    if (appendedImages.size() <= keep) return;
    std::vector<Bitmap> images;
    while (appendedImages.size() > keep) {
      images.push_back(std::move(appendedImages.front()));
      appendedImages.pop_front();
    }
    held.unlock();
    for (Bitmap& image : images) recycle(std::move(image));
    held.lock();
  }
};

PageAppender::PageAppender(FaxFile& file, Coding coding, int threads, Recycle recycle)
    : state_(std::make_unique<State>(file, coding, std::move(recycle))) {
  const std::size_t count = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  state_->window = 2 * count;
  // The calling thread counts as one of the encoding threads.
  for (std::size_t i = 1; i < count; ++i) state_->workers.emplace_back([this] { state_->Work(); });
}

PageAppender::~PageAppender() {
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
}

void PageAppender::Push(Bitmap image, Prepare prepare) {
  State& s = *state_;
  std::unique_lock<std::mutex> held(s.lock);
  if (s.failed) std::rethrow_exception(s.failed);
  while (s.slots.size() >= s.window) s.Advance(held);
  auto slot = std::make_unique<Slot>();
  slot->image = std::move(image);
  slot->prepare = std::move(prepare);
  s.slots.push_back(std::move(slot));
  s.work.notify_one();
  // The one encoding thread does the work at once, page by page.
  if (s.workers.empty())
    while (!s.slots.empty()) s.Advance(held);
  s.RecycleAppended(held, true);
}

void PageAppender::Finish() {
  State& s = *state_;
  std::unique_lock<std::mutex> held(s.lock);
  if (s.failed) std::rethrow_exception(s.failed);
  while (!s.slots.empty()) s.Advance(held);
  s.RecycleAppended(held, false);
}

std::size_t PageAppender::appended() const {
  const std::lock_guard<std::mutex> held(state_->lock);
  return state_->appended;
}

}  // namespace faxpage
