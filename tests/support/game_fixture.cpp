// The game-scene fixture.
#include "support/game_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "combat/gamecamera_script.h"
#include "content/content.h"
#include "core/link_script.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace ud::test {

// Loads the game scene and plays it as a finger would, tapping laid-out buttons and stepping
// frames until the controller reaches a wanted state. start_game() or a helper that calls it comes
// first, because it sets the controller pointer that the state checks and later helpers read.
// Other helpers write the day, the spawner's lists or the current weapon straight into the game's
// objects, to reach a situation without playing up to it.
GAMEPLAY_Script& GameFixture::start_game() {
  if (!engine) make_engine();
  content::register_all(*engine);
  EXPECT_TRUE(engine->load_scene(content::kGameScene));
  game = GAMEPLAY_Script::Find(*engine);
  if (!game) {
    ADD_FAILURE() << "no controller on Operation_Script";
    // A reference must be returned and there is no controller to refer to, so the whole test
    // process ends here.
    std::abort();
  }
  return *game;
}

GAMEPLAY_Script& GameFixture::restart_game() {
  make_engine();
  return start_game();
}

void GameFixture::tap_button(const std::string& name) {
  SceneObject* b = engine->find(name);
  ASSERT_NE(b, nullptr) << "no button " << name;
  tap_object(*b);
}

void GameFixture::tap_object(const SceneObject& b) {
  ASSERT_TRUE(b.live()) << b.name() << " is not shown";
  UIRect* hit = engine->ui().hit_test(screen_center(b));
  ASSERT_NE(hit, nullptr) << b.name() << ": nothing takes the finger at its centre";
  bool reaches = false;
  // The finger may land on a child of the button, such as its label, so the walk goes up the
  // parents to see whether the button is among them.
  for (SceneObject* o = &hit->object(); o; o = o->parent()) reaches |= o == &b;
  ASSERT_TRUE(reaches) << b.name() << " is covered by " << hit->object().name();
  tap(*engine, b);
}

void GameFixture::frames(int n) { engine->run_frames(n); }

void GameFixture::enter_day() {
  ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  tap_button("Gun_List_0");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PLAY));
}

void GameFixture::start_day(int day) {
  start_game();
  Link_Script& link = Link_Script::of(*engine);
  // The highest day is only ever raised: with 5 reached, asking for day 3 leaves 5, and asking for
  // day 8 makes it 8.
  link.User_MAX_Day = std::max(link.User_MAX_Day, day);
  link.User_Play_Day = day;
  // A fatal assertion returns only from the function it stands in, so the caller has to check for
  // one to stop as well.
  ASSERT_NO_FATAL_FAILURE(enter_day());
}

bool GameFixture::run_until(GAME_STATE s, int limit) {
  // Takes no step when the state already holds. The default limit of 600 frames is ten seconds of
  // game time.
  for (int i = 0; i < limit && state() != s; ++i) engine->step(1.0f / 60);
  return state() == s;
}

void GameFixture::enter_quiet_day() {
  start_game();
  Link_Script::of(*engine).User_Play_Day = 1;
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // Written once the day is in play, so that nothing done on the way in can overwrite it.
  game->Zombie_Make_MAX = game->Zombie_Make_Count = 100;
}

ZOMBIE_Script& GameFixture::make_zombie(int kind, float distance, float side) {
  SceneObject& spawn = engine->create("Test_Respawn");
  spawn.set_position(game->Death_Point_OJ->position() + Vec3{side, 0, distance});
  spawn.set_euler({0, 180, 0});
  // One respawn point and one kind leave the spawner nothing else to choose. Both lists stay
  // replaced after the call, so later spawns of the game draw on them too.
  game->Respawn_Pos_OJ = {&spawn};
  Link_Script::of(*engine).Day_01_10 = {kind};
  // The id is read before the call because the new zombie is looked up under the counter's value
  // from before it was made.
  const int id = game->Make_Zombie_ID_Count;
  game->Make_Zombie();
  ZOMBIE_Script* z = game->Zombie_Script.count(id) ? game->Zombie_Script.at(id).get() : nullptr;
  if (!z) {
    ADD_FAILURE() << "no zombie of kind " << kind << " was made";
    std::abort();
  }
  return *z;
}

WEAPON_Script& GameFixture::use_weapon(const std::string& kind) {
  for (auto& [index, w] : game->Weapon_Script)
    if (w->Weapon_Type == kind) {
      game->Now_Weapon_Index = index;
      game->Player_Weapon_Init();
      return *w;
    }
  ADD_FAILURE() << "no weapon model of kind " << kind;
  std::abort();
}

void GameFixture::hold_view_on_sky() {
  ASSERT_NE(game->Camera_Script, nullptr);
  // The camera script is switched off before the turn, or its next update could turn the view
  // back.
  game->Camera_Script->set_enabled(false);
  SceneObject* eye = game->Camera_Script->Camera_Transform;
  eye->set_euler({-80, 0, 0});
  ASSERT_FALSE(engine->physics().ray_cast(eye->position(), eye->forward())) << "the sky is not empty";
}

bool GameFixture::live(const std::string& name) const {
  SceneObject* o = engine->find(name);
  return o && o->live();
}

}  // namespace ud::test
