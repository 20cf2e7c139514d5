/*
 * Binds two functions that take fax files as input: one tries to open a path as a fax file and
 * gives None when the library refuses it, the other appends the pages of one open file to another
 * and returns notes on the damaged ones. Both take what they need from Python first, then do their
 * file work with the interpreter lock released.
 */
#include "fax_inputs.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/findings.h"
#include "faxpage/page_copy.h"
#include "open_file.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

std::optional<faxpage::Coding> ParseOptionalCoding(const std::optional<std::string>& coding) {
  if (!coding) return std::nullopt;
  if (*coding == "g4") return faxpage::Coding::kGroup4;
  if (*coding == "g3") return faxpage::Coding::kGroup3;
  throw py::value_error("coding must be 'g3', 'g4' or None, not '" + *coding + "'");
}

}  // namespace

void RegisterFaxInputs(py::module_& module) {
  module.def(
      "open_fax_input",
      [](const py::bytes& path) -> std::unique_ptr<OpenFile> {
        // Copied out of the Python bytes while the lock is still held; after the release only this
        // string is used.
        std::string name = path;
        py::gil_scoped_release unlocked;
        try {
          return std::make_unique<OpenFile>(name, OpenFile::Mode::kRead);
        } catch (const faxpage::Error&) {
          return nullptr;  // an image, or nothing that opens: the image readers say which
        }
      },
      py::arg("path"));

  module.def(
      "append_pages_of",
      [](OpenFile& target, const OpenFile& source, const std::optional<std::string>& coding) {
        // Parsed ahead of the loop, so an unknown coding raises ValueError before any page reaches
        // the target.
        const std::optional<faxpage::Coding> parsed = ParseOptionalCoding(coding);
        std::vector<std::string> damaged;
        py::gil_scoped_release unlocked;
        for (std::size_t index = 0; index < source.size(); ++index) {
          // Reading and coding anew are the source's business (its name on an error), writing
          // the target's.
          faxpage::PageCopy copy;
          source.Read([&](const faxpage::FaxFile& file) {
            copy = faxpage::CopyOfPage(file, index, parsed);
          });
          // A damaged page is noted and still appended; index 0 is reported as page 1.
          if (copy.damage.damaged) {
            damaged.push_back(
                "page " + std::to_string(index + 1) + " is damaged: " +
                faxpage::DescribeDamage(copy.damage.damagedRows, copy.damage.firstDamagedRow));
          }
          target.Append(copy.page);
        }
        return damaged;
      },
      py::arg("target"), py::arg("source"), py::arg("coding"));
}

}  // namespace faxpage_python
