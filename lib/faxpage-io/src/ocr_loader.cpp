// The faxpage-io library's OcrEngine: the text reader module (ocr_calls.h), loaded when the
// first engine is made, and kept loaded, doing each call.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "beside_library.h"
#include "ocr_calls.h"
#include "ocr_engine.h"

namespace faxpage::io {
namespace {

constexpr const char* kModuleName = "faxpage-io-ocr.so";

// The module's calls, loaded once; throws OcrError saying why when it cannot be.
const OcrCalls& Calls() {
  static std::once_flag once;
  static const OcrCalls* calls = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    const std::string path = BesideLibrary(kModuleName);
    if (path.empty()) {
      failure = std::string("text is read by ") + kModuleName +
                ", which is not installed beside the faxpage-io library";
      return;
    }
    // Never unloaded: tesseract's code runs until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      failure = std::string("the text reader cannot be loaded: ") + ::dlerror();
      return;
    }
    using Entry = const OcrCalls* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kOcrCallsName));
    const OcrCalls* found = entry != nullptr ? entry() : nullptr;
    if (found == nullptr || found->version != kOcrCallsVersion) {
      failure = path + " is of another build than the faxpage-io library";
      return;
    }
    calls = found;
  });
  if (calls == nullptr) throw OcrError(failure);
  return *calls;
}

}  // namespace

struct OcrEngine::State {
  const OcrCalls* calls = nullptr;
  LoadedOcrEngine* engine = nullptr;
  ~State() {
    if (engine != nullptr) calls->destroy(engine);
  }
};

OcrEngine::OcrEngine(const OcrOptions& options) : state_(std::make_unique<State>()) {
  state_->calls = &Calls();
  std::string failure;
  state_->engine = state_->calls->create(options, &failure);
  if (state_->engine == nullptr) throw OcrError(failure);
}

OcrEngine::~OcrEngine() = default;

PageText OcrEngine::Read(const BitView& page) {
  return state_->calls->read(state_->engine, page);
}

}  // namespace faxpage::io
