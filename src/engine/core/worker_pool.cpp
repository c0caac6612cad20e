// The frame's helper threads: they sleep between rounds and take tasks one by one within one.
#include "engine/core/worker_pool.h"

namespace ud {

WorkerPool::WorkerPool(size_t helpers) {
  threads_.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::take_tasks(const std::function<void(size_t)>& work, size_t tasks) {
  for (;;) {
    size_t k;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= tasks) return;
      k = next_++;
    }
    work(k);
  }
}

void WorkerPool::run(size_t tasks, const std::function<void(size_t)>& work) {
  if (tasks == 0) return;
  if (threads_.empty() || tasks == 1) {
    for (size_t k = 0; k < tasks; ++k) work(k);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    tasks_ = tasks;
    next_ = 0;
    working_ = threads_.size();
    ++round_;
  }
  wake_.notify_all();
  take_tasks(work, tasks);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return working_ == 0; });
  work_ = nullptr;
}

void WorkerPool::serve() {
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    const std::function<void(size_t)>& work = *work_;
    const size_t tasks = tasks_;
    lock.unlock();
    take_tasks(work, tasks);
    lock.lock();
    if (--working_ == 0) done_.notify_one();
  }
}

}  // namespace ud
