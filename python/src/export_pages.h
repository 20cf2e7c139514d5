// FaxFile.export: pages of an open file written to a .pdf, .tif, .png or netpbm target through
// the faxpage-io library's page writer, the one the tool's extract writes through, so that both
// write the same bytes.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds export_pages to the module.
void RegisterExportPages(pybind11::module_& module);

}  // namespace faxpage_python
