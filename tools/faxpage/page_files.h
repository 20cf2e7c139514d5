// Writing pages of a fax page file to the outputs a command names (io::WritePages), as the
// tool writes files: every output is written beside its final name (for standard output, into
// a temporary file) and put in place only once all of them are complete, so a failure leaves
// none behind; a failure is a FileError naming the input or the output. extract and convert
// both write through here.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "faxpage-io/ocr.h"
#include "faxpage-io/output_format.h"
#include "faxpage-io/page_output.h"
#include "faxpage-io/task_pool.h"
#include "faxpage/faxpage.h"

namespace faxpage {

// Where pages go.
struct PageTarget {
  io::OutputFormat format = io::OutputFormat::kPdf;
  io::OutputName name;                // a page number in it: a file per page
  bool toStdout = false;              // "-": the one output, or the netpbm pages as one stream
  bool strict = false;                // a damaged page fails the command and nothing is written
  bool group4 = false;                // PDF, TIFF: Group 3 pages re-encoded as Group 4
  bool pdfa = false;                  // a PDF is a PDF/A-1b
  std::optional<io::OcrOptions> ocr;  // PDF: the pages' text read into a text layer
};

// The OCR options --ocr, --lang and --auto-rotate ask for (none without --ocr): a UsageError
// for --lang or --auto-rotate without --ocr.
std::optional<io::OcrOptions> OcrOptionsOf(const Args& args);

// engines engines loaded side by side for options, before anything is written: a missing
// language is a FileError of shownName in the words faxpage text uses.
std::unique_ptr<io::OcrEngines> LoadOcrEngines(const io::OcrOptions& options,
                                               const std::string& shownName, int engines);

// The output name of a page target: a UsageError for a name with a malformed page number.
io::OutputName ParseOutputName(const std::string& name);

// What happens on the way, for the command to show: a page done, a warning about a page
// ("page 3 is damaged: ...", "page 3: too large to read its text ...").
// Called on the thread that called WritePages.
struct PageEvents {
  std::function<void()> pageDone;
  std::function<void(const std::string& message)> warn;
};

// Writes the pages at indices of file (named shownName in messages) to target. A damaged
// page is written as far as it decodes, with a warning, or with target.strict is a FileError
// of the input and no output is written. Returns whether any page was
// damaged. Throws FileError (the input's, or the output's, by name) when a page cannot be read
// or an output cannot be written, and UsageError when several pages would go into one output
// that holds a single page (PNG, netpbm). With target.ocr pages are read on engines (loaded
// for the call when null). A page whose text cannot be read is warned of and written as its
// image alone.
bool WritePages(const FaxFile& file, const std::string& shownName,
                const std::vector<std::size_t>& indices, const PageTarget& target,
                io::TaskPool& pool, const PageEvents& events, io::OcrEngines* engines = nullptr);

}  // namespace faxpage
