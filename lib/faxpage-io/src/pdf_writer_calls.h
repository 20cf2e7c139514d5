// The PDF writer (pdf_writer.h, through qpdf) as the faxpage-io library loads it when a PDF is
// first written: a module of its own, faxpage-io-pdf.so in the folder faxpage-io beside the
// library. qpdf and the cryptography it links (ten libraries, a configuration read at
// start) take longer to load than most commands take to run, and only PDF output needs them.
// The library's PdfDocument and DocumentTime (pdf_writer_loader.cpp) forward each call through
// the table the module hands out; the module's PdfDocument is pdf_writer.cpp's own. Both are hidden
// in their files, so neither sees the other.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/pdf_writer.h"

namespace faxpage::io {

// The version of the table below: changed whenever it changes, so that a module of another
// build is refused rather than called wrongly.
inline constexpr int kPdfWriterCallsVersion = 5;

// The module's document, opaque to the library.
struct LoadedPdfDocument;

// What the module does, each as PdfDocument (and DocumentTime) does it, exceptions included.
struct PdfWriterCalls {
  int version;
  std::time_t (*documentTime)();
  LoadedPdfDocument* (*create)(const std::string& producer, std::optional<PdfArchive> archive);
  void (*destroy)(LoadedPdfDocument* document);
  PdfImage (*prepareImage)(CcittPage page, const PageText* text);
  void (*addPage)(LoadedPdfDocument* document, const faxpage::PageInfo& info);
  int (*pageCount)(const LoadedPdfDocument* document);
  void (*start)(LoadedPdfDocument* document, const std::string& path);
  void (*put)(LoadedPdfDocument* document, PdfImage image);
  void (*finish)(LoadedPdfDocument* document);
};

// The name of the function the module exports, which returns its table.
inline constexpr const char* kPdfWriterCallsName = "faxpage_io_pdf_writer_calls";

}  // namespace faxpage::io
