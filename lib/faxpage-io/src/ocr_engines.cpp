// The pool of engines of ocr.h, on whichever OcrEngine the build has (ocr_engine.h).
#include <algorithm>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "faxpage-io/ocr.h"
#include "ocr_engine.h"

namespace faxpage::io {

OcrEngines::OcrEngines(const OcrOptions& options, int engines) : options_(options) {
  const std::size_t count = static_cast<std::size_t>(std::max(engines, 1));
  std::vector<std::unique_ptr<OcrEngine>> loaded(count);
  std::vector<std::exception_ptr> failures(count);
  const auto load = [&](std::size_t i) {
    try {
      loaded[i] = std::make_unique<OcrEngine>(options_);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  {
    // The first on this thread, the others beside it; all joined before any failure is told.
    std::vector<std::jthread> loaders;
    for (std::size_t i = 1; i < count; ++i) loaders.emplace_back(load, i);
    load(0);
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  for (std::unique_ptr<OcrEngine>& engine : loaded) idle_.push_back(std::move(engine));
}

OcrEngines::~OcrEngines() = default;

std::unique_ptr<OcrEngine> OcrEngines::Take() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    if (!idle_.empty()) {
      std::unique_ptr<OcrEngine> engine = std::move(idle_.back());
      idle_.pop_back();
      return engine;
    }
  }
  // Loaded outside the lock, so that other threads go on reading meanwhile.
  return std::make_unique<OcrEngine>(options_);
}

void OcrEngines::GiveBack(std::unique_ptr<OcrEngine> engine) {
  const std::lock_guard<std::mutex> held(lock_);
  idle_.push_back(std::move(engine));
}

PageText OcrEngines::Read(const BitView& page) {
  std::unique_ptr<OcrEngine> engine = Take();
  PageText text = engine->Read(page);
  GiveBack(std::move(engine));
  return text;
}

}  // namespace faxpage::io
