// The faxpage-io library's PdfDocument and DocumentTime: the PDF writer module
// (pdf_writer_calls.h), loaded the first time a PDF is written, and kept loaded, doing each
// call.
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "beside_library.h"
#include "faxpage-io/pdf_writer.h"
#include "pdf_writer_calls.h"

namespace faxpage::io {
namespace {

constexpr const char* kModuleName = "faxpage-io-pdf.so";

// The module's calls, loaded once; throws std::runtime_error saying why when it cannot be.
const PdfWriterCalls& Calls() {
  // The body stores a failure rather than throwing it, so call_once counts as done and never runs
  // it again: after one failed load each later call throws the same message. Threads that arrive
  // during the first load wait until calls or failure is set.
  static std::once_flag once;
  static const PdfWriterCalls* calls = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    const std::string path = BesideLibrary(kModuleName);
    if (path.empty()) {
      failure = std::string("PDF is written by ") + kModuleName +
                ", which is not installed beside the faxpage-io library";
      return;
    }
    // Never unloaded: its code runs until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      failure = std::string("the PDF writer cannot be loaded: ") + ::dlerror();
      return;
    }
    using Entry = const PdfWriterCalls* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kPdfWriterCallsName));
    // A module without the entry point leaves found null and gets the same refusal as one with
    // another version. The version is compared before any function pointer of the table is used,
    // since those may be laid out differently.
    const PdfWriterCalls* found = entry != nullptr ? entry() : nullptr;
    if (found == nullptr || found->version != kPdfWriterCallsVersion) {
      failure = path + " is of another build than the faxpage-io library";
      return;
    }
    calls = found;
  });
  if (calls == nullptr) throw std::runtime_error(failure);
  return *calls;
}

}  // namespace

struct PdfDocument::State {
  const PdfWriterCalls* calls = nullptr;
  LoadedPdfDocument* document = nullptr;
  // document is still null when the constructor throws, because the module did not load or create
  // failed, and then there is nothing to destroy. The module made the document, so the module
  // deletes it.
  ~State() {
    if (document != nullptr) calls->destroy(document);
  }
};

std::time_t DocumentTime() {
  return Calls().documentTime();
}

PdfDocument::PdfDocument(const std::string& producer, std::optional<PdfArchive> archive)
    : state_(std::make_unique<State>()) {
  // Set before create is called, since ~State reaches destroy through it.
  state_->calls = &Calls();
  state_->document = state_->calls->create(producer, std::move(archive));
}

PdfDocument::~PdfDocument() = default;

PdfImage PdfDocument::PrepareImage(CcittPage page, const PageText* text) {
  // Needs no document, so it goes through Calls() and may itself be what loads the module.
  return Calls().prepareImage(std::move(page), text);
}

void PdfDocument::AddPage(const faxpage::PageInfo& info) {
  state_->calls->addPage(state_->document, info);
}

int PdfDocument::pageCount() const {
  return state_->calls->pageCount(state_->document);
}

void PdfDocument::Start(const std::string& path) {
  state_->calls->start(state_->document, path);
}

void PdfDocument::Put(PdfImage image) {
  state_->calls->put(state_->document, std::move(image));
}

void PdfDocument::Finish() {
  state_->calls->finish(state_->document);
}

}  // namespace faxpage::io
