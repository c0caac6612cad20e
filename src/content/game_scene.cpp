// The game scene: the objects that the game's code looks up by name, the UI root with every
// screen, panel and popup wired into the game-scene controller, and the first-person view.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "actors/alldata.h"
#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "content/content.h"
#include "content/level_check.h"
#include "content/scene_parts.h"
#include "content/templates.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/ui.h"

namespace ud::content {
namespace {

// What a step hands on to the later ones: a scene loaded over several frames cannot be searched
// by name until it is activated.
struct Built {
  SceneObject* canvas = nullptr;
  SceneObject* operation = nullptr;
  GAMECAMERA_Script* camera = nullptr;
  std::vector<SceneObject*> weapons;
  // The level's named points for the zombies.
  std::vector<Ref<SceneObject>> respawns;
  SceneObject* death_point = nullptr;
  SceneObject* zombie_look_at = nullptr;
  Link_Script* link = nullptr;
};

// Builds the navigation mesh from the level's static geometry once the scene is live, and drops
// it when the scene goes. It sits on an object made after the level, so that when the scene
// activates the whole level is live before its on_enable runs. Nothing walks before the first
// zombie comes, so the build runs beside the start-up instead of in front of it.
class LevelNavigation : public Component {
 public:
  NavBuildSettings settings;

