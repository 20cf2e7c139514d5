// The text reader module's one export (ocr_calls.h): ocr.cpp's OcrEngine behind a table of
// calls.
#include <memory>

#include "ocr_calls.h"
#include "ocr_engine.h"

namespace faxpage::io {

struct LoadedOcrEngine {
  explicit LoadedOcrEngine(const OcrOptions& options) : engine(options) {}
  OcrEngine engine;
};

namespace {

const OcrCalls kCalls = {
    kOcrCallsVersion,
    [](const OcrOptions& options, std::string* failure) -> LoadedOcrEngine* {
      try {
        return new LoadedOcrEngine(options);
      } catch (const OcrError& error) {
        *failure = error.what();
        return nullptr;
      }
    },
    [](LoadedOcrEngine* engine) { delete engine; },
    [](LoadedOcrEngine* engine, const BitView& page) { return engine->engine.Read(page); },
};

}  // namespace
}  // namespace faxpage::io

extern "C" __attribute__((visibility("default"))) const faxpage::io::OcrCalls*
faxpage_io_ocr_calls() {
  return &faxpage::io::kCalls;
}
