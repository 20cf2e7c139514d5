// Fax page files among the inputs of the package's create and append, their pages appended as
// the tool's create and add append them (faxpage/page_copy.h).
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds open_fax_input(path) (a File open for reading, or None when path is no fax page file
// or does not open, for the image readers to say what it is) and append_pages_of(target,
// source, coding) (coding 'g3', 'g4' or None to keep each page's; returns a warning, "page N is
// damaged: ...", for every page coded anew though damaged).
void RegisterFaxInputs(pybind11::module_& module);

}  // namespace faxpage_python
