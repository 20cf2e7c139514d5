// The text of pages, for the package's Page.text and Page.words: recognised by the faxpage-io
// library's engines, which are kept between calls (one set per language) since loading a
// language takes longer than reading a page.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds read_text(file, index, language, auto_rotate) to the module: (read, warning, rotate,
// text, words), words a list of (text, left, top, width, height, confidence, line) in the
// page's pixels. Raises ValueError for a language that cannot be loaded.
void RegisterPageText(pybind11::module_& module);

}  // namespace faxpage_python
