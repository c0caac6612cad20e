// Day 1 headless with nobody shooting: the ten zombies come at the day's pace from the respawn
// points, walk round the street's obstacles and each other, attack at reach in step with their
// attack states, and end the day in a game over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actors/zombie_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// The world box of a static-collider mesh of the level.
struct Solid {
  std::string name;
  Vec3 low, high;
};

std::vector<Solid> level_solids(Engine& engine) {
  std::vector<Solid> out;
  for (SceneObject* root : engine.roots())
    for (MeshRenderer* r : root->get_in_children<MeshRenderer>()) {
      if (!r->static_collider || !r->mesh) continue;
      Solid s{r->object().name(), {1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
      for (const MeshPart& part : r->mesh->parts)
        for (Vec3 p : part.positions) {
          const Vec3 w = r->object().transform_point(p);
          s.low = {std::min(s.low.x, w.x), std::min(s.low.y, w.y), std::min(s.low.z, w.z)};
          s.high = {std::max(s.high.x, w.x), std::max(s.high.y, w.y), std::max(s.high.z, w.z)};
        }
      out.push_back(s);
    }
  return out;
}

// A zombie stands inside a solid when its centre line, from a little above its feet to head
// height, passes through the solid's box: the ground and kerbs under it do not count, a car, a
// crate, a barrel, a fence, a lamp post or a wall does.
bool stands_inside(Vec3 feet, const Solid& s) {
  return feet.x > s.low.x && feet.x < s.high.x && feet.z > s.low.z && feet.z < s.high.z &&
         feet.y + 0.2f < s.high.y && feet.y + 1.6f > s.low.y;
}

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class ZombieDay : public test::GameFixture {};

TEST_F(ZombieDay, TenZombiesWalkTheStreetAttackAtReachAndEndTheDay) {
  start_game();
  Link_Script::of(*engine).User_Play_Day = 1;
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // Nobody shoots: the crosshair looks at the sky all day.
  ASSERT_NO_FATAL_FAILURE(hold_view_on_sky());
  ASSERT_TRUE(navigation(*engine).built());
  ASSERT_EQ(game->Respawn_Pos_OJ.size(), 6u);
  const Vec3 goal = game->Death_Point_OJ->position();
  const std::vector<Solid> solids = level_solids(*engine);
  ASSERT_GT(solids.size(), 20u);

  struct Seen {
    double made_at;
    ATK_STATE atk = ATK_STATE::IDLE;
    bool reached = false;
  };
  std::map<int, Seen> seen;
  const double play_start = engine->time();
  int blows = 0, frames = 0;
  float worst_pair = 1e9f;  // smallest centre distance over the two radii together
  const int limit = 60 * 240;
  for (; frames < limit && state() == GAME_STATE::GAME_PLAY; ++frames) {
    const float hp_before = game->Player_HP;
    std::map<int, ATK_STATE> atk_before;
    for (auto& [id, s] : seen) atk_before[id] = s.atk;
    engine->step(1.0f / 60);

    std::vector<ZOMBIE_Script*> standing;
    float struck = 0;
    for (auto& [id, ref] : game->Zombie_Script) {
      ZOMBIE_Script* z = ref.get();
      ASSERT_NE(z, nullptr);
      SCOPED_TRACE("zombie " + std::to_string(id));
      auto [it, made] = seen.try_emplace(id, Seen{engine->time()});
      if (made) {
        // Made this frame: it stands exactly on a respawn point.
        float nearest = 1e9f;
        for (auto& p : game->Respawn_Pos_OJ) nearest = std::min(nearest, (p->position() - z->object().position()).length());
        EXPECT_LT(nearest, 1e-4f);
      }
      Seen& s = it->second;
      const Vec3 feet = z->object().position();
      for (const Solid& solid : solids)
        ASSERT_FALSE(stands_inside(feet, solid))
            << "inside " << solid.name << " at (" << feet.x << ", " << feet.y << ", " << feet.z << ") frame " << frames;
      if (z->Zombie_Move_State == ZOMBIE_MOVE_STATE::STOP) {
        if (!s.reached) {
          // It stops at reach: its remaining walk below stopping distance x reach factor.
          EXPECT_LT(z->Navi_Mesh->remaining_distance(), z->Navi_Mesh->stopping_distance * z->Atk_Distance);
          EXPECT_LT(flat_distance(feet, goal), 2.0f);
        }
        s.reached = true;
      }
      // A blow is the frame where a triggered attack is spent: it lands as the attack state's
      // clip passes its strike time (0.7 s for attacks 1 and 2, 1.0 s for attack 3).
      if (atk_before.count(id) && atk_before[id] == ATK_STATE::ATK_TRIGGER && z->Zombie_Atk_State == ATK_STATE::IDLE) {
        ++blows;
        struck += z->Power;
        const float landing = z->Zombie_Attack_Index == z->Zombie_Attack[2] ? 1.0f : 0.7f;
        EXPECT_EQ(z->Char_Animator->current_state(), z->Zombie_Attack_Index);
        EXPECT_GE(z->Char_Animator->state_time(), landing - 1e-4f);
        EXPECT_LE(z->Char_Animator->state_time(), landing + 2.5f / 60);
      }
      s.atk = z->Zombie_Atk_State;
      standing.push_back(z);
    }
    if (struck > 0) EXPECT_NEAR(hp_before - game->Player_HP, std::min(struck, hp_before), 1e-3f);
    else EXPECT_EQ(game->Player_HP, hp_before) << "health lost without a blow, frame " << frames;
    for (size_t i = 0; i < standing.size(); ++i)
      for (size_t j = i + 1; j < standing.size(); ++j) {
        const float d = flat_distance(standing[i]->object().position(), standing[j]->object().position());
        const float r = standing[i]->Navi_Mesh->radius + standing[j]->Navi_Mesh->radius;
        worst_pair = std::min(worst_pair, d / r);
        // The crowd keeps bodies apart softly; a quarter of their width pressed together is
        // already one inside the other.
        ASSERT_GE(d, 0.75f * r) << "zombies " << standing[i]->ID_Count << " and " << standing[j]->ID_Count
                        << " stand inside each other, frame " << frames;
      }
    ASSERT_LE(game->Zombie_Script.size(), 10u);
  }
  EXPECT_EQ(state(), GAME_STATE::GAME_OVER_INIT) << "still playing after " << frames / 60 << " s";
  EXPECT_FLOAT_EQ(game->Player_HP, 0);
  EXPECT_EQ(game->Zombie_Make_Count, 10);
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_NEAR(seen.begin()->second.made_at - play_start, 1.0 / 60, 1e-6) << "the first comes on the first play frame";
  for (auto it = std::next(seen.begin()); it != seen.end(); ++it) {
    const double gap = it->second.made_at - std::prev(it)->second.made_at;
    EXPECT_GE(gap, 2.0 - 1.5 / 60) << "zombie " << it->first;
    EXPECT_LE(gap, 3.0 + 1.5 / 60) << "zombie " << it->first;
  }
  int reached = 0;
  for (auto& [id, s] : seen) reached += s.reached ? 1 : 0;
  EXPECT_GE(reached, 3);
  EXPECT_GE(blows, 100 / 14);
  RecordProperty("closest_pair_over_radius", std::to_string(worst_pair));
  RecordProperty("zombies_reached", std::to_string(reached));
  // Then the day ends as lost: the zombies are put away with the game-over panel.
  ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER, 600));
  engine->run_seconds(3.2f);
  EXPECT_TRUE(game->GameOver_UI_OJ->live());
  EXPECT_TRUE(game->Zombie_Script.empty());
}

}  // namespace
