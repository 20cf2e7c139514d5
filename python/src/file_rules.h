// The library's rules for changing files, as the package uses them: the edit lock the tool
// takes too, and the hidden file put in place of a target (see RegisterFileRules).
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds to module EditLock(path) (.release()) and Replacement(target) (.path, .commit(replace),
// .discard()), over faxpage::EditLock and faxpage::Replacement, and edit_target(path).
void RegisterFileRules(pybind11::module_& module);

}  // namespace faxpage_python
