// The text of pages, for the package's Page.read_text, text and words, and for exports with OCR:
// recognised by the faxpage-io library's engines, which are kept between calls (one set per
// language) since loading a language takes longer than reading a page.
#pragma once

#include <pybind11/pybind11.h>

#include "faxpage-io/ocr.h"

namespace faxpage_python {

// The engines of each language and orientation setting asked for so far, for the life of the
// process (kept to its end); each set lends an engine to one thread at a time, so that pages read
// from several Python threads at once, or by an export, are read in parallel. Throws OcrError
// when the language cannot be loaded; safe without the interpreter lock.
faxpage::io::OcrEngines& EnginesFor(const faxpage::io::OcrOptions& options);

// Adds read_text(file, index, language, auto_rotate) to the module: (read, warning, rotate,
// text, words), words a list of (text, left, top, width, height, confidence, line) in the
// page's pixels. Raises ValueError for a language that cannot be loaded.
void RegisterPageText(pybind11::module_& module);

}  // namespace faxpage_python
