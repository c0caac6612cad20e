// Timed sequences, resumed by the frame.
#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// Timed sequences

void Sequence::promise_type::unhandled_exception() {
  log_error("a timed sequence ended with an exception");
}

// Runs the first part of the sequence before returning. An empty or refused sequence gives an
// empty handle, for which running() is false.
SequenceHandle Component::start(Sequence sequence) {
  auto handle = sequence.release();
  if (!handle) return {};
  Engine::Impl& m = *engine().impl_;
  if (!object_->live_ || destroyed_) {
    log_warning("sequence not started: " + object_->name_ + " is not live");
    // release() has handed over the coroutine frame, so a refused one must be destroyed here.
    handle.destroy();
    return {};
  }
  auto state = std::make_shared<SequenceHandle::State>();
  state->handle = handle;
  state->owner = this;
  // The component's list holds raw pointers; the shared_ptr in m.sequences keeps each state alive
  // until it is unlinked.
  state->next = sequences_;
  if (sequences_) sequences_->prev = state.get();
  sequences_ = state.get();
  // Stamped with this frame, so run_sequences skips it until a later one.
  state->since_frame = m.frame;
  m.sequences.push_back(state);
  handle.resume();  // up to the first wait
  if (handle.done()) state->running = false;
  return SequenceHandle(state);
}

void Component::stop_all_sequences() {
  // Only flags them: a sequence may call this while it runs, and destroying its frame then would
  // pull it away underneath it.
  for (SequenceHandle::State* s = sequences_; s; s = s->next) s->running = false;
}

void Engine::Impl::stop_sequences_of(const SceneObject& o) {
  for (auto& c : o.components_) c->stop_all_sequences();
}

void Engine::Impl::unlink_sequence(SequenceHandle::State& s) {
  // A null owner marks a state already unlinked, so a second call does nothing.
  if (!s.owner) return;
  (s.prev ? s.prev->next : s.owner->sequences_) = s.next;
  if (s.next) s.next->prev = s.prev;
  s.prev = s.next = nullptr;
  s.owner = nullptr;
}

void Engine::Impl::drop_sequences_of(Component& c) {
  // Destroys the frames at once, where a stop only flags them. Unlinking moves the head on, which
  // ends the loop; the state itself waits for reap_sequences.
  while (SequenceHandle::State* s = c.sequences_) {
    s->running = false;
    if (s->handle) s->handle.destroy();
    s->handle = {};
    unlink_sequence(*s);
  }
}

void Engine::Impl::reap_sequences() {
  std::erase_if(sequences, [](const std::shared_ptr<SequenceHandle::State>& s) {
    if (s->running) return false;
    if (s->handle) s->handle.destroy();
    s->handle = {};
    unlink_sequence(*s);
    return true;
  });
}

void SequenceHandle::stop() {
  if (state_) state_->running = false;
}

bool SequenceHandle::running() const { return state_ && state_->running; }

void Engine::Impl::run_sequences() {
  using Wait = Sequence::promise_type::Wait;
  // Summing many float frame times drifts by a few microseconds; a wait must not lose a frame
  // to that.
  constexpr float kWaitSlack = 1e-4f;
  // Sequences started while this runs have done their first part already; they wait.
  for (size_t i = 0, n = sequences.size(); i < n; ++i) {
    SequenceHandle::State* s = sequences[i].get();  // stays put when the list grows
    if (!s->running || s->since_frame >= frame) continue;
    auto& p = s->handle.promise();
    bool go = false;
    switch (p.wait) {
      case Wait::None:
      case Wait::Frame: go = true; break;
      case Wait::GameSeconds:
        p.waited += delta_time;
        // With wait_for 0.5, a sum of 0.49995 already passes.
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      case Wait::RealSeconds:
        p.waited += real_delta_time;
        go = p.waited >= p.wait_for - kWaitSlack;
        break;
      case Wait::Until: go = !p.until || (*p.until)(); break;
    }
    if (!go) continue;
    // Cleared before the resume, as the body sets its next wait during it.
    p.wait = Wait::None;
    s->since_frame = frame;
    s->handle.resume();
    if (s->handle.done()) s->running = false;
  }
  // Reaping waits until the loop is over, because erasing entries would shift the indexes it walks
  // by.
  reap_sequences();
}

}  // namespace ud
