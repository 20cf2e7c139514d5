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

// One tesseract engine with its language loaded. Reads one page at a time: use one per thread.
class FAXPAGE_IO_API OcrEngine {
 public:
  // Loads the language (and, for autoRotate, the orientation data); an OcrError naming the
  // package to install when one cannot be loaded or the name is not a language name.
  explicit OcrEngine(const OcrOptions& options);
  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // Reads page (its resolution as the header records it; unknown counts as square). Never
  // throws for the page's content: a page that cannot be read comes back with read false.
  PageText Read(const BitView& page);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The engines of a run, shared by its threads: Acquire lends an idle engine or loads a new one,
// so that there are never more engines than threads reading at once, and each is kept for the
// next page.
class FAXPAGE_IO_API OcrEngines {
 public:
  // Loads a first engine at once, so that a missing language is an OcrError here, before any
  // page is read.
  explicit OcrEngines(const OcrOptions& options);
  ~OcrEngines();
  OcrEngines(const OcrEngines&) = delete;
  OcrEngines& operator=(const OcrEngines&) = delete;

  // An engine lent to the caller until the lease ends.
  class Lease {
   public:
    Lease(OcrEngines& owner, std::unique_ptr<OcrEngine> engine)
        : owner_(&owner), engine_(std::move(engine)) {}
    ~Lease() { owner_->GiveBack(std::move(engine_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    OcrEngine& operator*() const { return *engine_; }
    OcrEngine* operator->() const { return engine_.get(); }

   private:
    OcrEngines* owner_;
    std::unique_ptr<OcrEngine> engine_;
  };
  Lease Acquire();

  // Reads page on an engine of the pool (Acquire and Read).
  PageText Read(const BitView& page);

 private:
  void GiveBack(std::unique_ptr<OcrEngine> engine);

  OcrOptions options_;
  std::mutex lock_;
  std::vector<std::unique_ptr<OcrEngine>> idle_;
};

}  // namespace faxpage::io
