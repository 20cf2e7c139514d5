// The test host kernel's seam: makes chosen calls of its services fail or come back short, and
// counts calls and open handles, so that tests can drive every failure path of the code above
// it without mocking that code. Only the test host kernel (built for tests, fuzzing and
// benchmarks, never installed) has it.
//
// Calls are numbered from 1 per operation, counting from the last ResetFaults(). Faults can
// also be planned for a whole process through the environment variable FAXPAGE_HOST_FAULTS,
// read once when the library loads: a comma-separated list of OP:FIRST[-LAST][:short], where
// OP is open, close, read, write, seek or alloc (for example "write:3:short,alloc:1-3").
#pragma once

#include <cstdint>

#include "host/call.h"
#include "hostkernel/service_watch.h"

namespace hostkernel {

// Makes calls first .. first + count - 1 of op fail as kind says. Plans add up.
HOST_EXPORT void InjectFault(HostOperation op, std::uint64_t first, std::uint64_t count = 1,
                             FaultKind kind = FaultKind::kFail);

// Drops every planned fault and sets every call count back to 0.
HOST_EXPORT void ResetFaults();

// Calls of op since the last ResetFaults(), including failed ones.
HOST_EXPORT std::uint64_t CallCount(HostOperation op);

// Handles hostOpen has given out and hostClose has not taken back.
HOST_EXPORT int OpenHandleCount();

// Blocks hostAllocate has given out and hostRelease has not taken back.
HOST_EXPORT int LiveAllocationCount();

}  // namespace hostkernel
