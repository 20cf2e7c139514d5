// A test fixture for code that opens host files and takes working memory: every test starts
// with a clean fault seam and ends with every handle closed and every buffer released, whatever
// path the code under test took.
#pragma once

#include <gtest/gtest.h>

#include "hostkernel/fault_injection.h"

namespace faxtest {

class CleanHostTest : public ::testing::Test {
 protected:
  void SetUp() override { hostkernel::ResetFaults(); }
  void TearDown() override {
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0) << "a file was left open";
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0) << "a buffer was not released";
  }
};

}  // namespace faxtest
