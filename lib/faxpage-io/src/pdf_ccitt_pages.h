// The PDF pages that are fax pages already: one CCITT image filling the page, as faxpage,
// libtiff's tiff2pdf and most fax software write them. Such a page is read as the image it
// holds, its data decoded to exactly its pixels, rather than rendered, so that a fax written to
// PDF comes back unchanged. Found through qpdf, in the PDF helper program only (pdf_serve.h):
// parsing a document from outside can take any memory or time, so it is done under the
// helper's bounds, and the data go to the library to decode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace faxpage::io {

// A page's stored CCITT image: how it is coded, where it is drawn, and its data as stored.
struct StoredCcittImage {
  int width = 0;
  int height = 0;
  bool group4 = true;        // else Group 3, one- or two-dimensional
  bool blackIsBlack = true;  // black runs are drawn black (else the image is drawn inverted)
  double pointsAcross = 0;   // the image's size on the page, in points
  double pointsDown = 0;
  std::vector<std::uint8_t> data;
};

// The pages of one PDF document, open for finding their stored images.
class PdfCcittPages {
 public:
  // Opens the PDF at path; null when qpdf cannot read it (the renderer says why then) or it
  // holds another number of pages than pages, the count the renderer found. Throws
  // std::bad_alloc when an allocation fails.
  static std::unique_ptr<PdfCcittPages> Open(const std::string& path, int pages);
  ~PdfCcittPages();
  PdfCcittPages(const PdfCcittPages&) = delete;
  PdfCcittPages& operator=(const PdfCcittPages&) = delete;

  // The image page index (from 0) is, when the page is exactly one image, coded with
  // CCITTFaxDecode in a form the fax decoder reads the same as a PDF reader (Group 4, or
  // Group 3 one- or two-dimensional with or without EOLs), drawn over the whole page without
  // rotation, no larger than a fax page. nullopt otherwise, and on anything qpdf cannot read;
  // throws only std::bad_alloc, when an allocation fails.
  std::optional<StoredCcittImage> Find(int index);

 private:
  struct State;
  explicit PdfCcittPages(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace faxpage::io
