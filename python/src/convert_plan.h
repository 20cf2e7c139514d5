// The conversion rules faxpage.cluster shares with the tool's convert: which outputs a template
// names for which sources, when an output is up to date, what a chain of pages lacks, and the
// hidden files a writer killed outright left beside an output.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds plan_convert, up_to_date, output_name, chain_fault and leftover_hidden_files to the
// module.
void RegisterConvertPlan(pybind11::module_& module);

}  // namespace faxpage_python
