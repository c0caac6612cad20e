// The engine's helper threads: each task of a round runs once, rounds follow one another without
// losing or repeating a task, and a pool without helpers does the work itself; background jobs
// give their results, their exceptions and their cancellation to whoever takes them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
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

TEST(WorkerPool, AThrowingTaskSkipsTheRestAndIsRethrownOnceEveryCallReturned) {
  for (size_t helpers : {0u, 3u}) {
    WorkerPool pool(helpers);
    std::atomic<int> inside{0}, calls{0};
    EXPECT_THROW(pool.run(1000,
                          [&](size_t k) {
                            inside.fetch_add(1);
                            calls.fetch_add(1);
                            if (k == 2) throw std::runtime_error("task 2");
                            std::this_thread::sleep_for(std::chrono::microseconds(50));
                            inside.fetch_sub(1);
                          }),
                 std::runtime_error);
    // The thrower never left `inside`; every other call had returned before run() did.
    EXPECT_EQ(inside.load(), 1) << helpers << " helpers";
    EXPECT_LT(calls.load(), 1000) << helpers << " helpers";
    // The pool is still good for the next round.
    std::atomic<int> next{0};
    pool.run(10, [&](size_t) { next.fetch_add(1); });
    EXPECT_EQ(next.load(), 10);
  }
}

TEST(WorkerPool, ABackgroundJobsResultIsPolledThenTakenAndWithoutHelpersItRunsWhenTaken) {
  WorkerPool pool(1);
  std::atomic<bool> go{false};
  Job<std::vector<int>> job = pool.start([&](std::stop_token) {
    while (!go.load()) std::this_thread::yield();
    return std::vector<int>{1, 2, 3};
  });
  EXPECT_TRUE(job.valid());
  EXPECT_FALSE(job.ready());  // held back until told
  go = true;
  while (!job.ready()) std::this_thread::yield();
  EXPECT_EQ(job.take(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(job.valid());
  EXPECT_THROW(job.take(), std::logic_error);

  WorkerPool none(0);
  std::thread::id ran_on;
  Job<int> later = none.start([&](std::stop_token) {
    ran_on = std::this_thread::get_id();
    return 7;
  });
  EXPECT_FALSE(later.ready());
  EXPECT_EQ(later.take(), 7);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WorkerPool, AJobsExceptionReachesWhoeverTakesIt) {
  WorkerPool pool(2);
  Job<int> job = pool.start([](std::stop_token) -> int { throw std::out_of_range("no such level"); });
  try {
    (void)job.take();
    ADD_FAILURE() << "take() returned";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "no such level");
  }
}

TEST(WorkerPool, ShutdownCancelsWhatHasNotStartedAndStopsWhatRuns) {
  std::atomic<bool> running{false}, saw_stop{false}, second_ran{false};
  Job<int> first, second;
  {
    WorkerPool pool(1);
    first = pool.start([&](std::stop_token stop) {
      running = true;
      while (!stop.stop_requested()) std::this_thread::yield();
      saw_stop = true;
      return 1;
    });
    second = pool.start([&](std::stop_token) {
      second_ran = true;
      return 2;
    });
    while (!running.load()) std::this_thread::yield();
  }  // the only helper is busy with the first: the second is still queued
  EXPECT_TRUE(saw_stop.load());
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(first.take(), 1);  // it ended on its own terms, with a result
  EXPECT_TRUE(second.ready());
  EXPECT_THROW(second.take(), JobCancelled);
  EXPECT_FALSE(second_ran.load());

  // Dropping a job cancels it the same way.
  WorkerPool pool(1);
  std::atomic<bool> stopped{false};
  std::atomic<bool> started{false};
  {
    Job<int> dropped = pool.start([&](std::stop_token stop) {
      started = true;
      while (!stop.stop_requested()) std::this_thread::yield();
      stopped = true;
      return 0;
    });
    while (!started.load()) std::this_thread::yield();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!stopped.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(stopped.load());
}
