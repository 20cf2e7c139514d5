/*
 * Counts the host calls of a fault-free run, turns the counts into a list of single faults and
 * arms one of them at a time; the counters live in hostkernel and are shared, so counting and
 * planning both reset them first.
 */
#include "fault_matrix.h"

namespace faultmatrix {

std::string Describe(const Fault& fault) {
  return std::string(hostkernel::Name(fault.op)) + " " + std::to_string(fault.call) + " " +
         hostkernel::Name(fault.kind);
}

CallCounts CountCalls(const std::function<void()>& operation) {
  hostkernel::ResetFaults();
  operation();
  CallCounts counts{};
  for (int op = 0; op < hostkernel::kHostOperationCount; ++op)
    counts[op] = hostkernel::CallCount(static_cast<HostOperation>(op));
  hostkernel::ResetFaults();
  return counts;
}

std::vector<Fault> EveryFault(const CallCounts& counts) {
  std::vector<Fault> faults;
  for (int index = 0; index < hostkernel::kHostOperationCount; ++index) {
    const auto op = static_cast<HostOperation>(index);
    const bool transfer = op == HostOperation::kRead || op == HostOperation::kWrite;
    for (std::uint64_t call = 1; call <= counts[index]; ++call) {
      faults.push_back({op, call, FaultKind::kFail});
      // Two reads thus give four entries, one open gives one.
      if (transfer) faults.push_back({op, call, FaultKind::kShort});
    }
  }
  return faults;
}

void Plan(const Fault& fault) {
  // Counting restarts here, so call 2 is the second after Plan.
  hostkernel::ResetFaults();
  hostkernel::InjectFault(fault.op, fault.call, 1, fault.kind);
}

}  // namespace faultmatrix
