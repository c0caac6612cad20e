// Timed sequences: C++20 coroutines that a component starts and the engine resumes between the
// frame ticks, waiting for game time, real time, the next frame or a condition.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace ud {

/// co_await WaitSeconds{t}: resumes in the first frame in which t seconds of game time passed.
struct WaitSeconds {
  float seconds;
};
/// co_await WaitRealSeconds{t}: as WaitSeconds, in real (unscaled) time.
struct WaitRealSeconds {
  float seconds;
};
/// co_await NextFrame{}: resumes in the next frame.
struct NextFrame {};
/// co_await WaitUntil{pred}: resumes in the first later frame in which pred() holds.
struct WaitUntil {
  std::function<bool()> condition;
};

/// The return type of a timed sequence. Start it with Component::start.
class Sequence {
 public:
  struct promise_type {
    enum class Wait { None, Frame, GameSeconds, RealSeconds, Until };
    Wait wait = Wait::None;
    float wait_for = 0;
    float waited = 0;
    // Points into the awaiting expression, so only sequences that wait on a condition carry one.
    const std::function<bool()>* until = nullptr;

    /// The condition's awaiter: it lives in the coroutine frame for as long as the wait lasts.
    struct UntilAwaiter {
      std::function<bool()> condition;
      promise_type* promise;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) noexcept {
        promise->until = &condition;
        promise->set(Wait::Until, 0);
      }
      void await_resume() const noexcept { promise->until = nullptr; }
    };

    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    std::suspend_always await_transform(WaitSeconds w) { return set(Wait::GameSeconds, w.seconds); }
    std::suspend_always await_transform(WaitRealSeconds w) { return set(Wait::RealSeconds, w.seconds); }
    std::suspend_always await_transform(NextFrame) { return set(Wait::Frame, 0); }
    UntilAwaiter await_transform(WaitUntil w) { return {std::move(w.condition), this}; }

   private:
    std::suspend_always set(Wait kind, float seconds) {
      wait = kind;
      wait_for = seconds;
      waited = 0;
      return {};
    }
  };

  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Sequence() { reset(); }
  /// Hands the coroutine over to whoever runs it.
  std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

/// Names a running sequence so that it can be stopped. Copies name the same sequence.
class SequenceHandle {
 public:
  SequenceHandle() = default;
  /// Ends the sequence; it never resumes again. Safe on a finished or empty handle.
  void stop();
  /// True while the sequence has not finished and was not stopped.
  bool running() const;

  struct State;

 private:
  friend class Component;
  explicit SequenceHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace ud
