// The conversion rules faxpage.cluster shares with the tool's convert: which outputs a template
// names for which sources, when an output is up to date, what a chain of pages lacks, and the
// hidden copies writers killed outright left in an output's folder.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds plan_convert, up_to_date, output_name, chain_fault and leftover_hidden_copies to the
// module.
void RegisterConvertPlan(pybind11::module_& module);

}  // namespace faxpage_python
