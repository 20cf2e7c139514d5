// A PDF document's pages as the PDF helper program (faxpage-render-pdf, pdf_serve.h, installed
// in the folder faxpage-io beside the faxpage-io library) reads them in a child process of its
// own: poppler renders them and qpdf finds the stored fax images among them, under the bounds
// the helper sets itself, since a document from outside can make either allocate or work
// without end. Nothing that parses the document runs in the calling process, which gets each
// page's grey rows, or a stored image's data to decode, over a socket (pdf_channel.h).
// A program, not a fork of the caller: a forked copy of a process with other threads may
// find a lock (the allocator's, under a sanitizer) held forever.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "faxpage-io/image_reader.h"
#include "pdf_channel.h"

namespace faxpage::io {

class PdfRenderer {
 public:
  // Loads the PDF at path in a new child process, which reads its pages at render (white
  // paper, anti-aliased, narrowed to render.maxWidth pixels and 65535 rows) as they are asked
  // for. Null with the reason in error when the document cannot be read, is encrypted, or
  // loading it passes a bound.
  static std::unique_ptr<PdfRenderer> Start(const std::string& path, const RenderOptions& render,
                                            std::string* error);

  // The number of pages the document has.
  int pages() const { return pages_; }

  // Reads page index (0 for the first) into sink: a page that is a fax page already (one CCITT
  // image filling it at a fax resolution, whose data decode without damage) as the bilevel
  // image it holds, at the resolution its size on the page gives; every other page rendered,
  // its layout at the render resolution. False with the reason in error (which does not name
  // the page); the renderer then reads nothing more.
  bool Read(int index, PageSink& sink, std::string* error);

 private:
  PdfRenderer(Descriptor channel, std::unique_ptr<ChildProcess> child, const RenderOptions& render)
      : channel_(std::move(channel)), child_(std::move(child)), render_(render) {}
  // Asks for page index; false with error set when the child is gone.
  bool Ask(int index, PdfAsk ask, std::string* error);
  // The child's reply to what it was asked: a page, a stored image or the document's page
  // count. False with error set when there is none or it is a failure; what is said of it
  // names work ("rendering the page").
  bool Receive(const char* work, PdfReply* reply, std::string* error);
  // The rendered page of a kPage reply, into sink.
  bool ReceiveRows(const PdfReply& reply, PageSink& sink, std::string* error);
  // The stored image of a kStored reply, into sink when it is a fax page whose data decode
  // cleanly: true with *delivered set then, true with it clear when the page is to be rendered.
  bool ReceiveStored(const PdfReply& reply, PageSink& sink, bool* delivered, std::string* error);
  // Ends the child, which sent what it never sends during work, and says so.
  std::string Unsound(const char* work);
  // Why the child stopped during work, once it has ended.
  std::string Stopped(const char* work);

  Descriptor channel_;
  std::unique_ptr<ChildProcess> child_;
  RenderOptions render_;
  int pages_ = 0;
  bool stopped_ = false;
};

}  // namespace faxpage::io
