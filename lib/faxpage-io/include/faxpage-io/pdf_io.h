// PDF documents through poppler's renderer: every page rendered in grey at the fax
// resolution, as a fax server does before it sends a document; a page that is a fax page
// already (one CCITT image filling it, pdf_ccitt_pages.h) is read as that image instead.
// poppler runs in a child process of its own (the helper program faxpage-render-pdf, beside
// the library), under bounds, since a document from outside can make it allocate or work
// without end.
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// True when head (the first bytes of a file) holds "%PDF-" within its first 1024 bytes, where
// PDF readers look for it.
bool LooksLikePdf(const std::uint8_t* head, std::size_t size);

// Reads the pages of the PDF at path, each stored fax page as its image, every other page
// rendered at render.resolution (white paper, anti-aliased), narrowed to render.maxWidth pixels
// when the page is wider (and to 65535 rows when it is taller), so that no page is larger than
// a fax page can be. Null with the reason in error when the document cannot be read. Loading
// the document and rendering each page may take a minute of processor time and 1 GiB of
// memory; past that (or when poppler could not allocate what the page needs), the step fails,
// saying which bound it passed.
std::unique_ptr<ImageReader> ReadPdf(const std::string& path, const RenderOptions& render,
                                     std::string* error);

}  // namespace faxpage::io
