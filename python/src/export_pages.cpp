#include "export_pages.h"

#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "faxpage-io/output_format.h"
#include "faxpage-io/page_output.h"
#include "faxpage-io/task_pool.h"
#include "faxpage/findings.h"
#include "open_file.h"
#include "page_text.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

// A page that was written with a loss: (page number, what was lost and what was written, in the
// tool's words).
using PageNote = std::tuple<int, std::string>;

// What an export did: the damaged pages written as far as they decode, and with strict the
// index of the damaged page that stopped it (nothing then written), or -1, and how it is
// damaged in the tool's words ("page 3 is damaged: ..."); then with OCR the pages whose text
// could not be read (written as their image alone) and why.
using Exported = std::tuple<std::vector<PageNote>, long, std::string, std::vector<PageNote>>;

// Writes the pages at indices of file to target (a page number %d in it for a file per page),
// in format (a name FormatNamed knows) or, when empty, the format of target's extension; with
// strict a damaged page writes nothing; with group4 Group 3 pages go into a PDF or TIFF
// re-encoded as Group 4; with pdfa a PDF is a PDF/A-1b titled with source's name; with ocr
// every PDF page's text read in language (auto_rotate: turned pages shown upright) becomes its
// text layer. Raises ValueError for a target or format that cannot be, a language that cannot
// be loaded, or auto_rotate without ocr, OSError when an output cannot be written.
Exported ExportPages(const OpenFile& file, const std::vector<std::size_t>& indices,
                     const std::string& target, const std::string& formatName, int jobs,
                     bool strict, bool group4, bool pdfa, const std::string& source, bool ocr,
                     const std::string& language, bool autoRotate) {
  faxpage::io::PageTarget pages;
  pages.strict = strict;
  pages.group4 = group4;
  pages.pdfa = pdfa;
  pages.source = source;
  const std::optional<faxpage::io::OutputFormat> format =
      formatName.empty() ? faxpage::io::FormatOfName(target) : faxpage::io::FormatNamed(formatName);
  if (!format) {
    throw py::value_error(formatName.empty()
                              ? "cannot tell the image format of " + target + " (name it ." +
                                    faxpage::io::KnownFormatNames() + ", or give format)"
                              : "unknown format " + formatName + " (use " +
                                    faxpage::io::KnownFormatNames() + ")");
  }
  pages.format = *format;
  try {
    pages.name = faxpage::io::OutputName::Parse(target);
    // Python's lang always has a value: the language counts only with ocr.
    pages.ocr = faxpage::io::OcrRequest(ocr, ocr ? &language : nullptr, autoRotate);
    faxpage::io::CheckPageTarget(pages);
  } catch (const std::invalid_argument& error) {
    throw py::value_error(error.what());
  }
  std::vector<PageNote> damaged;
  std::vector<PageNote> unread;
  faxpage::io::PageEvents events;
  events.damaged = [&](const faxpage::PageInfo& page, const faxpage::Damage& damage,
                       const std::string& how) {
    damaged.emplace_back(
        page.number,
        faxpage::DescribeDamage(damage.damagedRows, damage.firstDamagedRow) + "; " + how);
  };
  events.textWarning = [&](const faxpage::PageInfo& page, const std::string& why) {
    unread.emplace_back(page.number, why + "; written as its image alone, without text");
  };
  long stoppedAt = -1;
  std::string stoppedBy;
  py::gil_scoped_release unlocked;
  // The engines of the process, kept for later exports and pages' text.
  faxpage::io::OcrEngines* engines = nullptr;
  if (pages.ocr) {
    try {
      engines = &EnginesFor(*pages.ocr);
    } catch (const faxpage::io::OcrError& missing) {
      py::gil_scoped_acquire locked;
      throw py::value_error(missing.what());
    }
  }
  try {
    file.Read([&](const faxpage::FaxFile& fax) {
      faxpage::io::TaskPool pool(jobs > 0 ? jobs : faxpage::io::MachineThreads());
      faxpage::io::StagedOutputs outputs;
      try {
        faxpage::io::WritePages(
            fax, indices, pages, pool, [&](const std::string& name) { return outputs.Add(name); },
            events, engines);
      } catch (const faxpage::io::DamagedPageError& error) {
        for (const std::size_t index : indices) {
          if (fax.page(index).number == error.page().number) {
            stoppedAt = static_cast<long>(index);
            stoppedBy = error.what();
            return;
          }
        }
        throw;
      }
      outputs.CommitAll();
    });
  } catch (const faxpage::io::OutputError& error) {
    throw faxpage::Error(faxpage::ErrorCode::kWriteFailed, error.output() + ": " + error.what());
  }
  return {damaged, stoppedAt, stoppedBy, unread};
}

}  // namespace

void RegisterExportPages(py::module_& module) {
  module.def("export_pages", &ExportPages, py::arg("file"), py::arg("indices"), py::arg("target"),
             py::arg("format"), py::arg("jobs"), py::arg("strict"), py::arg("group4"),
             py::arg("pdfa"), py::arg("source"), py::arg("ocr"), py::arg("language"),
             py::arg("auto_rotate"),
             "Writes pages to a PDF, TIFF, PNG or netpbm target; returns the damaged pages, "
             "with strict the index of the damaged page that stopped it (or -1) and how it is "
             "damaged, and with ocr the pages whose text could not be read.");
}

}  // namespace faxpage_python
