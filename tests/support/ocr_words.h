// Words as the text reader gives them, for tests of what is made of them (text layers, the
// PDFs that carry them).
#pragma once

#include <string>

#include "faxpage-io/ocr.h"

namespace faxtest {

// A word with text at a box of the page's pixels, on line, read with a good confidence.
inline faxpage::io::OcrWord Word(const std::string& text, int left, int top, int width, int height,
                                 int line = 0) {
  faxpage::io::OcrWord word;
  word.text = text;
  word.left = left;
  word.top = top;
  word.width = width;
  word.height = height;
  word.confidence = 90;
  word.line = line;
  return word;
}

}  // namespace faxtest
