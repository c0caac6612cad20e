// The helpers sleep until the queue has something: a share of a loop or a background job.
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <string>

#include "platform/log.h"

namespace ud {

namespace worker_detail {

JobState::~JobState() {
  if (!error_ || error_taken_) return;
  // Nobody took the result, so nobody saw the failure: it is said here instead.
  std::string what = "an unknown exception";
  try {
    std::rethrow_exception(error_);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  log_error("a background job failed and nobody took its result: " + what);
}

bool JobState::claim() {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::waiting) return false;
  phase_ = Phase::running;
  return true;
}

void JobState::execute() {
  std::exception_ptr error;
  try {
    body(stop_.get_token());
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  error_ = error;
  phase_ = Phase::ended;
  ended_.notify_all();
}

void JobState::run() {
  if (claim()) execute();
}

void JobState::abandon() { cancel(); }

void JobState::cancel() {
  stop_.request_stop();
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::waiting) return;
  phase_ = Phase::ended;
  ended_.notify_all();
}

bool JobState::ready() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::ended;
}

void JobState::finish() {
  if (claim()) return execute();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return phase_ == Phase::ended; });
}

std::exception_ptr JobState::take_error() {
  std::lock_guard lock(mutex_);
  error_taken_ = true;
  return error_;
}

namespace {

// One call of run(): the caller and each helper it woke take the loop's tasks one by one. A
// helper that comes late finds nothing left and never touches `work`, which may be gone.
struct Round final : Task {
  const std::function<void(size_t)>* work = nullptr;
  size_t tasks = 0;
  std::mutex mutex;
  std::condition_variable all_returned;
  size_t next = 0, taken = 0, returned = 0;
  std::exception_ptr error;

  bool over() const { return (next >= tasks || error) && returned == taken; }

  void run() override {
    for (;;) {
      size_t k;
      {
        std::lock_guard lock(mutex);
        if (next >= tasks || error) return;
        k = next++;
        ++taken;
      }
      std::exception_ptr failed;
      try {
        (*work)(k);
      } catch (...) {
        failed = std::current_exception();
      }
      std::lock_guard lock(mutex);
      if (failed && !error) error = failed;
      ++returned;
      if (over()) all_returned.notify_all();
    }
  }
  void abandon() override {}  // its caller is waiting for it, so the pool cannot be going
};

}  // namespace

}  // namespace worker_detail

using namespace worker_detail;

WorkerPool::WorkerPool(size_t helpers) : running_(helpers) {
  threads_.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { serve(i); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::shared_ptr<Task>> queued;
  std::vector<std::shared_ptr<Task>> running;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued.swap(queue_);
    running = running_;
  }
  for (auto& t : queued) t->abandon();
  for (auto& t : running)
    if (t) t->abandon();
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::shared_ptr<Task> task) {
  if (threads_.empty()) return;  // without helpers a job waits to be taken, and runs then
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) queue_.push_back(std::move(task));
  }
  if (task)
    task->abandon();
  else
    wake_.notify_one();
}

void WorkerPool::run(size_t tasks, const std::function<void(size_t)>& work) {
  if (tasks == 0) return;
  auto round = std::make_shared<Round>();
  round->work = &work;
  round->tasks = tasks;
  const size_t helpers = std::min(threads_.size(), tasks - 1);
  if (helpers) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < helpers; ++i) queue_.push_back(round);
  }
  if (helpers == 1)
    wake_.notify_one();
  else if (helpers)
    wake_.notify_all();
  round->run();
  std::unique_lock lock(round->mutex);
  round->all_returned.wait(lock, [&] { return round->over(); });
  if (round->error) std::rethrow_exception(round->error);
}

void WorkerPool::serve(size_t slot) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::shared_ptr<Task> task = std::move(queue_.front());
    queue_.pop_front();
    running_[slot] = task;
    lock.unlock();
    task->run();
    lock.lock();
    running_[slot].reset();
  }
}

}  // namespace ud
