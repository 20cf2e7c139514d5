// fltSave, fltInfo, fltLoad and fltDeletePage run at the same time from several threads, each
// thread on a file of its own: every thread's file ends as if it had been alone, and the host's
// handles and working memory all come back. Under ThreadSanitizer this shows that the module
// and the host kernel services it calls share no unguarded state.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "module/entry_points.h"
#include "support/clean_host_test.h"
#include "support/fax_file_builder.h"
#include "support/page_io.h"
#include "support/test_pages.h"

namespace {

using faxtest::BitPage;

constexpr int kThreads = 6;
constexpr int kRounds = 6;

// One thread's work: for each round, a new three-page file (Group 4, Group 3, Group 4), counted,
// every page loaded back, page 1 deleted and the rest counted and loaded again. Returns what went
// wrong, empty when nothing did.
std::string EditOwnFile(const std::string& path, unsigned seed) {
  const BitPage pages[3] = {faxtest::RandomRuns(320, 40, 30, seed),
                            faxtest::RandomRuns(160, 24, 12, seed + 1),
                            faxtest::RandomRuns(480, 33, 60, seed + 2)};
  const std::int32_t formats[3] = {70, 69, 70};
  for (int round = 0; round < kRounds; ++round) {
    const std::string at = "round " + std::to_string(round) + ": ";
    for (int i = 0; i < 3; ++i) {
      if (const std::int32_t status =
              faxtest::SavePage(path, pages[i], formats[i], 196, i == 0 ? 0 : 2);
          status != 1) {
        return at + "saving page " + std::to_string(i + 1) + " gave " + std::to_string(status);
      }
    }
    const faxtest::PageInfo counted = faxtest::DescribePage(path, 32767);
    if (counted.status != 1 || counted.info.pageTotal != 3) {
      return at + "fltInfo gave " + std::to_string(counted.status) + " with " +
             std::to_string(counted.info.pageTotal) + " pages";
    }
    for (int i = 0; i < 3; ++i) {
      std::int32_t status = 0;
      if (faxtest::LoadPage(path, i + 1, status) != faxtest::Recorded(pages[i]) || status != 1) {
        return at + "page " + std::to_string(i + 1) + " did not load as saved";
      }
    }
    DeleteRequest request{path.c_str(), 1};
    if (const std::int32_t status = fltDeletePage(&request); status != 1) {
      return at + "fltDeletePage gave " + std::to_string(status);
    }
    const faxtest::PageInfo left = faxtest::DescribePage(path, 32767);
    if (left.status != 1 || left.info.pageTotal != 2) return at + "two pages not left";
    for (int i = 1; i < 3; ++i) {
      std::int32_t status = 0;
      if (faxtest::LoadPage(path, i, status) != faxtest::Recorded(pages[i]) || status != 1) {
        return at + "page " + std::to_string(i) + " after the deletion did not load as saved";
      }
    }
  }
  return "";
}

class ConcurrentEntryPoints : public faxtest::CleanHostTest {};

TEST_F(ConcurrentEntryPoints, ThreadsOnDistinctFilesDoNotDisturbEachOther) {
  faxtest::TempDir dir;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      failures[t] = EditOwnFile(dir.File("thread" + std::to_string(t) + ".fax"),
                                static_cast<unsigned>(100 + 3 * t));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
