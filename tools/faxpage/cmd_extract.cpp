// faxpage extract FILE PAGES -o OUT [--format F] [--strict] [--pdfa] [--g4] [-j N] [--ocr
// [--lang L] [--auto-rotate]]: pages to PBM, PNG, one multi-page TIFF or one PDF or PDF/A (the
// CCITT data carried over unchanged where they can be; with --ocr the PDF's pages carry their
// recognised text, invisible over the image). Pages are decoded on every core; outputs are written
// beside their final names (or, for standard output, into temporary files) and put in place only
// when every page has been written, so a failure leaves no half-written output behind.
#include <new>
#include <optional>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "jobs_option.h"
#include "page_files.h"
#include "page_list.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {

int RunExtract(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("extract takes FILE and PAGES");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("extract needs -o OUT");
  const PageSelection selection = PageSelection::Parse(args.positional[1]);
  const int jobs = JobsOption(args);
  PageTarget target;
  target.toStdout = IsStdStream(*out);
  target.name = ParseOutputName(*out);
  std::optional<io::OutputFormat> format;
  if (const std::string* named = args.Value("--format")) {
    format = io::FormatNamed(*named);
    if (!format)
      throw UsageError("unknown format " + *named + " (use " + io::KnownFormatNames() + ")");
  } else if (target.toStdout) {
    throw UsageError("standard output (-o -) needs --format " + io::KnownFormatNames());
  } else {
    format = io::FormatOfName(*out);
    if (!format) {
      throw UsageError("cannot tell the image format of " + *out + " (name it ." +
                       io::KnownFormatNames() + ", or give --format)");
    }
  }
  target.format = *format;
  target.strict = args.Has("--strict");
  target.group4 = args.Has("--g4");
  target.pdfa = args.Has("--pdfa");
  target.ocr = OcrOptionsOf(args);

  const InputFile input(args.positional[0]);
  const FaxFile file = OpenFaxFile(input);
  std::string error;
  const auto pages = selection.Resolve(static_cast<int>(file.size()), &error);
  if (!pages) throw FileError(input.name(), error);
  std::vector<std::size_t> indices;
  for (const int number : *pages) indices.push_back(static_cast<std::size_t>(number - 1));

  io::TaskPool pool(jobs);
  // Reading text takes about a second a page: a bar over the pages shows how far it is.
  ProgressBar bar(static_cast<int>(indices.size()), target.ocr.has_value() && !Quiet());
  int done = 0;
  PageEvents events;
  events.warn = [&](const std::string& message) {
    bar.Clear();
    ReportWarning(input.name(), message);
  };
  events.pageDone = [&] {
    const int number = file.page(indices[static_cast<std::size_t>(done)]).number;
    bar.Show(++done, "page " + std::to_string(number));
  };
  try {
    WritePages(file, input.name(), indices, target, pool, events);
    bar.Clear();
  } catch (const std::bad_alloc&) {
    // A page too large for the machine: say which file it was.
    throw FileError(input.name(), "not enough memory");
  }
  RequireSoundChain(file, input.name());
  return kExitOk;
}

}  // namespace faxpage
