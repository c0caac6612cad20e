// A small UI scene for the widget tests: the canvas, the event system, the common templates,
// and helpers that place panels and make buttons the way the game's content does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/templates.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "ui/button_script.h"
#include "ui/sound_manager.h"

namespace ud::test {

/// A mono clip of `seconds` at 100 Hz, so its length is exact.
inline std::shared_ptr<AudioClip> tone(double seconds, std::string name = "tone") {
  std::vector<float> s(static_cast<size_t>(std::lround(seconds * 100)));
  for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(static_cast<float>(i) * 0.7f) * 0.5f;
  return AudioClip::from_samples(name, 100, 1, std::move(s));
}

/// Writes down every button report it receives, and how many voices the sound player's effect
/// source had at that moment (a report must come before its click).
class ReportLog : public Component {
 public:
  std::vector<std::string> got;
  std::vector<int> voices_at_report;
  ReportLog() {
    handle("Button_Down_Event", [this](const std::string& n) { note("down " + n); });
    handle("Button_Up_Event", [this](const std::string& n) { note("up " + n); });
  }

 private:
  void note(std::string what) {
    got.push_back(std::move(what));
    AudioSource* effect = SoundManager::of(engine()).Audio_Source_Effect;
    voices_at_report.push_back(effect ? effect->voice_count() : -1);
  }
};

class UiScene : public ::testing::Test {
 protected:
  UiScene() : UiScene(EngineConfig{}) {}
  explicit UiScene(EngineConfig config) : engine(std::move(config)) {
    engine.create("EventSystem").add<EventSystem>();
    canvas = &engine.create("Canvas");
    canvas->add<Canvas>();
    canvas->add<UIRect>().stretch();
    content::register_common_templates(engine);
  }

  /// Instantiates a template and attaches it under the canvas as run-time panels are placed.
  SceneObject& place(std::string_view path) {
    SceneObject* o = engine.instantiate(path);
    EXPECT_NE(o, nullptr) << path;
    UIRect* r = o->get<UIRect>();
    Vec2 size = r ? r->size : Vec2{};
    o->set_parent(canvas, true);
    o->set_local_position({0, 0, 0});
    o->set_local_scale({1, 1, 1});
    if (r) r->size = size;
    return *o;
  }

  /// A button of 200 x 80 at `position` (from the parent's centre) reporting to `panel`.
  Button_Script& button(const std::string& name, SceneObject& panel, Vec2 position = {0, 0},
                        SceneObject* parent = nullptr) {
    Engine::Build build(engine);
    SceneObject& o = engine.create(name, parent ? parent : canvas);
    auto& r = o.add<UIRect>();
    r.size = {200, 80};
    r.raycast_target = true;
    o.set_local_position({position.x, position.y, 0});
    auto& b = o.add<Button_Script>();
    b.Panel_Transform = &panel;
    return b;
  }

  /// The sound player with a long click, so that every click stays audible for the whole test.
  SoundManager& player_with_long_click() {
    SoundManager& p = SoundManager::of(engine);
    p.Audio_Clip.at(sound::kClick) = tone(30, "long click");
    return p;
  }

  Engine engine;
  SceneObject* canvas = nullptr;
};

}  // namespace ud::test
