// The pool of engines of ocr.h, on whichever OcrEngine the build has (ocr_engine.h).
#include <utility>

#include "faxpage-io/ocr.h"
#include "ocr_engine.h"

namespace faxpage::io {

OcrEngines::OcrEngines(const OcrOptions& options) : options_(options) {
  idle_.push_back(std::make_unique<OcrEngine>(options_));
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
