// Which files a conversion of many fax page files writes, and when one is up to date: the rules
// that the tool's convert and the Python package's cluster conversion share, so that both name
// every output alike. A template names the outputs: %f is a file's name without its folder and
// its .fax ending, %p the folder it was found in under a folder given as a source, and the page
// numbers of OutputName (%d, %3d, %03d) a file per page; its extension gives the format.
#pragma once

#include <string>
#include <vector>

#include "faxpage-io/export.h"
#include "faxpage-io/output_format.h"

namespace faxpage::io {

// One file to convert: where it is, and the name of its output (the template filled in for
// it, ready for OutputName::Parse: page numbers still to come, its own % signs doubled).
struct ConvertJob {
  std::string input;
  std::string output;
};

// Something about one source that the caller reports by name: the source (a folder, or a file
// found in it) and what to say.
struct SourceNote {
  std::string source;
  std::string message;
};

// What a conversion of sources with a template writes.
struct ConvertPlan {
  OutputFormat format = OutputFormat::kPdf;
  bool perPage = false;  // a page number in the template: a file per page
  // The files, in the order of the sources, each folder's in the order of their paths; a file
  // named twice (by itself and in its folder) once.
  std::vector<ConvertJob> jobs;
  std::vector<SourceNote> warnings;  // a folder that holds no .fax files
  std::vector<SourceNote> failures;  // a folder that cannot be read: the others go on
};

// Whether name ends in .fax, in any case, after at least one character: the files a folder
// holds for a conversion.
FAXPAGE_IO_API bool HasFaxEnding(const std::string& name);

// The plan for converting sources (fax page files, and folders walked with their subfolders for
// their .fax files) with template. Throws std::invalid_argument, with the words a user needs,
// for a template whose format cannot be told or that puts several pages into a one-page format
// (PNG and PBM without a page number), for a malformed page number, and for two inputs that
// would be written to one output however its name is spelled.
FAXPAGE_IO_API ConvertPlan PlanConvert(const std::vector<std::string>& sources,
                                       const std::string& pattern);

// Whether job's output is up to date, as make and cp -u judge it: it exists and was changed no
// earlier than the input. Outputs of a file per page are up to date when the file of every page
// is; the input is indexed to know its pages. An input that cannot be read is never up to date,
// so that converting it says why.
FAXPAGE_IO_API bool UpToDate(const ConvertJob& job);

}  // namespace faxpage::io
