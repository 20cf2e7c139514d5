// The thread pool under convert, check and extract: results consumed in order whatever order
// they finish in, a failure rethrown at its item's turn, batches nested inside items.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "faxpage-io/ordered_stream.h"
#include "faxpage-io/task_pool.h"

namespace faxtest {
namespace {

// Work that takes longer for some items than others, so that later items finish first.
int SlowSquare(std::size_t i) {
  std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 5 * 200));
  return static_cast<int>(i * i);
}

TEST(TaskPool, ConsumesInOrderOnAnyNumberOfThreads) {
  for (const int threads : {1, 2, 8}) {
    faxpage::io::TaskPool pool(threads);
    for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      std::vector<int> seen;
      pool.Ordered<int>(50, window, SlowSquare, [&](std::size_t i, int value) {
        EXPECT_EQ(i, seen.size());
        seen.push_back(value);
      });
      ASSERT_EQ(seen.size(), 50u) << threads << " threads, window " << window;
      for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i * i));
    }
  }
}

TEST(TaskPool, KeepsNoMoreThanTheWindowAhead) {
  faxpage::io::TaskPool pool(8);
  std::atomic<int> started{0};
  int consumed = 0;
  pool.Ordered<int>(
      40, 4,
      [&](std::size_t i) {
        ++started;
        return SlowSquare(i);
      },
      [&](std::size_t, int) {
        ++consumed;
        EXPECT_LE(started.load(), consumed - 1 + 4);
      });
  EXPECT_EQ(consumed, 40);
}

TEST(TaskPool, AFailureIsRethrownAtItsTurnAfterTheItemsBeforeIt) {
  faxpage::io::TaskPool pool(4);
  std::vector<std::size_t> seen;
  EXPECT_THROW(pool.Ordered<int>(
                   30, 8,
                   [](std::size_t i) {
                     if (i == 17) throw std::runtime_error("item 17");
                     return SlowSquare(i);
                   },
                   [&](std::size_t i, int) { seen.push_back(i); }),
               std::runtime_error);
  EXPECT_EQ(seen.size(), 17u);
  // A consumer that throws ends the batch; the pool stays usable.
  EXPECT_THROW(pool.Ordered<int>(30, 8, SlowSquare,
                                 [](std::size_t i, int) {
                                   if (i == 3) throw std::logic_error("stop");
                                 }),
               std::logic_error);
  int sum = 0;
  pool.Ordered<int>(5, 2, SlowSquare, [&](std::size_t, int value) { sum += value; });
  EXPECT_EQ(sum, 0 + 1 + 4 + 9 + 16);
}

TEST(TaskPool, BatchesNestInsideItems) {
  // Files side by side, the pages of each as a batch of its own, as convert runs them.
  faxpage::io::TaskPool pool(3);
  std::vector<int> totals(12, 0);
  pool.ForEach(totals.size(), [&](std::size_t file) {
    pool.Ordered<int>(20, 6, SlowSquare, [&](std::size_t, int value) { totals[file] += value; });
  });
  for (const int total : totals) EXPECT_EQ(total, 2470);  // 0^2 + ... + 19^2
}

TEST(OrderedStream, DeliversInTheOrderItemsCameOnAnyNumberOfThreads) {
  for (const int threads : {1, 3, 8}) {
    faxpage::io::TaskPool pool(threads);
    std::vector<int> delivered;
    faxpage::io::OrderedStream<std::size_t, int> stream(
        pool, 4, [](std::size_t& i) { return SlowSquare(i); },
        [&](int& value) { delivered.push_back(value); });
    for (std::size_t i = 0; i < 40; ++i) {
      stream.Push(i);
      // Never more than the window in flight.
      EXPECT_GE(delivered.size() + 4, i + 1);
    }
    stream.Finish();
    ASSERT_EQ(delivered.size(), 40u) << threads;
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(delivered[i], static_cast<int>(i * i));
  }
}

TEST(OrderedStream, AFailureComesOutAtItsItemsTurnAndUnwindingWaitsForTheRest) {
  faxpage::io::TaskPool pool(4);
  std::vector<std::size_t> delivered;
  std::atomic<int> running{0};
  using Stream = faxpage::io::OrderedStream<std::size_t, std::size_t>;
  const auto run = [&] {
    Stream stream(
        pool, 6,
        [&](std::size_t& i) {
          ++running;
          SlowSquare(i);
          --running;
          if (i == 9) throw std::runtime_error("page 10");
          return i;
        },
        [&](std::size_t& i) { delivered.push_back(i); });
    for (std::size_t i = 0; i < 30; ++i) stream.Push(i);
    stream.Finish();
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  ASSERT_EQ(delivered.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(delivered[i], i);
}

}  // namespace
}  // namespace faxtest
