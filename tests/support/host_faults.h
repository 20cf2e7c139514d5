// Names of the host kernel's fault-injection values for test output, so that GoogleTest prints
// a parameter or a value of these types by name ("write", "short") instead of as raw bytes.
#pragma once

#include <ostream>

#include "hostkernel/fault_injection.h"

namespace hostkernel {

// The names FAXPAGE_HOST_FAULTS uses: open, close, read, write, seek, alloc.
constexpr const char* Name(HostOperation op) {
  constexpr const char* kNames[kHostOperationCount] = {"open",  "close", "read",
                                                       "write", "seek",  "alloc"};
  return kNames[static_cast<int>(op)];
}

constexpr const char* Name(FaultKind kind) {
  return kind == FaultKind::kShort ? "short" : "fail";
}

inline void PrintTo(HostOperation op, std::ostream* out) {
  *out << Name(op);
}
inline void PrintTo(FaultKind kind, std::ostream* out) {
  *out << Name(kind);
}

}  // namespace hostkernel
