#include "convert_plan.h"

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "faxpage-io/convert_plan.h"
#include "faxpage-io/output_format.h"
#include "faxpage-io/page_output.h"
#include "faxpage/findings.h"
#include "faxpage/replace.h"
#include "open_file.h"
#include "page_text.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

// A name as Python's os.fsencode gives it and takes it back.
using Name = py::bytes;

// (source, message) pairs, the names as bytes.
py::list Notes(const std::vector<faxpage::io::SourceNote>& notes) {
  py::list listed;
  for (const faxpage::io::SourceNote& note : notes)
    listed.append(py::make_tuple(Name(note.source), note.message));
  return listed;
}

// (per_page, [(input, output)], warnings, failures): the plan for sources and template,
// per_page true when it names a file per page. Raises ValueError with the tool's words
// for a template that cannot be (or cannot be PDF/A with pdfa, or have text with ocr), for two
// inputs to one output, and with ocr for a language that cannot be loaded here (the workers are
// meant to have what the caller has), before any task is given out.
py::tuple PlanConvert(const std::vector<std::string>& sources, const std::string& pattern,
                      bool pdfa, bool ocr, const std::string& language, bool autoRotate) {
  faxpage::io::ConvertPlan plan;
  {
    py::gil_scoped_release unlocked;
    try {
      plan = faxpage::io::PlanConvert(sources, pattern);
      // What the outputs' form allows (PDF/A is PDF), as the tool's convert checks it.
      faxpage::io::PageTarget sample;
      sample.format = plan.format;
      sample.pdfa = pdfa;
      sample.ocr = faxpage::io::OcrRequest(ocr, ocr ? &language : nullptr, autoRotate);
      faxpage::io::CheckPageTarget(sample);
      if (sample.ocr && !plan.jobs.empty()) EnginesFor(*sample.ocr);
    } catch (const std::invalid_argument& error) {
      py::gil_scoped_acquire locked;
      throw py::value_error(error.what());
    } catch (const faxpage::io::OcrError& missing) {
      py::gil_scoped_acquire locked;
      throw py::value_error(missing.what());
    }
  }
  py::list jobs;
  for (const faxpage::io::ConvertJob& job : plan.jobs)
    jobs.append(py::make_tuple(Name(job.input), Name(job.output)));
  return py::make_tuple(plan.perPage, jobs, Notes(plan.warnings), Notes(plan.failures));
}

}  // namespace

void RegisterConvertPlan(py::module_& module) {
  module.def("plan_convert", &PlanConvert, py::arg("sources"), py::arg("template"), py::arg("pdfa"),
             py::arg("ocr"), py::arg("language"), py::arg("auto_rotate"),
             "(per_page, [(input, output)], warnings, failures) of converting sources with "
             "template, as the tool's convert plans it.");
  module.def(
      "up_to_date",
      [](const std::string& input, const std::string& output) {
        return faxpage::io::UpToDate({input, output});
      },
      py::arg("input"), py::arg("output"), py::call_guard<py::gil_scoped_release>(),
      "Whether the output (a planned name) is no older than the input, as --update judges.");
  module.def(
      "chain_fault",
      [](const OpenFile& file) {
        std::string fault;
        file.Read([&](const faxpage::FaxFile& fax) { fault = faxpage::DescribeChainFault(fax); });
        return fault;
      },
      py::arg("file"), py::call_guard<py::gil_scoped_release>(),
      "What is wrong with the file's chain of pages, in the tool's words, or ''.");
  module.def(
      "leftover_hidden_copies",
      [](const std::string& folder) {
        std::vector<std::string> found;
        {
          py::gil_scoped_release unlocked;
          found = faxpage::LeftoverHiddenCopies(folder);
        }
        py::list listed;
        for (const std::string& path : found) listed.append(Name(path));
        return listed;
      },
      py::arg("folder"), "The hidden copies writers killed outright left in folder.");
  module.def(
      "output_name",
      [](const std::string& output, int page) {
        try {
          return Name(faxpage::io::OutputName::Parse(output).ForPage(page));
        } catch (const std::invalid_argument& error) {
          throw py::value_error(error.what());
        }
      },
      py::arg("output"), py::arg("page"),
      "The file a planned output name gives page number page (the one output's, when none).");
}

}  // namespace faxpage_python
