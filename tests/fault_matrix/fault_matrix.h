// The fault matrix: an operation is run once without faults to count its host calls, then once
// for every single call, with exactly that call failing (and, for reads and writes, once more
// with it coming back short). Each run is checked by the caller's judge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostkernel/fault_injection.h"
#include "support/host_faults.h"

namespace faultmatrix {

using hostkernel::FaultKind;
using hostkernel::HostOperation;

struct Fault {
  HostOperation op;
  std::uint64_t call;  // 1-based, per operation
  FaultKind kind;
};

// "write 3 short", "alloc 1 fail": names a fault in test output.
std::string Describe(const Fault& fault);

// Host calls of each kind that one run of operation makes.
using CallCounts = std::array<std::uint64_t, hostkernel::kHostOperationCount>;
CallCounts CountCalls(const std::function<void()>& operation);

// Every single fault a run with these counts can meet: each open, close, seek and allocation
// failing, each read and write failing and coming back short.
std::vector<Fault> EveryFault(const CallCounts& counts);

// Starts counting afresh with exactly fault planned.
void Plan(const Fault& fault);

}  // namespace faultmatrix
