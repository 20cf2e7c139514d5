// Writing pages of a fax page file to a target: one PDF or one multi-page TIFF of all of them
// (CCITT data carried over unchanged where they can be), a PDF or TIFF per page, or a PNG or
// netpbm (PBM, PGM, PPM, PAM) file per page. Pages are decoded and prepared on a thread pool and
// written in page order. The caller makes the files (OpenOutput), as a rule through
// StagedOutputs, which writes them beside their final names and puts them in place only once
// all are complete: the tool's extract and convert and the Python package's export write
// through here, byte for byte alike.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "faxpage-io/export.h"
#include "faxpage-io/ocr.h"
#include "faxpage-io/output_format.h"
#include "faxpage-io/task_pool.h"
#include "faxpage/faxpage.h"
#include "faxpage/replace.h"

namespace faxpage::io {

// What a PDF records as its producer: "faxpage" and the version.
const char* Producer();

// Where pages go.
struct PageTarget {
  OutputFormat format = OutputFormat::kPdf;
  OutputName name;  // a page number in it: a file per page
  // The outputs are one stream (standard output): a PDF or TIFF is one output, and netpbm
  // pages, which can follow each other, one output each under the same name, for the caller
  // to join in order.
  bool stream = false;
  // A damaged page fails the write (DamagedPageError) instead of being written as far as it
  // decodes, so that no output of a damaged page is ever put in place.
  bool strict = false;
  // PDF and TIFF: whole Group 3 pages are re-encoded as Group 4, much smaller, once decoding
  // the new data gives back exactly the page's pixels; Group 4 pages pass as stored.
  bool group4 = false;
  // A PDF is written as a PDF/A-1b (only PDF output can be), titled with the last path
  // component of source, the name of the fax file the pages come from.
  bool pdfa = false;
  std::string source;
  // PDF only: the text of every page is recognised with these options and drawn invisibly
  // over its image (its words where the image shows them, for search and copy), and a page
  // found turned is shown upright through its /Rotate. The CCITT data are the same as
  // without: only the page's text and turn are added.
  std::optional<OcrOptions> ocr;
};

// The recognition a front-end's settings ask of a page target: none without ocr, else the
// language (tesseract's default, eng, when language is null) and autoRotate. Throws
// std::invalid_argument for a language or autoRotate without ocr, which would silently do
// nothing.
FAXPAGE_IO_API std::optional<OcrOptions> OcrRequest(bool ocr, const std::string* language,
                                                    bool autoRotate);

// What happens on the way, for the caller to show; called on the thread that called
// WritePages.
struct PageEvents {
  std::function<void()> pageDone;
  // A damaged page was written as far as how says.
  std::function<void(const PageInfo& page, const Damage& damage, const std::string& how)> damaged;
  // With PageTarget::ocr, the text of a page could not be read (why says why: too large, ...):
  // the page is written as its image alone, without text, and the write goes on.
  std::function<void(const PageInfo& page, const std::string& why)> textWarning;
};

// Makes the output the pages' name gives (name.ForPage(number), or the one output's name) and
// returns the path to write it at. Called on the calling thread, once per output, in order.
using OpenOutput = std::function<std::string(const std::string& name)>;

// An output could not be written: which one (by the name OpenOutput was given) and why.
class FAXPAGE_IO_API OutputError : public std::runtime_error {
 public:
  OutputError(std::string output, const std::string& message)
      : std::runtime_error(message), output_(std::move(output)) {}
  const std::string& output() const { return output_; }

 private:
  std::string output_;
};

// A damaged page, met by WritePages with PageTarget::strict: which page, and how it is damaged
// in words ("page 3 is damaged: 40 rows from row 12 on could not be decoded ...").
class FAXPAGE_IO_API DamagedPageError : public std::runtime_error {
 public:
  DamagedPageError(const PageInfo& page, const Damage& damage);
  const PageInfo& page() const { return page_; }
  const Damage& damage() const { return damage_; }

 private:
  PageInfo page_;
  Damage damage_;
};

// The outputs of one WritePages call, whole or absent: each is written beside its final name
// (a faxpage::Replacement) and put in place by CommitAll only once all are complete; outputs
// not committed are removed when the object goes, so a failed write leaves none behind. Made
// with a descriptor to stream to (standard output), each output is written into a temporary
// file instead, and CommitAll copies them to the descriptor in order. The paths Add hands out
// stay valid while more outputs are added, so threads may write into them meanwhile.
class FAXPAGE_IO_API StagedOutputs {
 public:
  explicit StagedOutputs(int streamTo = -1) : streamTo_(streamTo) {}
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Makes the output name (an OpenOutput) and returns the path to write it at. Throws
  // OutputError naming it, with the system's cause, when it cannot be made.
  const std::string& Add(const std::string& name);
  // Puts every output in place, or copies it to the stream, in the order they were added.
  // Throws OutputError naming the output that failed.
  void CommitAll();

 private:
  int streamTo_;
  std::deque<Replacement> files_;
  std::deque<std::string> names_;
};

// Throws std::invalid_argument when target cannot work whatever the pages: a PDF/A, or text
// read for a text layer, asked of another format than PDF. WritePages checks it too; a caller
// with many writes checks once.
FAXPAGE_IO_API void CheckPageTarget(const PageTarget& target);

// Writes the pages at indices of file to target. A damaged page is written as far as it
// decodes (events.damaged), or with target.strict fails the write with DamagedPageError.
// Returns whether any page was damaged. Throws faxpage::Error when a page cannot be read,
// OutputError when an output cannot be written, and
// std::invalid_argument when several pages would go into one output that holds a single page
// (PNG, netpbm outside a stream), a PDF/A or OCR is asked of another format, or engines were
// loaded with other options than target.ocr; outputs already made are the caller's to remove.
//
// With target.ocr the pages are read on engines: the caller's, shared by many writes (a
// language loads once per engine), or when null a pool made for the call, whose first engine
// is loaded before any output is made, so that a missing language is an OcrError with nothing
// written. Each page is decoded for reading on the worker that prepares it and its pixels are
// let go once read, so memory stays that of the pages in flight.
FAXPAGE_IO_API bool WritePages(const FaxFile& file, const std::vector<std::size_t>& indices,
                               const PageTarget& target, TaskPool& pool, const OpenOutput& open,
                               const PageEvents& events, OcrEngines* engines = nullptr);

}  // namespace faxpage::io
