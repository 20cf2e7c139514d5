/*
 * Recognises the text of one page and returns it to Python as plain tuples. ReadText finds the
 * engine set through EnginesFor, decodes the page and reads it with the interpreter lock released,
 * then builds the word list with the lock held again. The engine sets are shared by the whole
 * process.
 */
#include "page_text.h"

#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "faxpage-io/ocr.h"
#include "faxpage-io/page_images.h"
#include "open_file.h"

namespace py = pybind11;

namespace faxpage_python {

faxpage::io::OcrEngines& EnginesFor(const faxpage::io::OcrOptions& options) {
  static std::mutex lock;
  // Never destroyed: the interpreter may end with threads still inside an engine, and
  // tesseract's own statics may be gone by then.
  static auto* sets =
      new std::map<std::pair<std::string, bool>, std::unique_ptr<faxpage::io::OcrEngines>>();
  // Held while a set is constructed, so threads asking for the same language load it once; reading
  // happens after it is released.
  const std::lock_guard<std::mutex> held(lock);
  // Only language and orientation form the key: ("eng", true) and ("eng", false) get separate
  // sets. If construction throws, the entry stays null and the next call tries again.
  auto& engines = (*sets)[{options.language, options.autoRotate}];
  if (!engines) engines = std::make_unique<faxpage::io::OcrEngines>(options);
  return *engines;
}

namespace {

py::tuple ReadText(const OpenFile& file, std::size_t index, const std::string& language,
                   bool autoRotate) {
  faxpage::io::PageText page;
  {
    py::gil_scoped_release unlocked;
    faxpage::io::OcrOptions options;
    options.language = language;
    options.autoRotate = autoRotate;
    faxpage::io::OcrEngines* engines = nullptr;
    try {
      engines = &EnginesFor(options);
    } catch (const faxpage::io::OcrError& missing) {
      throw py::value_error(missing.what());
    }
    const faxpage::DecodedPage decoded = file.Decode(index);
    page = engines->Read(faxpage::io::ViewOf(decoded.image, file.page(index)));
  }
  py::list words;
  for (const faxpage::io::OcrWord& word : page.words) {
    words.append(py::make_tuple(word.text, word.left, word.top, word.width, word.height,
                                word.confidence, word.line));
  }
  return py::make_tuple(page.read, page.warning, page.rotate, page.text, words);
}

}  // namespace

void RegisterPageText(py::module_& module) {
  module.def("read_text", &ReadText, py::arg("file"), py::arg("index"), py::arg("language"),
             py::arg("auto_rotate"),
             "The page's text: (read, warning, rotate, text, words), words as (text, left, top, "
             "width, height, confidence, line) in the page's pixels.");
}

}  // namespace faxpage_python
