// The frame's helper threads: each task of a round runs once, rounds follow one another without
// losing or repeating a task, and a pool without helpers does the work itself.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/worker_pool.h"

using namespace ud;

TEST(WorkerPool, EveryTaskOfEveryRoundRunsOnceWhateverTheHelpersAndTasks) {
  struct Case {
    size_t helpers, tasks;
  };
  for (const Case c : {Case{0, 5}, Case{1, 1}, Case{1, 7}, Case{3, 2}, Case{3, 64}, Case{4, 0}}) {
    WorkerPool pool(c.helpers);
    EXPECT_EQ(pool.helpers(), c.helpers);
    for (int round = 0; round < 200; ++round) {
      std::vector<std::atomic<int>> runs(c.tasks);
      pool.run(c.tasks, [&](size_t k) { runs[k].fetch_add(1); });
      // run() returned, so every call has returned: nothing may still be counting.
      for (size_t k = 0; k < c.tasks; ++k)
        ASSERT_EQ(runs[k].load(), 1) << c.helpers << " helpers, " << c.tasks << " tasks, round " << round;
    }
  }
}

TEST(WorkerPool, HelpersShareTheWorkAndWithoutThemTheCallerDoesAll) {
  const std::thread::id caller = std::this_thread::get_id();
  WorkerPool alone(0);
  std::set<std::thread::id> seen;
  alone.run(8, [&](size_t) { seen.insert(std::this_thread::get_id()); });
  EXPECT_EQ(seen, std::set<std::thread::id>{caller});

  // Each task waits until all four have started, which only four threads at once can do.
  WorkerPool pool(3);
  std::atomic<int> started{0};
  pool.run(4, [&](size_t) {
    started.fetch_add(1);
    while (started.load() < 4) std::this_thread::yield();
  });
  EXPECT_EQ(started.load(), 4);
}
