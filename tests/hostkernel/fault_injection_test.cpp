// The fault-injection seam itself: the n-th call fails or comes back short, and nothing else.
#include "hostkernel/fault_injection.h"
#include "support/host_faults.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/host_file.h"
#include "host/host_kernel.h"
#include "support/fax_file_builder.h"

namespace {

using faxtest::Bytes;
using faxtest::TempDir;
using hostkernel::FaultKind;
using hostkernel::HostOperation;

// Plans faults for host calls and checks that exactly the planned calls fail. InjectFault takes
// the operation, the number of the first call to fail counted from 1, how many calls in a row fail
// (one if left out) and whether they fail or come back short. Plans and counters are shared by the
// whole process, so the fixture resets them before and after each test; otherwise a leftover fault
// would strike the next one.
class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override { hostkernel::ResetFaults(); }
  void TearDown() override { hostkernel::ResetFaults(); }
  TempDir dir_;
};

TEST_F(FaultInjection, TheNthOpenFails) {
  const std::string path = dir_.File("f");
  faxtest::WriteBytes(path, Bytes(4, 1));
  hostkernel::InjectFault(HostOperation::kOpen, 2);
  HostFile first(path);
  HostFile second(path);
  HostFile third(path);
  EXPECT_TRUE(first.IsOpen());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(third.IsOpen());
  // The failed open counts as a call but leaves no handle, hence 3 calls and 2 handles.
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kOpen), 3u);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 2);
}

TEST_F(FaultInjection, ShortReadsAndWritesMoveHalf) {
  const std::string path = dir_.File("f");
  {
    HostFile file(path, host_open::kBinary | host_open::kReadWrite | host_open::kCreate,
                  host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen());
    const Bytes data(10, 7);
    hostkernel::InjectFault(HostOperation::kWrite, 1, 1, FaultKind::kShort);
    // Half of 10 bytes is written and the position moves on by 5, so the full write that follows
    // ends at 15, the size checked at the end.
    EXPECT_EQ(hostWrite(file.handle(), data.data(), 10), 5);
    EXPECT_EQ(hostWrite(file.handle(), data.data(), 10), 10);
    hostSeek(file.handle(), 0, host_seek::kFromStart);
    std::uint8_t buffer[16];
    hostkernel::InjectFault(HostOperation::kRead, 1, 1, FaultKind::kShort);
    // Half of the 16 bytes asked for, not half of the 15 the file holds.
    EXPECT_EQ(hostRead(file.handle(), buffer, 16), 8);
  }
  EXPECT_EQ(faxtest::ReadBytes(path).size(), 15u);
}

TEST_F(FaultInjection, FailedCallsMoveNothing) {
  const std::string path = dir_.File("f");
  faxtest::WriteBytes(path, Bytes(8, 3));
  HostFile file(path, host_open::kBinary | host_open::kReadWrite, host_open::kModeWrite);
  ASSERT_TRUE(file.IsOpen());
  // Plans for different operations stand side by side: the first two reads fail, and so does the
  // first seek.
  hostkernel::InjectFault(HostOperation::kRead, 1, 2);
  hostkernel::InjectFault(HostOperation::kSeek, 1);
  std::uint8_t buffer[4];
  EXPECT_EQ(hostRead(file.handle(), buffer, 4), -1);
  EXPECT_EQ(hostRead(file.handle(), buffer, 4), -1);
  EXPECT_EQ(hostSeek(file.handle(), 4, host_seek::kFromStart), -1);
  // The failed seek to 4 left the position at 0, and the full read below shows that the read fault
  // is used up after two calls.
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(hostRead(file.handle(), buffer, 4), 4);
}

TEST_F(FaultInjection, AllocationsFailInARangeAndAreCounted) {
  // Fails calls 2 and 3. Failed allocations do not count as live, so two blocks remain.
  hostkernel::InjectFault(HostOperation::kAllocate, 2, 2);
  void* a = hostAllocate(16);
  void* b = hostAllocate(16);
  void* c = hostAllocate(16);
  void* d = hostAllocate(16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 2);
  hostRelease(a);
  hostRelease(d);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

// The counters are shared by every thread: calls, handles and blocks from several threads at
// once all add up, and a fault planned for the n-th call hits exactly one of them.
TEST_F(FaultInjection, CallsFromSeveralThreadsAreAllCounted) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 500;
  const std::string path = dir_.File("f");
  faxtest::WriteBytes(path, Bytes(8, 3));
  hostkernel::InjectFault(HostOperation::kAllocate, 700);
  // Each thread writes only its own element, so the tallies need no lock; they are read after the
  // joins.
  std::vector<int> failedAllocations(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HostFile file(path);
      for (int i = 0; i < kCallsEach; ++i) {
        hostSeek(file.handle(), i % 8, host_seek::kFromStart);
        void* block = hostAllocate(8);
        if (block == nullptr) ++failedAllocations[t];
        // After the planned failure block is null, which hostRelease accepts.
        hostRelease(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kSeek), std::uint64_t{kThreads * kCallsEach});
  // 4 threads times 500 calls make 2000, the failed allocation included. Which thread gets the
  // 700th call depends on scheduling, so only the sum of the tallies is checked.
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kAllocate), std::uint64_t{kThreads * kCallsEach});
  EXPECT_EQ(hostkernel::CallCount(HostOperation::kOpen), std::uint64_t{kThreads});
  int failed = 0;
  for (const int count : failedAllocations) failed += count;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

}  // namespace
