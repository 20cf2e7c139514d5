// Writing pages of a fax page file to the outputs a command names: one PDF or one multi-page
// TIFF of all of them (CCITT data carried over unchanged where they can be), or a PNG or
// netpbm (PBM, PGM, PPM, PAM) file per page. Pages are decoded and prepared on a thread pool and
// written in page order; every output is written beside its final name and put in place only once
// all of them are complete, so a failure leaves none behind. extract and convert both write through
// here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "faxout/task_pool.h"
#include "faxpage/faxpage.h"
#include "output_format.h"
#include "std_streams.h"

namespace faxpage {

// Where pages go.
struct PageTarget {
  OutputFormat format = OutputFormat::kPdf;
  OutputName name;        // a page number in it: a file per page
  bool toStdout = false;  // "-": the one output, or the netpbm pages as one stream
};

// What happens on the way, for the command to show: a page done, a warning about a page.
// Called on the thread that called WritePages.
struct PageEvents {
  std::function<void()> pageDone;
  std::function<void(const std::string& message)> warn;
};

// Writes the pages at indices of file (named shownName in messages) to target. A damaged
// page is written as far as it decodes, with a warning. Returns whether any page was
// damaged. Throws FileError (the input's, or the output's, by name) when a page cannot be read
// or an output cannot be written, and UsageError when several pages would go into one output
// that holds a single page (PNG, netpbm).
bool WritePages(const FaxFile& file, const std::string& shownName,
                const std::vector<std::size_t>& indices, const PageTarget& target,
                faxout::TaskPool& pool, const PageEvents& events);

// The thread count -j / --jobs asks for (a positive number), or every core when not given.
// Throws UsageError for anything else.
int JobsOption(const Args& args);

// The option every command that works on pages in parallel takes.
extern const OptionInfo kJobsOption;

}  // namespace faxpage
