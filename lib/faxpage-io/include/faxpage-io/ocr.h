// The text of fax pages, recognised by tesseract in this process. An engine reads one page at a
// time and is kept for the next (loading a language takes longer than reading a page), so work
// on several threads takes one engine per thread from an OcrEngines. Pages are read from a
// copy: a page of oblong pixels (204 x 98 dpi) is recognised at square pixels, its rows
// doubled, and every word box is given back in the page's own pixels; the page itself is never
// changed.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "faxpage-io/export.h"
#include "faxpage-io/image.h"

namespace faxpage::io {

// What recognition is asked to do, the same for every page of a run.
struct OcrOptions {
  // Tesseract's language names, several joined by '+' ("eng", "deu+eng"); each needs its
  // tesseract-ocr-LANG package.
  std::string language = "eng";
  // Whether pages turned sideways or upside down are found (tesseract's orientation and
  // script detection, tesseract-ocr-osd) and read the right way up.
  bool autoRotate = false;

  bool operator==(const OcrOptions&) const = default;
};

// A language or the orientation data that cannot be loaded: names what is missing.
class FAXPAGE_IO_API OcrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One recognised word. The box is in the page's pixels, whatever the page was read at.
struct OcrWord {
  std::string text;  // UTF-8
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  float confidence = 0;  // 0 to 100, as tesseract rates it
  int line = 0;          // the word's line on its page, counted from 0 in reading order
};

// What was read on one page.
struct PageText {
  // Whether the page could be read; when not, warning says why and there is no text.
  bool read = false;
  std::string warning;
  // The clockwise turn, in degrees (0, 90, 180 or 270), that shows the page upright, as a PDF
  // page's /Rotate would: 0 unless orientation was looked for and found otherwise.
  int rotate = 0;
  // The page's text in reading order: lines end in '\n', paragraphs are parted by an empty line.
  std::string text;
  std::vector<OcrWord> words;  // in reading order
};

// The largest page, in pixels at square resolution, that is read: a bound on an engine's
// memory (tesseract's working images grow with the page). A fax roll 16 letter pages long
// fits; a page over it is left unread with a warning.
inline constexpr std::size_t kMaxOcrPixels = std::size_t{1} << 25;

class OcrEngine;  // one tesseract engine with its language loaded (src/ocr_engine.h)

// The engines of a run, shared by its threads: a page is read on an idle engine or on one
// loaded for it, so that there are never more engines than threads reading at once, and each
// is kept for the next page. Tesseract and its libraries are loaded with the first engine
// (from the module faxpage-io-ocr.so beside the library), so that a program that reads no text
// never loads them.
class FAXPAGE_IO_API OcrEngines {
 public:
  // Loads engines engines (at least one) at once, side by side on threads of their own, so that
  // a missing language is an OcrError here, before any page is read, and a run that reads on
  // that many threads starts reading without waiting for an engine to load.
  explicit OcrEngines(const OcrOptions& options, int engines = 1);
  ~OcrEngines();
  OcrEngines(const OcrEngines&) = delete;
  OcrEngines& operator=(const OcrEngines&) = delete;

  // Reads page (its resolution as the header records it; unknown counts as square) on an
  // idle engine of the pool, or on one loaded for it. Safe on several threads at once. A page
  // that cannot be read comes back with read false; an OcrError only when a further engine
  // cannot be loaded.
  PageText Read(const BitView& page);

  // What the engines were loaded for.
  const OcrOptions& options() const { return options_; }

 private:
  std::unique_ptr<OcrEngine> Take();
  void GiveBack(std::unique_ptr<OcrEngine> engine);

  OcrOptions options_;
  std::mutex lock_;
  std::vector<std::unique_ptr<OcrEngine>> idle_;
};

}  // namespace faxpage::io
