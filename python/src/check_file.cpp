/*
 * Gathers the library's findings about an open file into one list of messages for Python, those
 * about each page first and those about the chain last.
 */
#include "check_file.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "faxpage/findings.h"
#include "open_file.h"

namespace py = pybind11;

namespace faxpage_python {

void RegisterCheckFile(py::module_& module) {
  module.def(
      "check_file",
      [](const OpenFile& file) {
        // Plain C++ strings, because the call guard has released the interpreter lock while this
        // body runs; pybind11 builds the Python list from them after the lock is held again.
        std::vector<std::string> findings;
        file.Read([&](const faxpage::FaxFile& fax) {
          for (std::size_t index = 0; index < fax.size(); ++index) {
            faxpage::PageCheck page = faxpage::CheckPage(fax, index);
            for (faxpage::Finding& problem : page.problems)
              findings.push_back(std::move(problem.message));
          }
          for (faxpage::Finding& finding : faxpage::ChainFindings(fax)) {
            findings.push_back(std::move(finding.message));
          }
        });
        return findings;
      },
      py::arg("file"), py::call_guard<py::gil_scoped_release>(),
      "The findings about every page, then about the chain, as the tool's check words them.");
}

}  // namespace faxpage_python
