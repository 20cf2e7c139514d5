// The matrix itself: the faults it lists for a run are exactly one per call, and a planned
// fault hits the call it names and no other.
#include <gtest/gtest.h>

#include "fault_matrix.h"
#include "host/host_kernel.h"

namespace {

using faultmatrix::CallCounts;
using faultmatrix::Fault;
using hostkernel::FaultKind;
using hostkernel::HostOperation;

TEST(FaultMatrix, ListsEveryCallOnceAndTransfersTwice) {
  CallCounts counts{};
  counts[static_cast<int>(HostOperation::kOpen)] = 1;
  counts[static_cast<int>(HostOperation::kRead)] = 2;
  counts[static_cast<int>(HostOperation::kAllocate)] = 1;
  const std::vector<Fault> faults = faultmatrix::EveryFault(counts);
  std::vector<std::string> names;
  for (const Fault& fault : faults) names.push_back(faultmatrix::Describe(fault));
  EXPECT_EQ(names, (std::vector<std::string>{"open 1 fail", "read 1 fail", "read 1 short",
                                             "read 2 fail", "read 2 short", "alloc 1 fail"}));
}

TEST(FaultMatrix, PlannedFaultHitsExactlyItsCall) {
  const CallCounts counts = faultmatrix::CountCalls([] {
    for (int i = 0; i < 3; ++i) hostRelease(hostAllocate(8));
  });
  EXPECT_EQ(counts[static_cast<int>(HostOperation::kAllocate)], 3u);
  faultmatrix::Plan({HostOperation::kAllocate, 2, FaultKind::kFail});
  void* first = hostAllocate(8);
  void* second = hostAllocate(8);
  void* third = hostAllocate(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  hostRelease(first);
  hostRelease(third);
  hostkernel::ResetFaults();
}

}  // namespace
