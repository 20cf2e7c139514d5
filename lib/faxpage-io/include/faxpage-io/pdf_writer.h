// A PDF of fax pages, one PDF page per fax page, through qpdf. Each page's CCITT data become an
// image XObject with /CCITTFaxDecode and the parameters that describe them exactly, so Group 4
// data (and Group 3 in the form CcittPage passes) reach the PDF byte for byte. Each page is
// width / 204 by height / ydpi inches and the image fills it, so a renderer at the page's
// resolution (gs -r204x196, -r204x98) gives back the fax page's pixels, and pdfimages reports
// the fax resolution. The PDF's pages are labelled with the fax page numbers, and the
// document's /Info names its producer. An archival document is a PDF/A-1b of the same pages.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "faxpage-io/ccitt_page.h"

namespace faxpage::io {

// What an archival (PDF/A-1b) document says about itself beyond a plain one.
struct PdfArchive {
  std::string source;     // the fax file the pages come from, as named: its title
  std::time_t created{};  // when the document is written: its creation and modification date
};

// When an archival document written now says it was made: SOURCE_DATE_EPOCH (whole seconds
// since 1970 in UTC) where the environment sets it, as reproducible builds do, so that the
// same pages give the same bytes; the present time otherwise.
std::time_t DocumentTime();

class PdfDocument {
 public:
  // producer goes into the document's /Info; with archive the document is written as a
  // PDF/A-1b: metadata, an output intent with a gray profile, the layout the standard asks.
  explicit PdfDocument(const std::string& producer,
                       std::optional<PdfArchive> archive = std::nullopt);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Appends page as the next PDF page. Throws std::runtime_error for a page without pixels
  // (width or height 0), which no PDF image can hold.
  void AddPage(const CcittPage& page);
  int pageCount() const;

  // Writes the document to path (created or replaced). Throws std::runtime_error with qpdf's
  // reason when that fails.
  void Write(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace faxpage::io
