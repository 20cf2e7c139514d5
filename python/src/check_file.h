// What is wrong with a fax page file, for the package's FaxFile.check: the library's findings,
// the words the tool's check prints.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds check_file(file) to the module: a list of the findings about every page (each decoded,
// a damaged one as "page N is damaged: ...") in page order, then those about the chain.
void RegisterCheckFile(pybind11::module_& module);

}  // namespace faxpage_python
