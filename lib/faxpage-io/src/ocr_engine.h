// One tesseract engine, as the pool of ocr.h lends it: ocr.cpp's, on libtesseract itself, in
// the module faxpage-io-ocr.so and in what links the library's objects (tests, fuzzing); in the
// shared library, ocr_loader.cpp's, which loads the module and forwards to it. Hidden in both,
// so that neither sees the other.
#pragma once

#include <memory>

#include "faxpage-io/ocr.h"

namespace faxpage::io {

class OcrEngine {
 public:
  // Loads the language (and, for autoRotate, the orientation data); an OcrError naming the
  // package to install when one cannot be loaded or the name is not a language name.
  explicit OcrEngine(const OcrOptions& options);
  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // Reads page; never throws for the page's content: a page that cannot be read comes back
  // with read false.
  PageText Read(const BitView& page);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace faxpage::io
