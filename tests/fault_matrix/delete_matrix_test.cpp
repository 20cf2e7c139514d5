// fltDeletePage under every single host fault, on a file of three real pages: deleting the
// middle page (page 3 moves up), the first page (both later pages move) and the last page by
// -1. Whatever fails, the status is the documented one, every handle is closed, no working
// memory is left, and the pages in front of the deleted one keep their bytes and load as
// before; a successful deletion leaves exactly the other pages, each loading as before.
#include <gtest/gtest.h>

#include <set>

#include "fault_matrix.h"
#include "module/entry_points.h"
#include "page_files.h"
#include "support/fax_file_builder.h"
#include "support/page_bitmap.h"

namespace {

using faultmatrix::Fault;
using faultmatrix::Snapshot;
using hostkernel::HostOperation;

// The statuses a deletion may return when one call of op fails or comes back short: a read
// that fails in a walk looks like the end of the chain (-9 at the first header, -310 or -311
// further on); the move reports its own short reads and writes; the writes that end the chain
// and patch the counts in front are not examined, and a failed allocation is retried smaller.
std::set<std::int32_t> DocumentedStatuses(HostOperation op) {
  switch (op) {
    case HostOperation::kOpen:
      return {-10};
    case HostOperation::kRead:
      return {1, -7, -9, -310, -311};
    case HostOperation::kWrite:
      return {1, -5};
    case HostOperation::kSeek:
      return {1, -5, -7, -9, -310, -311};
    case HostOperation::kAllocate:
      return {1};
    case HostOperation::kClose:
      return {1};
  }
  return {};
}

// Three saved pages whose bodies are larger than the transfer buffer, so that every move takes
// several chunks.
faxfuzz::Bytes ThreePages(const std::string& path) {
  faxtest::SourceBitmap first(faultmatrix::PatternPage(1728, 300, 1)),
      second(faultmatrix::PatternPage(1728, 200, 2)), third(faultmatrix::PatternPage(864, 400, 3));
  return faultmatrix::SavedFile(path, {first.get(), second.get(), third.get()});
}

struct DeleteCase {
  const char* name;
  std::int32_t request;
  std::size_t deleted;  // 0-based index of the page that goes
};
void PrintTo(const DeleteCase& c, std::ostream* out) {
  *out << c.name;
}

class DeleteFaultMatrix : public ::testing::TestWithParam<DeleteCase> {
 protected:
  faxtest::TempDir dir_;
  std::string path_ = dir_.File("matrix.fax");
};

TEST_P(DeleteFaultMatrix, EverySingleFault) {
  const DeleteCase& param = GetParam();
  const faxfuzz::Bytes original = ThreePages(path_);
  const Snapshot before = faultmatrix::Take(path_);
  ASSERT_EQ(before.chain.size(), 3u);

  const auto run = [&] {
    DeleteRequest request{path_.c_str(), param.request};
    return fltDeletePage(&request);
  };
  const auto faults = faultmatrix::EveryFault(faultmatrix::CountCalls([&] {
    faxtest::WriteBytes(path_, original);
    run();
  }));
  ASSERT_FALSE(faults.empty());
  for (const Fault& fault : faults) {
    SCOPED_TRACE(faultmatrix::Describe(fault));
    faxtest::WriteBytes(path_, original);
    faultmatrix::Plan(fault);
    const std::int32_t status = run();
    hostkernel::ResetFaults();
    EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    EXPECT_TRUE(DocumentedStatuses(fault.op).count(status)) << "status " << status;

    const Snapshot after = faultmatrix::Take(path_);
    const std::size_t front = std::min(param.deleted, after.chain.size());
    for (std::size_t i = 0; i < front; ++i)
      EXPECT_EQ(faultmatrix::SamePage(before, i, after, i), "") << "page " << i + 1;
    if (status == 1) {
      // The other pages, in order. A read that comes back short is the end of the file to the
      // module, so under such a fault the chain may end early, after the pages in front.
      std::vector<std::size_t> survivors;
      for (std::size_t i = 0; i < 3; ++i)
        if (i != param.deleted) survivors.push_back(i);
      if (fault.op == HostOperation::kRead && fault.kind == hostkernel::FaultKind::kShort) {
        EXPECT_LE(after.chain.size(), survivors.size());
        EXPECT_GE(after.chain.size(), param.deleted);
      } else {
        EXPECT_EQ(after.chain.size(), survivors.size());
      }
      for (std::size_t i = 0; i < std::min(after.chain.size(), survivors.size()); ++i)
        EXPECT_EQ(faultmatrix::SamePage(before, survivors[i], after, i), "")
            << "page " << survivors[i] + 1;
    } else if (status == -5 || status == -7) {
      // Stopped inside the move: the pages in front and their counts are untouched.
      const std::uint32_t end = before.chain[param.deleted].position;
      EXPECT_TRUE(std::equal(original.begin(), original.begin() + end, after.bytes.begin()))
          << "a failed deletion changed the pages in front";
    } else {
      EXPECT_EQ(after.bytes, original) << "a refused deletion changed the file";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, DeleteFaultMatrix,
                         ::testing::Values(DeleteCase{"MiddlePage", 2, 1},
                                           DeleteCase{"FirstPage", 1, 0},
                                           DeleteCase{"LastPageByNumber", 3, 2},
                                           DeleteCase{"LastPageByMinusOne", -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
