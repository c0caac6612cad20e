// A few threads kept for the frame's side-by-side work, so that a frame that shares out its
// preparation does not pay for starting and joining threads each time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ud {

class WorkerPool {
 public:
  /// `helpers` threads besides the caller's (0: run() does everything on the calling thread).
  explicit WorkerPool(size_t helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Threads besides the caller's.
  size_t helpers() const { return threads_.size(); }

  /// Calls work(k) once for each k in [0, tasks), on the calling thread and the helpers, and
  /// returns when every call has returned. Not to be called from inside `work`.
  void run(size_t tasks, const std::function<void(size_t)>& work);

 private:
  void serve();
  void take_tasks(const std::function<void(size_t)>& work, size_t tasks);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t tasks_ = 0;
  size_t next_ = 0;     // the next task to hand out, under the lock
  size_t working_ = 0;  // helpers still in the current round
  uint64_t round_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ud
