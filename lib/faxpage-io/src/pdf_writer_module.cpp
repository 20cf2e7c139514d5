// The PDF writer module's one export (pdf_writer_calls.h): pdf_writer.cpp's PdfDocument (and
// DocumentTime) behind a table of calls.
#include <utility>

#include "faxpage-io/pdf_writer.h"
#include "pdf_writer_calls.h"

namespace faxpage::io {

// Gives the type that the library knows only by pointer its content here: one PdfDocument held by
// value, so deleting the wrapper runs that document's destructor, which stops and joins its writer
// thread.
struct LoadedPdfDocument {
  LoadedPdfDocument(const std::string& producer, std::optional<PdfArchive> archive)
      : document(producer, std::move(archive)) {}
  PdfDocument document;
};

namespace {

// The entries are matched to PdfWriterCalls by position, so they must keep the order of its
// members.
const PdfWriterCalls kCalls = {
    kPdfWriterCallsVersion,
    [] { return DocumentTime(); },
    [](const std::string& producer, std::optional<PdfArchive> archive) {
      // The caller owns the result and must hand it to destroy, the next entry.
      return new LoadedPdfDocument(producer, std::move(archive));
    },
    [](LoadedPdfDocument* document) { delete document; },
    [](CcittPage page, const PageText* text) {
      return PdfDocument::PrepareImage(std::move(page), text);
    },
    [](LoadedPdfDocument* document, const faxpage::PageInfo& info) {
      document->document.AddPage(info);
    },
    [](const LoadedPdfDocument* document) { return document->document.pageCount(); },
    [](LoadedPdfDocument* document, const std::string& path) { document->document.Start(path); },
    [](LoadedPdfDocument* document, PdfImage image) { document->document.Put(std::move(image)); },
    [](LoadedPdfDocument* document) { document->document.Finish(); },
};

}  // namespace
}  // namespace faxpage::io

// The C linkage keeps the name unmangled, so that dlsym finds it by the text of
// kPdfWriterCallsName. The table is static, so the pointer stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const faxpage::io::PdfWriterCalls*
faxpage_io_pdf_writer_calls() {
  return &faxpage::io::kCalls;
}
