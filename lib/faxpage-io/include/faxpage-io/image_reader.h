// Reading the images fax pages are made of, recognised by their content, one page at a time: the
// netpbm family (PBM, PGM, PPM, PAM, plain and raw, several images in one stream), PNG, TIFF
// (every page), PDF (every page, rendered by poppler, or read as its image when it is a fax page
// already) and PostScript (every page, rendered by ghostscript).
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/export.h"
#include "faxpage-io/page_sink.h"

namespace faxpage::io {

// How formats without pixels of their own (PDF, PostScript) are rendered: at this resolution,
// narrowed to at most maxWidth pixels across when the page is wider.
struct RenderOptions {
  Resolution resolution{204, 196};
  int maxWidth = 1728;
};

enum class ReadStep {
  kPage,    // a page was delivered to the sink, every row of it
  kEnd,     // the file holds no more pages
  kFailed,  // the page could not be read; error says why
};

// A source of pages, read from the first page to the last.
class FAXPAGE_IO_API ImageReader {
 public:
  virtual ~ImageReader() = default;
  // Reads the next page into sink. After kFailed or kEnd nothing more can be read. Messages
  // say which page of a multi-page file failed, but never name the file itself.
  virtual ReadStep Next(PageSink& sink, std::string* error) = 0;
};

// Opens the image at path. Null with a message (without the file name) when the file cannot
// be opened or is of no kind known here.
FAXPAGE_IO_API std::unique_ptr<ImageReader> OpenImage(const std::string& path,
                                                      const RenderOptions& render,
                                                      std::string* error);

}  // namespace faxpage::io
