// Internal side of the fault-injection seam: each service asks, once per call, whether this
// call is to fail, and reports handles and blocks it gives out and takes back.
#pragma once

#include <optional>

#include "hostkernel/fault_injection.h"

namespace hostkernel::detail {

// Counts one call of op and returns the fault planned for it, if any.
std::optional<FaultKind> NextCall(HostOperation op);

void NoteHandleOpened();
void NoteHandleClosed();
void NoteAllocation();
void NoteRelease();

}  // namespace hostkernel::detail