 protected:
  void on_enable() override {
    if (Status built = navigation(engine()).build_in_background(settings); !built)
      log_error("the level's navigation mesh could not be built: " + built.reason());
  }
  void on_disable() override { navigation(engine()).clear(); }
};

// The keys and pad buttons press the buttons a finger would; with no focus, Confirm presses the
// one way on from a panel that has a single one.
void bind_controls(UI& ui) {
  ui.bind(Control::Fire, {"Fire_Button"});
  ui.bind(Control::Reload, {"Reload_Button"});
  ui.bind(Control::Zoom, {"Zoom_Button"});
  ui.bind(Control::SwapWeapon, {"Change_Button"});
  ui.bind(Control::Flashbang, {"Grenade_Button"});
  ui.bind(Control::Confirm, {"OK_Button", "NotAd_Exit_Button", "GetGold_Exit_Button", "Result_Tap_Button",
                             "GameOver_Tap_Button", "Tap_To_Start_Button"});
}

void build_core(Engine& e, Built& b) {
  // The texts come first: every other language falls back on English, so without it the game
  // has nothing to show and ends here, saying which file is at fault.
  if (Status texts = ALLDATA::of(e).Make_Text_Data_Init(); !texts)
    stop_on_refused_asset("Undead Days cannot start: " + texts.reason());
  SceneObject& first = e.create("First_Setting_Script");
  // Configured now, before the context's start-up runs at the end of this step.
  b.link = &first.add<Link_Script>();
  if (Status settings = load_game_settings(e, *b.link); !settings)
    stop_on_refused_asset("Undead Days cannot start: " + settings.reason());
  b.operation = &e.create("Operation_Script");
  e.create("EventSystem").add<EventSystem>();
  bind_controls(e.ui());
  SceneObject& canvas = e.create("Canvas");
  canvas.add<Canvas>();
  canvas.add<UIRect>().stretch();
  b.canvas = &canvas;
}

// Each street lamp's head casts a warm pool of light on the road below it.
void light_street_lamps(Engine& e, SceneObject& street) {
  SceneObject* lamps = street.find_descendant("Street_Lamps");
  if (!lamps) return;
  for (SceneObject* lamp : lamps->children()) {
    SceneObject& glow = e.create(lamp->name() + "_Light", lamp);
    // Just under the lamp head, at the end of its arm.
    glow.set_local_position({1.2f, 4.5f, 0});
    auto& light = glow.add<PointLight>();
    light.color = {1, 0.72f, 0.42f, 1};
    light.intensity = 2.2f;
    light.range = 12;
  }
}

// The first-person view: a holder that the drag turns, and beside it (not under it, or the
// view would jump with the finger instead of following it) the camera with the carried weapon
// models in front of it.
void build_view(Engine& e, Built& b) {
  // The street: its named points (respawn points, the player's spot...) are found by name. Without
  // all of them no day could end, so a level that lacks one is not played.
  auto level = load_model(e, kLevelModel, {.max_coordinate = kLevelBound});
  if (!level) stop_on_refused_asset("Undead Days cannot start: the level: " + level.reason());
  SceneObject& street = instantiate_model(e, **level);
  if (Status fit = check_level(street); !fit) stop_on_refused_asset("Undead Days cannot start: " + fit.reason());
  const Vec3 player_spot = street.find_descendant("Player_Point")->position();
  for (int i = 1; SceneObject* p = street.find_descendant("Respawn_Point_" + std::to_string(i)); ++i)
    b.respawns.emplace_back(p);
  b.death_point = street.find_descendant("Death_Point_OJ");
  b.zombie_look_at = street.find_descendant("Zombie_LookAt_OJ");
  light_street_lamps(e, street);
  // A fuel can beside the second barrel, where a launched shell can set the barrels off.
  if (SceneObject* barrel = street.find_descendant("Barrel_2"))
    place_splash_item(e, barrel->position() + Vec3{0.62f, 0.25f, 0.5f});
  auto& nav = e.create("Level_Navigation").add<LevelNavigation>();
  // Clear of walls and cars by the widest zombie's body, not only its centre.
  nav.settings.agent_radius = widest_zombie_radius(e);
  nav.settings.max_agent_radius = std::max(nav.settings.max_agent_radius, nav.settings.agent_radius);
  // Every kind a day can bring, read now: one that cannot walk must not leave a day unplayable.
  const Link_Script& link = *b.link;
  if (Status zombies = load_reachable_zombies(
          e, {&link.Day_01_10, &link.Day_11_20, &link.Day_21_30, &link.Day_31_40, &link.Day_41_50, &link.Day_51_60,
              &link.Day_61_70, &link.Day_71_80, &link.Day_81_90, &link.Day_91_100});
      !zombies)
    stop_on_refused_asset("Undead Days cannot start: " + zombies.reason());
  SceneObject& rig = e.create("Game_Camera");
  // Eye height above the player's spot.
  rig.set_local_position(player_spot + Vec3{0, 1.6f, 0});
  SceneObject& rotation = e.create("Camera_Rotation", &rig);
  SceneObject& camera = e.create("Main_Camera", &rig);
  SceneObject& holder = e.create("Weapon_Holder", &camera);
  auto& script = rig.add<GAMECAMERA_Script>();
  script.Camera_Rotation_OJ = &rotation;
  script.Camera_Transform = &camera;
  script.Camera_Component = &camera.add<Camera>();
  b.camera = &script;
  auto weapons = build_weapon_models(e, holder);
  if (!weapons) stop_on_refused_asset("Undead Days cannot start: " + weapons.reason());
  b.weapons = std::move(*weapons);
  for (SceneObject* w : b.weapons)
    if (auto* ws = w->get<WEAPON_Script>()) ws->Camera_Script = &script;
}

// Every screen in one step, so the controller's hooks run with all of its fields wired. Sibling
// order is drawing order: the screens first, the popups over them.
void build_screens(Engine& e, Built& b) {
  auto& gameplay = b.operation->add<GAMEPLAY_Script>();
  gameplay.Camera_Script = b.camera;
  gameplay.Weapon_OJ = b.weapons;
  gameplay.Respawn_Pos_OJ = b.respawns;
  gameplay.Death_Point_OJ = b.death_point;
  gameplay.Zombie_LookAt_OJ = b.zombie_look_at;
  ScreenBuild s{e, *b.canvas, *b.operation, gameplay};
  build_flashbang_flash(s);
  build_play_screen(s);
  build_option_button(s);
  build_main_menu(s);
  build_options_screen(s);
  build_day_end_panels(s);
  build_gunbuy_popup(s);
  build_popups(s);
}

}  // namespace

void register_all(Engine& engine) {
  auto built = std::make_shared<Built>();
  engine.register_scene(kGameScene, {
                                        [built](Engine& e) {
                                          *built = Built{};
                                          build_core(e, *built);
                                        },
                                        [built](Engine& e) { build_view(e, *built); },
                                        [built](Engine& e) { build_screens(e, *built); },
                                    });
  register_common_templates(engine);
  register_zombie_templates(engine);
  register_hit_templates(engine);
  register_combat_item_templates(engine);
}

}  // namespace ud::content
