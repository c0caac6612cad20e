// The whole game scene for tests: the app fixture plus the scene "Game" loaded, the controller
// at hand, and fingers on buttons by name.
#pragma once

#include <string>

#include "actors/weapon_script.h"
#include "actors/zombie_script.h"
#include "flow/gameplay_script.h"
#include "support/app_fixture.h"

namespace ud::test {

class GameFixture : public AppFixture {
 protected:
  /// Makes the engine (if none), registers all content and loads the game scene.
  GAMEPLAY_Script& start_game();
  /// A new process on the same saved data, in the game scene again.
  GAMEPLAY_Script& restart_game();
  /// Taps the live button of that name through its laid-out rectangle; fails the test when
  /// there is none.
  void tap_button(const std::string& name);
  /// The same for a given object, which must be live and take the finger at its centre.
  void tap_object(const SceneObject& object);
  /// Runs frames at 1/60 s of real time.
  void frames(int n = 1);
  /// From the main menu into a day with the first gun of the list, by taps.
  void enter_day();
  /// Starts the game and enters play day `day` (reached, if it was not yet) with the first gun.
  void start_day(int day);
  /// Steps until the controller is in `state`, at most `limit` frames; false if it never is.
  bool run_until(GAME_STATE state, int limit = 600);
  GAME_STATE state() const { return game->GamePlay_State; }
  /// Starts the game and enters day 1 with the spawner held back: its budget counts as made and
  /// far from killed, so no zombie comes unless a test makes one and no kill ends the day.
  void enter_quiet_day();
  /// A zombie of `kind` made by the spawner's own path at a respawn point of the test's,
  /// `distance` units up the road from the point zombies walk to and `side` units across,
  /// facing the player.
  ZOMBIE_Script& make_zombie(int kind, float distance, float side = 0);
  /// Makes the first weapon model of that kind current, as the change button would.
  WEAPON_Script& use_weapon(const std::string& kind);
  /// Turns the view to the empty sky and keeps it there (the camera stops following its holder),
  /// so the crosshair meets nothing and the gun never fires by itself.
  void hold_view_on_sky();
  /// True when the object of that name exists and is live.
  bool live(const std::string& name) const;

  GAMEPLAY_Script* game = nullptr;
};

}  // namespace ud::test
