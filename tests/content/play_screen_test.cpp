// The play screen as a new player meets it: the street seen through the buttons and the status,
// the off-screen arrow at the screen's edge, the day-1 tip that goes once it has taught, and the
// tip and key chips that speak of the keys or the pad once those are used.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "combat/gamecamera_script.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// The combat buttons and the status plates drawn over the street.
const std::vector<std::string> kControls = {"Fire_Button", "Grenade_Button", "Reload_Button", "Zoom_Button",
                                            "Change_Button"};
const std::vector<std::string> kStatusPlates = {"Ammo_Plate", "HP_Bar_Back"};

bool under(const SceneObject& o, const SceneObject& ancestor) {
  for (const SceneObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// The canvas box a rectangle covers once turned by its roll about its pivot.
Rect turned_box(const SceneObject& o) {
  const UIRect& r = *o.get<UIRect>();
  const Rect box = r.canvas_rect();
  const Vec2 pivot{box.x + r.pivot.x * box.w, box.y + r.pivot.y * box.h};
  const float a = o.local_euler().z * 3.14159265f / 180;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Vec2 c : {Vec2{box.x, box.y}, Vec2{box.x + box.w, box.y}, Vec2{box.x, box.y + box.h},
                 Vec2{box.x + box.w, box.y + box.h}}) {
    const Vec2 d{c.x - pivot.x, c.y - pivot.y};
    const Vec2 t{pivot.x + d.x * std::cos(a) - d.y * std::sin(a), pivot.y + d.x * std::sin(a) + d.y * std::cos(a)};
    x0 = std::min(x0, t.x), y0 = std::min(y0, t.y), x1 = std::max(x1, t.x), y1 = std::max(y1, t.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

class PlayScreen : public test::GameFixture {
 protected:
  Rect rect_of(const std::string& name) { return engine->find(name)->get<UIRect>()->canvas_rect(); }
  void finger_down() { engine->input().push(InputEvent::touch(0, TouchPhase::Began, {640, 360})); }
  void finger_up() { engine->input().push(InputEvent::touch(0, TouchPhase::Ended, {640, 360})); }
};

// Everywhere under the status strip but the crosshair, what the play screen draws over the
// street lets most of it through; the status plates are see-through too, and the buttons keep
// to the corner under the right thumb, below the band the sides keep free for the arrow.
TEST_F(PlayScreen, TheStreetShowsThroughTheButtonsAndTheStatus) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  frames(2);
  std::vector<const Image*> drawn;
  for (SceneObject* o : engine->ui().draw_order())
    if (const Image* im = o->get<Image>(); im && im->enabled() && under(*o, *game->GamePlay_UI_OJ) &&
                                          !under(*o, *game->Aim_Spot->parent()))
      drawn.push_back(im);
  ASSERT_FALSE(drawn.empty());
  float least = 1;
  Vec2 where;
  for (float y = 4; y < 600; y += 8)
    for (float x = 4; x < 1280; x += 8) {
      float through = 1;
      for (const Image* im : drawn)
        if (im->object().get<UIRect>()->canvas_rect().contains({x, y})) through *= 1 - im->color.a;
      if (through < least) least = through, where = {x, y};
    }
  EXPECT_GE(least, 0.4f) << "the street is hidden at (" << where.x << ", " << where.y << ")";

  for (const std::string& name : kStatusPlates)
    EXPECT_LE(engine->find(name)->get<Image>()->color.a, 0.6f) << name;
  for (const std::string& name : kControls) {
    const Rect r = rect_of(name);
    EXPECT_GE(r.x, 640) << name << " is out of the right thumb's reach";
    EXPECT_LE(r.y + r.h, 340) << name << " rises into the sides' free band";
  }
}

// A zombie off screen on either side, ahead or behind: its arrow stands at that side's edge,
// clear of every button and status plate.
TEST_F(PlayScreen, TheOffScreenArrowStandsAtTheScreensEdge) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  ZOMBIE_Script& z = make_zombie(0, 12);
  engine->run_frames(3);
  // Held in place off the mesh: the zombie copies its own position while it walks.
  z.Navi_Mesh->set_enabled(false);
  const Vec3 eye = game->Camera_Script->Camera_Component->object().position();
  const Vec3 chest = z.LookAt_OJ->position() - z.object().position();
  struct Case {
    Vec3 offset;
    bool right;
  };
  for (const Case& c : {Case{{-20, 0, 5}, false}, Case{{20, 0, 5}, true}, Case{{20, 0, -3}, true},
                        Case{{-12, 0, -10}, false}, Case{{6, 0, -20}, true}}) {
    SCOPED_TRACE(std::to_string(c.offset.x) + ", " + std::to_string(c.offset.z));
    z.object().set_position(eye + c.offset - chest);
    engine->run_frames(2);
    SceneObject* arrow = z.Arrow_UI_OJ.get();
    ASSERT_TRUE(arrow && arrow->live());
    const Rect at = turned_box(*arrow);
    if (c.right)
      EXPECT_GE(at.x + at.w, 1280 - 40) << "not at the right edge: " << at.x << ", " << at.y;
    else
      EXPECT_LE(at.x, 40) << "not at the left edge: " << at.x << ", " << at.y;
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x + at.w, 1280);
    for (const std::vector<std::string>& names : {kControls, kStatusPlates})
      for (const std::string& name : names) EXPECT_FALSE(at.overlaps(rect_of(name))) << "under " << name;
    EXPECT_FALSE(at.overlaps(rect_of("Option_Button"))) << "under Option_Button";
  }
}

// Up while the player has not aimed yet, however long; held aiming counts, lifted does not; gone
// a short fade after enough of it, and back in full on the next day 1.
TEST_F(PlayScreen, TheDayOneTipGoesAfterSomeSecondsOfAiming) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  ASSERT_TRUE(game->Help_Text_OJ->live());
  frames(60 * 20);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "gone before it taught anything";

  finger_down();
  frames(60 * 4);
  finger_up();
  frames(60 * 10);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "four seconds of aiming, then none";
  finger_down();
  frames(60 * 4);
  EXPECT_FALSE(game->Help_Text_OJ->live()) << "eight seconds of aiming in all";
  finger_up();
  frames(2);

  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  tap_button("GIVEUP_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
  engine->run_seconds(3.5f);
  tap_button("GameOver_Tap_Button");
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  ASSERT_NO_FATAL_FAILURE(enter_day());
  ASSERT_TRUE(game->Help_Text_OJ->live());
  const Text* words = game->Help_Text_OJ->get_in_children<Text>().front();
  EXPECT_FLOAT_EQ(words->color.a, 1) << "the next day 1 starts the tip afresh";
  finger_down();
  frames(60 * 3);
  EXPECT_TRUE(game->Help_Text_OJ->live()) << "the aiming of the day before does not count";
}

TEST_F(PlayScreen, TheDayOneTipGoesAfterTheFirstKill) {
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  frames(30);
  const Image& plate = *game->Help_Text_OJ->get<Image>();
  const float full = plate.color.a;
  game->Zombie_Kill_Init(false);
  frames(6);
  ASSERT_TRUE(game->Help_Text_OJ->live()) << "it fades rather than vanish";
  EXPECT_LT(plate.color.a, 0.9f * full);
  frames(60);
  EXPECT_FALSE(game->Help_Text_OJ->live());
}

// The tip says the keys after a key, the pad's buttons after a pad and the taps after a finger
// (or the mouse); the buttons' chips name their key or pad button and are gone for a finger. In
// the player's language, and back and forth as the devices take turns.
TEST_F(PlayScreen, TheTipAndTheButtonsNameTheDeviceUsedLast) {
  next_language = SystemLanguage::Japanese;
  ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
  const Text& tip = *engine->find("Help_Text_Label")->get<Text>();
  auto chip_shows = [&](const std::string& chip) {
    const SceneObject& o = *engine->find(chip);
    const Text& t = *engine->find(chip + "_Label")->get<Text>();
    return o.live() && o.get<Image>()->enabled() && t.enabled() ? t.text : std::string("(none)");
  };
  auto control = [&](InputSource source) {
    engine->input().push(InputEvent::control_event(Control::FocusNext, true, source));
    engine->input().push(InputEvent::control_event(Control::FocusNext, false, source));
  };
  struct Case {
    const char* what;
    std::function<void()> use;
    const char* tip_has;
    const char* fire, *reload, *pause;
  };
  const Case cases[] = {
      {"before any input", [] {}, "ドラッグ", "(none)", "(none)", "(none)"},
      {"a key", [&] { control(InputSource::Keyboard); }, "矢印キー", "スペース", "R", "ESC"},
      {"a pad", [&] { control(InputSource::Pad); }, "スティック", "RT", "X", "START"},
      {"a finger", [&] { finger_down(); frames(1); finger_up(); }, "ドラッグ", "(none)", "(none)", "(none)"},
      {"the arrows", [&] { engine->input().push(InputEvent::look({1, 0}, InputSource::Keyboard)); },
       "矢印キー", "スペース", "R", "ESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.use();
    frames(2);
    EXPECT_NE(tip.text.find(c.tip_has), std::string::npos) << tip.text;
    EXPECT_EQ(chip_shows("Fire_Key"), c.fire);
    EXPECT_EQ(chip_shows("Reload_Key"), c.reload);
    EXPECT_EQ(chip_shows("Option_Key"), c.pause);
  }
}

}  // namespace
