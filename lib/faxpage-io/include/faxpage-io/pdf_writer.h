// A PDF of fax pages, one PDF page per fax page. Each page's CCITT data become an
// image XObject with /CCITTFaxDecode and the parameters that describe them exactly, so Group 4
// data (and Group 3 in the form CcittPage passes) reach the PDF byte for byte. Each page is
// width / 204 by height / ydpi inches and the image fills it, so a renderer at the page's
// resolution (gs -r204x196, -r204x98) gives back the fax page's pixels, and pdfimages reports
// the fax resolution. The PDF's pages are labelled with the fax page numbers, and the
// document's /Info names its producer. A page whose text was read carries its words as
// invisible text over the image (found by search and copy where they stand) and is turned as
// the text says it stands upright. An archival document is a PDF/A-1b of the same pages.
//
// The document streams: its pages are laid out first (their count and numbers), then written
// object by object on a thread of the document's own while their data are handed in one after
// another, so that memory holds a few pages' data and where each object written starts, never
// the PDF or an outline of it, and the thread that hands them in goes back to preparing more
// meanwhile.
#pragma once

#include <bitset>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/ocr.h"

namespace faxpage::io {

// A page's image as PdfDocument::Put takes it: the page, its data in the filter they go out in
// (rows that stay uncompressed as Flate-compressed gray samples), and a fingerprint of them for
// the document's ID; with the text read on it, the invisible text drawn over the image and the
// turn that shows the page upright.
struct PdfImage {
  CcittPage page;
  std::uint64_t fingerprint = 0;
  // The content stream drawn after the image, Flate-compressed: operators that draw the page's
  // words invisibly over it, in the glyph-less font of the document (the page's /Contents then
  // names both streams); empty for a page without text.
  std::string textLayer;
  // The first bytes of the codes the text layer shows: the blocks of codes the document's font
  // maps back to characters.
  std::bitset<256> textBlocks;
  // The page's /Rotate: the clockwise turn, in degrees (0, 90, 180, 270), a viewer shows it at.
  int rotate = 0;
};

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
  // Stops a write still going (the output is then incomplete, for its caller to remove).
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Makes page ready for Put, on any thread: rows that stay uncompressed are turned into gray
  // samples and compressed, and the data are given the fingerprint that goes into the
  // document's ID. With text (what was read on the page), its words become the page's
  // invisible text layer and its rotation the page's /Rotate. Meant for the threads that
  // prepare pages, off the one that writes.
  static PdfImage PrepareImage(CcittPage page, const PageText* text = nullptr);

  // Lays out the next PDF page for the fax page info; its data come later through Put.
  void AddPage(const faxpage::PageInfo& info);
  int pageCount() const;

  // Begins writing the document to path (created or replaced) on a thread of its own.
  // Throws std::runtime_error when path cannot be created.
  void Start(const std::string& path);
  // Hands in the image of the next page laid out, in order; waits while a few pages wait to be
  // written. Throws std::runtime_error for a page without pixels
  // (width or height 0), which no PDF image can hold, and with the writer's reason when the
  // write has failed.
  void Put(PdfImage image);
  // Waits for the document to be written. Throws std::runtime_error with the reason when that
  // failed, or when fewer pages were handed in than laid out.
  void Finish();

 private:
  struct State;
  struct PageImages;
  std::unique_ptr<State> state_;
};

}  // namespace faxpage::io
