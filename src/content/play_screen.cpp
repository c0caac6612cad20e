// The play screen for a right thumb: status along the top, the crosshair with a free square
// around it, captions, banners, the combat buttons around fire; and the flashbang's white-out.
// The buttons and plates over the street are small and see-through, so a zombie behind them
// still shows.
#include <string>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "content/view_effects.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "ui/sound_index.h"

namespace ud::content {
namespace {

// How much of the street shows through the plates and buttons drawn over it.
constexpr float kSeeThrough = 0.45f;
Color see_through(Color c, float alpha = kSeeThrough) { return {c.r, c.g, c.b, alpha}; }

// A crosshair part: a white image, never taking the finger (the finger there aims).
Image& aim_part(Engine& e, const std::string& name, SceneObject& parent, Vec2 pivot, Vec2 size,
                Vec2 position) {
  SceneObject& o = e.create(name, &parent);
  auto& r = o.add<UIRect>();
  r.anchor({0.5f, 0.5f});
  r.pivot = pivot;
  r.size = size;
  o.set_local_position({position.x, position.y, 0});
  auto& image = o.add<Image>();
  image.color = {1, 1, 1, 1};
  image.corner_radius = size.x < size.y ? size.x / 2 : size.y / 2;
  return image;
}

void build_crosshair(ScreenBuild& s, SceneObject& screen) {
  Engine& e = s.engine;
  GAMEPLAY_Script& g = s.gameplay;
  // A point at the screen centre that the dot and the arms hang from; the arms' local positions
  // are their distances from it, which the aiming code sets.
  SceneObject& aim = e.create("Aim", &screen);
  auto& ar = aim.add<UIRect>();
  ar.anchor({0.5f, 0.5f});
  ar.size = {0, 0};

  g.Aim_Spot_Color = &aim_part(e, "Aim_Spot", aim, {0.5f, 0.5f}, {8, 8}, {0, 0});
  constexpr float kStart = 20;  // until the first weapon set-up places them
  g.Aim_UP_Color = &aim_part(e, "Aim_UP", aim, {0.5f, 0}, {4, 22}, {0, kStart});
  g.Aim_DOWN_Color = &aim_part(e, "Aim_DOWN", aim, {0.5f, 1}, {4, 22}, {0, -kStart});
  g.Aim_LEFT_Color = &aim_part(e, "Aim_LEFT", aim, {1, 0.5f}, {22, 4}, {-kStart, 0});
  g.Aim_RIGHT_Color = &aim_part(e, "Aim_RIGHT", aim, {0, 0.5f}, {22, 4}, {kStart, 0});
  g.Aim_Spot = &g.Aim_Spot_Color->object();
  g.Aim_UP = &g.Aim_UP_Color->object();
  g.Aim_DOWN = &g.Aim_DOWN_Color->object();
  g.Aim_LEFT = &g.Aim_LEFT_Color->object();
  g.Aim_RIGHT = &g.Aim_RIGHT_Color->object();

  // The spread marker rides on the inner end of the upper arm, so a shot's spread is the arms'
  // opening and grows with firing.
  SceneObject& radius = e.create("Aim_Radius", g.Aim_UP);
  auto& rr = radius.add<UIRect>();
  rr.anchor({0.5f, 0});
  rr.size = {2, 2};
  g.Aim_Radius = &radius;
}

void build_status(ScreenBuild& s, SceneObject& screen) {
  Engine& e = s.engine;
  GAMEPLAY_Script& g = s.gameplay;
  Text& day = label(e, "Now_Day_UI_Text", screen, {{0, 1}, {24, -12}, {240, 44}}, -1, 32,
                    theme::kLabel, TextAlign::Left);
  day.bold = true;
  g.Now_Day_UI_Text = &day;

  Image& back = plate(e, "HP_Bar_Back", screen, {{0, 1}, {24, -64}, {300, 30}},
                     see_through({0.08f, 0.08f, 0.09f, 1}), 8);
  SceneObject& fill = e.create("Player_HP_UI_Bar_Img", &back.object());
  fill.add<UIRect>().stretch(3);
  auto& bar = fill.add<Image>();
  bar.color = see_through(theme::kBlood, 0.8f);
  bar.corner_radius = 6;
  bar.fill_origin = FillOrigin::Left;
  g.Player_HP_UI_Bar_Img = &bar;
  Text& hp = label(e, "Player_HP_UI_Text", back.object(), {{0, 0.5f}, {10, 0}, {220, 28}}, -1, 20,
                   theme::kLabel, TextAlign::Left);
  hp.bold = true;
  g.Player_HP_UI_Text = &hp;

  // The score stands in one row under the banner's strip at the top centre (kBannerRoom), so
  // it still ends above the captions.
  label(e, "Score_Caption", screen, {{0.5f, 1}, {-90, -kBannerRoom - 6}, {140, 36}}, text::kScore, 20, theme::kMuted,
        TextAlign::Right);
  Text& score = label(e, "Player_Score_UI_Text", screen, {{0.5f, 1}, {80, -kBannerRoom}, {180, 46}}, -1, 36,
                      theme::kLabel, TextAlign::Left);
  score.bold = true;
  g.Player_Score_UI_Text = &score;

  label(e, "Zombies_Caption", screen, {{0.5f, 1}, {270, -8}, {200, 26}}, text::kZombiesLeft, 20,
        theme::kMuted);
  Text& left = label(e, "Zombie_Die_Count_UI_Text", screen, {{0.5f, 1}, {270, -34}, {200, 50}}, -1, 40);
  left.bold = true;
  g.Zombie_Die_Count_UI_Text = &left;

  // Over the combat buttons, where the thumb that reloads is.
  Image& ammo = plate(e, "Ammo_Plate", screen, {{1, 0}, {-24, 278}, {190, 44}}, see_through(theme::kPlate), 10);
  label(e, "Ammo_Caption", ammo.object(), {{0, 0.5f}, {8, 0}, {76, 40}}, text::kAmmo, 16,
        theme::kMuted, TextAlign::Left);
  Text& magazine = label(e, "Reload_UI_Text", ammo.object(), {{1, 0.5f}, {-8, 0}, {98, 40}}, -1, 28,
                         theme::kLabel, TextAlign::Right);
  magazine.bold = true;
  g.Reload_UI_Text = &magazine;
}

// A caption of the play screen, hidden until the game's code shows it.
SceneObject& caption(Engine& e, const std::string& name, SceneObject& screen, const At& at, int text_index,
                     float font_size, Color color) {
  Text& t = label(e, name, screen, at, text_index, font_size, color);
  t.bold = true;
  t.object().set_active(false);
  return t.object();
}

void build_captions(ScreenBuild& s, SceneObject& screen) {
  Engine& e = s.engine;
  GAMEPLAY_Script& g = s.gameplay;
  // Above the crosshair's free square; the day's start caption fades, the end captions stay
  // until their panel covers them.
  const At above = centre({0, 210}, {900, 96});
  g.Start_Text_OJ = &caption(e, "Start_Text", screen, above, text::kDayStart, 64, theme::kLabel);
  auto& fade = g.Start_Text_OJ->add<Fade_View>();
  fade.hold = 1.6f;
  fade.fade = 0.6f;
  g.Clear_Text_OJ = &caption(e, "Clear_Text", screen, above, text::kDayClear, 72, theme::kGold);
  g.Fail_Text_OJ = &caption(e, "Fail_Text", screen, above, text::kDayFailed, 72, theme::kBlood);

  // Below the free square, where a kill is seen without covering the next target.
  const At below = centre({0, -160}, {480, 60});
  g.Kill_Normal_Text_OJ = &caption(e, "Kill_Normal_Text", screen, below, text::kKill, 44, theme::kLabel);
  g.Kill_Weak_Point_Text_OJ =
      &caption(e, "Kill_Weak_Point_Text", screen, below, text::kWeakPointKill, 44, theme::kGold);

  // Low on the left, clear of the gun held in view and of the combat buttons; it goes by itself
  // once the player has aimed a while or made a kill.
  Image& help = plate(e, "Help_Text", screen, {{0, 0}, {24, 24}, {640, 100}}, see_through(theme::kPlate, 0.55f), 12);
  Text& words = fill_label(e, "Help_Text_Label", help.object(), text::kHelp, 22, 12);
  words.object().add<Input_Hint_View>().index = {text::kHelp, text::kHelpKeys, text::kHelpPad};
  help.object().add<Help_View>().game = &g;
  help.object().set_active(false);
  g.Help_Text_OJ = &help.object();
}

// The name of the key or pad button that works button `hint` (of text::kHintButtons), on a dark
// chip at `at` of `parent`; shown only while keys or a pad lead, so a finger sees none.
void key_chip(Engine& e, const std::string& name, SceneObject& parent, const At& at, int hint) {
  Image& chip = plate(e, name, parent, at, {0.05f, 0.05f, 0.06f, 0.85f}, 6);
  Text& key = fill_label(e, name + "_Label", chip.object(), text::kKeyHint + hint, 15, 2, theme::kGold);
  key.bold = true;
  chip.object().add<Input_Hint_View>().index = {-1, text::kKeyHint + hint, text::kPadHint + hint};
}

// Fire in the corner under the thumb, the others in an arc around it, all below the band the
// sides keep free (kSideBandBottom).
void build_buttons(ScreenBuild& s, SceneObject& screen) {
  Engine& e = s.engine;
  // Fire reports on the press and plays its click then; its release still reaches the
  // controller, which stops firing on it.
  Button_Script& fire = text_button(e, "Fire_Button", screen, {{1, 0}, {-24, 24}, {150, 150}}, s.operation,
                                    see_through(theme::kAction, 0.55f), text::kFire, 34);
  fire.Sound_Button_Type = SOUND_BUTTON_TYPE::DOWN_EVENT;
  fire.object().get<Image>()->corner_radius = 75;

  Button_Script& flash = button(e, "Grenade_Button", screen, {{1, 0}, {-24, 186}, {112, 84}}, s.operation,
                                see_through({0.3f, 0.32f, 0.36f, 1}));
  label(e, "Grenade_Button_Label", flash.object(), {{0.5f, 1}, {0, -6}, {104, 30}}, text::kFlash, 20)
      .bold = true;
  Text& count = label(e, "Grenade_UI_Text", flash.object(), {{0.5f, 0}, {0, 6}, {104, 38}}, -1, 26,
                      theme::kGold);
  count.bold = true;
  s.gameplay.Grenade_UI_Text = &count;
  s.gameplay.Grenade_Button_OJ = &flash.object();

  const Color quiet = see_through(theme::kQuiet);
  Button_Script& reload =
      text_button(e, "Reload_Button", screen, {{1, 0}, {-186, 24}, {112, 68}}, s.operation, quiet, text::kReload, 22);
  Button_Script& zoom =
      text_button(e, "Zoom_Button", screen, {{1, 0}, {-186, 104}, {112, 68}}, s.operation, quiet, text::kZoom, 22);
  Button_Script& swap =
      text_button(e, "Change_Button", screen, {{1, 0}, {-148, 186}, {112, 68}}, s.operation, quiet, text::kChange, 22);

  // The keys' chips: each on an edge or corner of its button clear of the button's words, fire's
  // under it; pause's beside the shared options button, which is built after this screen.
  const Vec2 small{44, 26};
  key_chip(e, "Fire_Key", fire.object(), {{0.5f, 0}, {0, -10}, {110, 26}}, 0);
  key_chip(e, "Reload_Key", reload.object(), {{0, 1}, {-10, 10}, small}, 1);
  key_chip(e, "Zoom_Key", zoom.object(), {{0, 1}, {-10, 10}, small}, 2);
  key_chip(e, "Change_Key", swap.object(), {{0, 1}, {-10, 10}, small}, 3);
  key_chip(e, "Grenade_Key", flash.object(), {{0, 0.5f}, {-22, 0}, small}, 4);
  key_chip(e, "Option_Key", screen, {{1, 1}, {-176, -43}, {72, 26}}, 5);
}

}  // namespace

void build_flashbang_flash(ScreenBuild& s) {
  SceneObject& o = s.engine.create("Flashbang_Particle", &s.canvas);
  o.add<UIRect>().stretch();
  auto& image = o.add<Image>();
  image.color = {1, 1, 1, 0};
  // The white-out is the image; the effect is only its clock and emits nothing, since under the
  // canvas it has no place in the world to emit from.
  auto& effect = o.add<ParticleEffect>();
  effect.duration = 1.5f;
  auto& view = o.add<Flash_View>();
  view.effect = &effect;
  view.image = &image;
  o.set_active(false);
  s.gameplay.Flashbang_Particle_OJ = &o;
  s.gameplay.Flashbang_Particle = &effect;
}

void build_play_screen(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject& screen = group(e, "GamePlay_UI", s.canvas);
  s.gameplay.GamePlay_UI_OJ = &screen;

  // First, so the status and buttons stay readable through the red.
  SceneObject& hurt = e.create("Player_Damage_Effect", &screen);
  hurt.add<UIRect>().stretch();
  hurt.add<Image>().color = {0.8f, 0.02f, 0.02f, 0.45f};
  auto& fade = hurt.add<Fade_View>();
  fade.hold = 0.05f;
  fade.fade = 0.45f;
  fade.flash = true;
  hurt.set_active(false);
  s.gameplay.Player_Damage_Effect_OJ = &hurt;

  build_crosshair(s, screen);
  build_status(s, screen);
  build_captions(s, screen);
  build_buttons(s, screen);
  screen.set_active(false);
}

}  // namespace ud::content
