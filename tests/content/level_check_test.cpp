// The level's contract with the game: the shipped street holds every point the game looks up,
// and a street that lacks one, holds one twice, puts one out of bounds or has no ground is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/level_check.h"
#include "platform/model.h"

namespace ud {
namespace {

// Runs one table of edits against freshly loaded copies of the level and compares the verdict of
// content::check_level with the text each row expects. Each row's function receives the engine and
// the instantiated street and alters the street before the check. A row without a reason must
// pass, and the others must fail with a message containing theirs. Edits that concern the whole
// street walk it with the recursive helper, which visits an object before its children.
void each_object(SceneObject& o, const std::function<void(SceneObject&)>& f) {
  f(o);
  for (SceneObject* c : o.children()) each_object(*c, f);
}

TEST(LevelCheck, TheShippedLevelPassesAndEachFaultIsNamed) {
  struct Case {
    const char* name;
    std::function<void(Engine&, SceneObject&)> change;
    const char* reason;  // nullptr: passes
  };
  const Case cases[] = {
      {"shipped", [](Engine&, SceneObject&) {}, nullptr},
      {"no player point", [](Engine&, SceneObject& s) { s.find_descendant("Player_Point")->set_name("Gone"); },
       "models/level.glb: the node \"Player_Point\" is missing"},
      {"no goal", [](Engine&, SceneObject& s) { s.find_descendant("Death_Point_OJ")->set_name("Gone"); },
       "\"Death_Point_OJ\" is missing"},
      {"no respawn point", [](Engine&, SceneObject& s) { s.find_descendant("Respawn_Point_1")->set_name("Gone"); },
       "\"Respawn_Point_1\" is missing"},
      {"a respawn point twice",
       [](Engine&, SceneObject& s) { s.find_descendant("Respawn_Point_3")->set_name("Respawn_Point_2"); },
       "\"Respawn_Point_2\" stands 2 times"},
      {"a look-at point twice",
       [](Engine& e, SceneObject& s) { e.create("Zombie_LookAt_OJ", s.find_descendant("Points")); },
       "\"Zombie_LookAt_OJ\" stands 2 times"},
      {"a respawn point far off",
       [](Engine&, SceneObject& s) { s.find_descendant("Respawn_Point_6")->set_position({0, 0, 1e30f}); },
       "\"Respawn_Point_6\" lies outside the level's 500 units"},
      {"no ground",
       [](Engine&, SceneObject& s) {
         // The expected reason speaks of no node at all, so the flag is cleared on each renderer
         // of each object, the street's root included.
         each_object(s, [](SceneObject& o) {
           for (MeshRenderer* r : o.get_all<MeshRenderer>()) r->static_collider = false;
         });
       },
       "no node holds static collision geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine and a new load for each row keep one row's renamed or moved points out of the
    // next.
    Engine engine;
    auto level = load_model(engine, content::kLevelModel, {.max_coordinate = content::kLevelBound});
    ASSERT_TRUE(level.ok()) << level.reason();
    SceneObject& street = instantiate_model(engine, **level);
    c.change(engine, street);
    Status s = content::check_level(street);
    if (!c.reason) {
      EXPECT_TRUE(s.ok()) << s.reason();
      continue;
    }
    ASSERT_FALSE(s.ok());
    // A substring is enough, so a row may leave out the file name that the first fault spells in
    // full.
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
  }
}

}  // namespace
}  // namespace ud
