// The PDF writer module's one export (pdf_writer_calls.h): pdf_writer.cpp's PdfDocument (and
// DocumentTime) behind a table of calls.
#include "faxpage-io/pdf_writer.h"
#include "pdf_writer_calls.h"

namespace faxpage::io {

struct LoadedPdfDocument {
  LoadedPdfDocument(const std::string& producer, std::optional<PdfArchive> archive)
      : document(producer, std::move(archive)) {}
  PdfDocument document;
};

namespace {

const PdfWriterCalls kCalls = {
    kPdfWriterCallsVersion,
    [] { return DocumentTime(); },
    [](const std::string& producer, std::optional<PdfArchive> archive) {
      return new LoadedPdfDocument(producer, std::move(archive));
    },
    [](LoadedPdfDocument* document) { delete document; },
    [](LoadedPdfDocument* document, const CcittPage& page) { document->document.AddPage(page); },
    [](const LoadedPdfDocument* document) { return document->document.pageCount(); },
    [](LoadedPdfDocument* document, const std::string& path) { document->document.Write(path); },
};

}  // namespace
}  // namespace faxpage::io

extern "C" __attribute__((visibility("default"))) const faxpage::io::PdfWriterCalls*
faxpage_io_pdf_writer_calls() {
  return &faxpage::io::kCalls;
}
