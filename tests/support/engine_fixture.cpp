// Helpers shared by the tests.
#include "support/engine_fixture.h"

namespace ud::test {

// Captures the log and plays a finger or the back key on an engine, one frame per input event. A
// capture installs itself as the log sink and holds the sink it displaced until its destructor
// puts that back, so captures that overlap must end in reverse order. tap() goes through
// screen_center() and tap_at().
LogCapture::LogCapture() {
  previous_ = set_log_sink([this](LogLevel l, std::string_view m) { lines_.emplace_back(l, std::string(m)); });
}
LogCapture::~LogCapture() { set_log_sink(std::move(previous_)); }

int LogCapture::count(std::string_view text) const {
  int n = 0;
  // Counts lines, not occurrences: a line that holds the text twice adds 1, and an empty text
  // matches every line.
  for (auto& [l, m] : lines_) n += m.find(text) != std::string::npos ? 1 : 0;
  return n;
}

int LogCapture::count(LogLevel level, std::string_view text) const {
  int n = 0;
  for (auto& [l, m] : lines_) n += (l == level && m.find(text) != std::string::npos) ? 1 : 0;
  return n;
}

std::string LogCapture::all() const {
  std::string out;
  for (auto& [l, m] : lines_) out += m + "\n";
  return out;
}

Vec2 screen_center(const SceneObject& object) {
  const UIRect* r = object.get<UIRect>();
  return r ? r->screen_rect().center() : Vec2{};
}

void tap_at(Engine& engine, Vec2 at, int finger) {
  engine.input().push(InputEvent::touch(finger, TouchPhase::Began, at));
  engine.step(1.0f / 60);
  engine.input().push(InputEvent::touch(finger, TouchPhase::Ended, at));
  engine.step(1.0f / 60);
}

void tap(Engine& engine, const SceneObject& object, int finger) {
  tap_at(engine, screen_center(object), finger);
}

void drag(Engine& engine, Vec2 from, Vec2 to, int steps, int finger) {
  engine.input().push(InputEvent::touch(finger, TouchPhase::Began, from));
  engine.step(1.0f / 60);
  for (int i = 1; i <= steps; ++i) {
    // With steps = 4, t is 0.25, 0.5, 0.75 and 1, so the last move is already at `to` when the
    // finger lifts.
    float t = static_cast<float>(i) / static_cast<float>(steps);
    engine.input().push(InputEvent::touch(finger, TouchPhase::Moved, from + (to - from) * t));
    engine.step(1.0f / 60);
  }
  engine.input().push(InputEvent::touch(finger, TouchPhase::Ended, to));
  engine.step(1.0f / 60);
}

void press_back(Engine& engine) {
  engine.input().push(InputEvent::back_key());
  engine.step(1.0f / 60);
}

}  // namespace ud::test
