// EditLock and Replacement for the package. Their errors (faxpage::Error with the system's
// cause) leave as the matching OSError through the package's error translation.
#include "file_rules.h"

#include <optional>
#include <string>

#include "faxpage/edit_lock.h"
#include "faxpage/replace.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

// An edit lock that Python can let go of before the object is collected.
struct HeldLock {
  std::optional<faxpage::EditLock> lock;
};

// A Replacement Python can discard before the object is collected.
struct HiddenFile {
  std::optional<faxpage::Replacement> file;
  faxpage::Replacement& Live() {
    if (!file) throw py::value_error("the hidden file was committed or discarded");
    return *file;
  }
};

}  // namespace

void RegisterFileRules(py::module_& module) {
  py::class_<HeldLock>(module, "EditLock", "The advisory lock faxpage programs edit a file under.")
      .def(py::init([](const py::bytes& path) {
             std::string name = path;
             py::gil_scoped_release unlocked;
             return HeldLock{faxpage::EditLock::Acquire(name)};
           }),
           py::arg("path"))
      .def("release", [](HeldLock& held) { held.lock.reset(); });

  py::class_<HiddenFile>(module, "Replacement",
                         "A hidden file beside a target, put in place of it by commit().")
      .def(py::init([](const py::bytes& target) {
             std::string name = target;
             py::gil_scoped_release unlocked;
             return HiddenFile{faxpage::Replacement::Create(name)};
           }),
           py::arg("target"))
      .def_property_readonly("path",
                             [](HiddenFile& hidden) { return py::bytes(hidden.Live().path()); })
      .def(
          "commit",
          [](HiddenFile& hidden, bool replace) {
            faxpage::Replacement& file = hidden.Live();
            {
              py::gil_scoped_release unlocked;
              file.Commit(replace);
            }
            hidden.file.reset();
          },
          py::arg("replace"))
      .def("discard", [](HiddenFile& hidden) { hidden.file.reset(); });

  module.def(
      "edit_target", [](const py::bytes& path) { return py::bytes(faxpage::EditTarget(path)); },
      py::arg("path"), "The file an edit of path changes: a symbolic link is followed.");
}

}  // namespace faxpage_python
