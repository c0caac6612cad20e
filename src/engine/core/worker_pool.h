// The engine's one way to work on other threads: a few helper threads that share out a loop with
// the caller (run) and take background jobs whose results the frame polls (start). Whoever needs
// threads owns a pool, so that two engines never share one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ud {

namespace worker_detail {

// Something a helper takes from the queue.
struct Task {
  virtual ~Task() = default;
  virtual void run() = 0;
  // The pool is going: a task not started never runs, a running one is asked to stop.
  virtual void abandon() = 0;
};

// What a background job shares with its pool and its owner.
class JobState : public Task {
 public:
  ~JobState() override;
  void run() override;
  void abandon() override;

  bool ready() const;
  // Runs the job here when no helper has started it yet, then waits for it to end.
  void finish();
  void cancel();
  // The job's exception, once: rethrown by whoever takes the result.
  std::exception_ptr take_error();

 protected:
  virtual void body(std::stop_token stop) = 0;

 private:
  enum class Phase { waiting, running, ended };
  bool claim();
  void execute();

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  Phase phase_ = Phase::waiting;
  bool error_taken_ = false;
  std::exception_ptr error_;
  std::stop_source stop_;
};

template <class T>
class TypedJob final : public JobState {
 public:
  explicit TypedJob(std::function<T(std::stop_token)> fn) : fn_(std::move(fn)) {}
  std::optional<T> value;

 private:
  void body(std::stop_token stop) override {
    value.emplace(fn_(std::move(stop)));
    fn_ = nullptr;  // what it captured goes with the work
  }
  std::function<T(std::stop_token)> fn_;
};

}  // namespace worker_detail

/// Thrown by Job::take() for a job cancelled, or left by its pool, before it started.
struct JobCancelled : std::runtime_error {
  JobCancelled() : std::runtime_error("the background job was cancelled before it started") {}
};

/// A background job's result. Dropping a job that was not taken cancels it: a job not started
/// never runs, a running one sees its stop token asked to stop.
template <class T>
class Job {
 public:
  Job() = default;
  Job(Job&&) noexcept = default;
  Job& operator=(Job&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Job() { drop(); }

  bool valid() const { return state_ != nullptr; }
  /// Ended (done, failed or cancelled before it started): take() will not wait.
  bool ready() const { return state_ && state_->ready(); }
  void cancel() {
    if (state_) state_->cancel();
  }
  /// The result, waiting for it; a job no helper has started yet runs here. Rethrows the job's
  /// exception; throws JobCancelled when it never ran. The job is empty afterwards.
  T take() {
    if (!state_) throw std::logic_error("take() of an empty job");
    std::shared_ptr<worker_detail::TypedJob<T>> s = std::move(state_);
    s->finish();
    if (std::exception_ptr e = s->take_error()) std::rethrow_exception(e);
    if (!s->value) throw JobCancelled();
    return std::move(*s->value);
  }

 private:
  friend class WorkerPool;
  explicit Job(std::shared_ptr<worker_detail::TypedJob<T>> s) : state_(std::move(s)) {}
  void drop() {
    if (state_) state_->cancel();
    state_.reset();
  }
  std::shared_ptr<worker_detail::TypedJob<T>> state_;
};

class WorkerPool {
 public:
  /// `helpers` threads besides the caller's (0: run() does everything on the calling thread, and
  /// a job runs when it is taken).
  explicit WorkerPool(size_t helpers);
  /// Jobs not started are cancelled, running ones asked to stop; returns once the helpers end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Threads besides the caller's.
  size_t helpers() const { return threads_.size(); }

  /// Calls work(k) once for each k in [0, tasks), on the calling thread and the free helpers,
  /// and returns when every call has returned. When a call throws, the tasks not yet begun are
  /// skipped and the first exception is rethrown here. Not to be called from inside `work`.
  void run(size_t tasks, const std::function<void(size_t)>& work);

  /// Starts fn(stop_token) on a helper once one is free; the returned job gives its result.
  template <class F>
  auto start(F fn) -> Job<std::invoke_result_t<F, std::stop_token>> {
    using T = std::invoke_result_t<F, std::stop_token>;
    auto state = std::make_shared<worker_detail::TypedJob<T>>(std::move(fn));
    post(state);
    return Job<T>(std::move(state));
  }

 private:
  void post(std::shared_ptr<worker_detail::Task> task);
  void serve(size_t slot);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<worker_detail::Task>> queue_;
  std::vector<std::shared_ptr<worker_detail::Task>> running_;  // one slot a helper
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ud
