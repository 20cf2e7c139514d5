// The watcher behind the test host kernel's services: call counts, handles and blocks given out,
// and the faults planned by tests or by FAXPAGE_HOST_FAULTS.
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hostkernel/fault_injection.h"

namespace hostkernel {
namespace {

struct PlannedFault {
  HostOperation op;
  std::uint64_t first;
  std::uint64_t last;
  FaultKind kind;
};

// Shared by every thread that calls the services: the counters are atomic, and the plans are
// read and changed under a lock that a call takes only while some fault is planned, so that
// concurrent calls on distinct files stay cheap and race-free.
struct SeamState {
  std::array<std::atomic<std::uint64_t>, kHostOperationCount> calls{};
  std::mutex plansLock;
  std::vector<PlannedFault> plans;     // guarded by plansLock
  std::atomic<bool> anyPlans = false;  // plans is not empty
  std::atomic<int> openHandles = 0;
  std::atomic<int> liveAllocations = 0;
};

std::optional<HostOperation> ParseOperation(std::string_view name) {
  if (name == "open") return HostOperation::kOpen;
  if (name == "close") return HostOperation::kClose;
  if (name == "read") return HostOperation::kRead;
  if (name == "write") return HostOperation::kWrite;
  if (name == "seek") return HostOperation::kSeek;
  if (name == "alloc") return HostOperation::kAllocate;
  return std::nullopt;
}

// Reads FAXPAGE_HOST_FAULTS; entries that do not parse are ignored.
void LoadPlansFromEnvironment(SeamState& state) {
  const char* text = std::getenv("FAXPAGE_HOST_FAULTS");
  if (text == nullptr) return;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);

    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const auto op = ParseOperation(entry.substr(0, colon));
    if (!op) continue;
    std::string range(entry.substr(colon + 1));
    FaultKind kind = FaultKind::kFail;
    if (const std::size_t k = range.find(':'); k != std::string::npos) {
      if (range.substr(k + 1) == "short") kind = FaultKind::kShort;
      range.resize(k);
    }
    char* end = nullptr;
    const std::uint64_t first = std::strtoull(range.c_str(), &end, 10);
    std::uint64_t last = first;
    if (*end == '-') last = std::strtoull(end + 1, &end, 10);
    if (first == 0 || last < first) continue;
    state.plans.push_back({*op, first, last, kind});
  }
}

SeamState& State() {
  static SeamState state;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    const std::lock_guard lock(state.plansLock);
    LoadPlansFromEnvironment(state);
    state.anyPlans = !state.plans.empty();
  });
  return state;
}

}  // namespace

void InjectFault(HostOperation op, std::uint64_t first, std::uint64_t count, FaultKind kind) {
  if (count == 0) return;
  SeamState& state = State();
  const std::lock_guard lock(state.plansLock);
  state.plans.push_back({op, first, first + count - 1, kind});
  state.anyPlans = true;
}

void ResetFaults() {
  SeamState& state = State();
  const std::lock_guard lock(state.plansLock);
  state.plans.clear();
  state.anyPlans = false;
  for (auto& count : state.calls) count = 0;
}

std::uint64_t CallCount(HostOperation op) {
  return State().calls[static_cast<int>(op)];
}

int OpenHandleCount() {
  return State().openHandles;
}

int LiveAllocationCount() {
  return State().liveAllocations;
}

namespace detail {

std::optional<FaultKind> NextCall(HostOperation op) {
  SeamState& state = State();
  const std::uint64_t number = ++state.calls[static_cast<int>(op)];
  if (!state.anyPlans) return std::nullopt;
  const std::lock_guard lock(state.plansLock);
  for (const PlannedFault& plan : state.plans) {
    if (plan.op == op && number >= plan.first && number <= plan.last) return plan.kind;
  }
  return std::nullopt;
}

void NoteHandleOpened() {
  ++State().openHandles;
}
void NoteHandleClosed() {
  --State().openHandles;
}
void NoteAllocation() {
  ++State().liveAllocations;
}
void NoteRelease() {
  --State().liveAllocations;
}

}  // namespace detail
}  // namespace hostkernel
