// How the library's errors reach Python: each faxpage::Error code becomes the Python exception a
// Python user expects for it (see RegisterErrors).
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Registers the translation of faxpage::Error and ClosedFileError on module, and adds to it
// OpenFailed, the OSError that open() turns into FileNotFoundError, PermissionError and their
// kin. The package's own exceptions come from the pure-Python module faxpage._errors.
void RegisterErrors(pybind11::module_& module);

}  // namespace faxpage_python
