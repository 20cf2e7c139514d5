// The PDF pages that are fax pages already: one CCITT image filling the page at a fax
// resolution, as faxpage, libtiff's tiff2pdf and most fax software write them. Such a page is
// read as the image it holds, its data decoded to exactly its pixels, rather than rendered,
// so that a fax written to PDF comes back unchanged. Read through qpdf.
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/page_sink.h"

namespace faxpage::io {

// What reading a page as its stored image came to.
enum class StoredPageRead {
  kDelivered,  // the page's rows went to the sink
  kNotStored,  // the page is no stored fax image (or its data do not decode cleanly): render it
  kRefused,    // the sink refused the page; error says why
};

// The pages of one PDF document, open for reading their stored images.
class PdfCcittPages {
 public:
  // Opens the PDF at path; null when qpdf cannot read it (the renderer says why then) or it
  // holds another number of pages than pages, the count the renderer found.
  static std::unique_ptr<PdfCcittPages> Open(const std::string& path, int pages);
  ~PdfCcittPages();
  PdfCcittPages(const PdfCcittPages&) = delete;
  PdfCcittPages& operator=(const PdfCcittPages&) = delete;

  // Delivers page index (from 0) to sink as a bilevel page of the image's pixels at the
  // resolution its size on the page gives, when the page is exactly one image, coded with
  // CCITTFaxDecode in a form decoded here (Group 4, or Group 3 one- or two-dimensional with or
  // without EOLs), drawn over the whole page without rotation, at 200 to 208 pixels per inch
  // across and about 98 or 196 down, and its data decode without damage. kNotStored
  // otherwise, and on anything qpdf cannot read; never throws.
  StoredPageRead Read(int index, PageSink& sink, std::string* error);

 private:
  struct State;
  explicit PdfCcittPages(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace faxpage::io
