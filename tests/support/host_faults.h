// Names of the host kernel's fault-injection values for test output, so that GoogleTest prints
// a parameter or a value of these types by name ("write", "short") instead of as raw bytes.
#pragma once

#include <ostream>

#include "hostkernel/fault_injection.h"

namespace hostkernel {

// The names FAXPAGE_HOST_FAULTS uses: open, close, read, write, seek, alloc.
constexpr const char* Name(HostOperation op) {
  switch (op) {
    case HostOperation::kOpen:
      return "open";
    case HostOperation::kClose:
      return "close";
    case HostOperation::kRead:
      return "read";
    case HostOperation::kWrite:
      return "write";
    case HostOperation::kSeek:
      return "seek";
    case HostOperation::kAllocate:
      return "alloc";
  }
  return "unknown operation";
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
