// PDF pages rendered by poppler in a child process of its own (the helper program
// faxpage-render-pdf, installed in the folder faxpage-io beside the faxpage-io library), which
// sends each page's grey rows back over a socket. A PDF's drawing can make poppler allocate
// without end (a stroked path cut into millions of dashes took gigabytes) or work for minutes,
// and poppler, which ends its process when an allocation fails, cannot be bounded inside the
// caller's: the helper bounds its own address space and the processor time of each step
// (loading the document, rendering one page). Nothing of poppler runs in the calling process.
// A program, not a fork of the caller: a forked copy of a process with other threads may
// find a lock (the allocator's, under a sanitizer) held forever.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// The helper program's work, on channel (its standard output, a socket): loads the PDF at
// path, says how many pages it has, then renders each page asked for at render, until the
// channel closes or a step fails. Returns the program's exit status.
int ServePdf(int channel, const std::string& path, const RenderOptions& render);

class PdfRenderer {
 public:
  // Loads the PDF at path in a new child process, which renders its pages at render (white
  // paper, anti-aliased, narrowed to render.maxWidth pixels and 65535 rows) as they are asked
  // for. Null with the reason in error when the document cannot be read, is encrypted, or
  // loading it passes a bound.
  static std::unique_ptr<PdfRenderer> Start(const std::string& path, const RenderOptions& render,
                                            std::string* error);

  // The number of pages the document has.
  int pages() const { return pages_; }

  // Renders page index (0 for the first) into sink, its layout at the render resolution.
  // False with the reason in error (which does not name the page); the renderer then renders
  // nothing more.
  bool Render(int index, PageSink& sink, std::string* error);

 private:
  PdfRenderer(Descriptor channel, std::unique_ptr<ChildProcess> child, const RenderOptions& render)
      : channel_(std::move(channel)), child_(std::move(child)), render_(render) {}
  // The child's reply to what it was asked: a page's size, the document's page count, or its
  // failure. False with error set when there is none or it is a failure; what is said of it
  // names work ("rendering the page").
  bool Receive(const char* work, int* first, int* second, std::string* error);
  // Why the child stopped during work, once it has ended.
  std::string Stopped(const char* work);

  Descriptor channel_;
  std::unique_ptr<ChildProcess> child_;
  RenderOptions render_;
  int pages_ = 0;
  bool stopped_ = false;
};

}  // namespace faxpage::io
