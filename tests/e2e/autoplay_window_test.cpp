// The bot plays a day in a real window on a virtual X server: a picture taken in play shows the
// zombies where the camera puts them (against the same frame with them hidden) and the crosshair
// at the centre, and a picture of the result panel shows its numbers. UD_E2E_KEEP=1 keeps them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actors/zombie_script.h"
#include "bot/autoplay.h"
#include "combat/gamecamera_script.h"
#include "engine/backend/sdl/window.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "support/program.h"

using namespace ud;

namespace {

class AutoplayWindow : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    dir = test::make_temp_dir("ud-e2e-autoplay");
  }
  void TearDown() override {
    if (std::getenv("UD_E2E_KEEP"))
      std::printf("pictures kept in %s\n", dir.c_str());
    else
      std::filesystem::remove_all(dir);
    GameFixture::TearDown();
  }
  // One frame whose picture is saved as `name` in the folder.
  test::Picture shoot(Window& w, const std::string& name) {
    requests = requests + 1;
    w.frame_now();
    const std::string to = dir + "/" + name;
    std::filesystem::copy_file(shot, to, std::filesystem::copy_options::overwrite_existing);
    return test::load_picture(to);
  }
  // Chest points of the living zombies that stand inside the view and under no button or panel.
  std::vector<Vec2> zombies_in_view(const Camera& cam) {
    std::vector<Vec2> at;
    for (auto& [id, ref] : game->Zombie_Script) {
      ZOMBIE_Script* z = ref.get();
      if (!z || z->NOW_HP <= 0 || !z->LookAt_OJ) continue;
      Vec3 s = cam.world_to_screen_point(z->LookAt_OJ->position());
      if (s.z < 2 || s.x < 20 || s.y < 20 || s.x > 1260 || s.y > 700) continue;
      if (engine->ui().hit_test({s.x, s.y})) continue;
      // Not behind a car or a crate: the first thing the ray through it meets is this zombie.
      const Ray ray = cam.screen_point_to_ray({s.x, s.y, 0});
      std::optional<RayHit> hit = engine->physics().ray_cast(ray.origin, ray.direction);
      SceneObject* o = hit ? hit->object.get() : nullptr;
      while (o && o->parent()) o = o->parent();
      if (o != &z->object()) continue;
      at.push_back({s.x, s.y});
    }
    return at;
  }

  std::string dir, shot;
  volatile std::sig_atomic_t requests = 0;
};

TEST_F(AutoplayWindow, ADayInPlayShowsTheZombiesAndTheCrosshairThenTheResultPanel) {
  test::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  start_game();
  Autoplay bot(*engine, {1, true});
  bool bot_plays = true;
  shot = dir + "/last.png";
  WindowOptions options;
  options.sound = false;
  options.screenshot_path = shot;
  options.screenshot_signal = &requests;
  options.before_frame = [&] {
    if (bot_plays) bot.before_frame();
    // The picture of the result panel is the point here, not the bot's luck.
    if (game->GamePlay_State == GAME_STATE::GAME_PLAY) game->Player_HP = std::max(game->Player_HP, 50.0f);
  };
  auto window = Window::open(*engine, options);
  ASSERT_TRUE(window) << window.reason();
  Window& w = **window;
  Camera& cam = *game->Camera_Script->Camera_Component;

  // In play with at least three zombies in view.
  std::vector<Vec2> seen;
  for (int i = 0; i < 20000 && seen.size() < 3; ++i) {
    w.frame_now();
    if (game->GamePlay_State == GAME_STATE::GAME_PLAY) seen = zombies_in_view(cam);
  }
  ASSERT_GE(seen.size(), 3u) << "three zombies never stood in view";
  // The same view twice, with and without the zombies: time stands, the camera holds still.
  bot_plays = false;
  engine->set_time_scale(0);
  game->Camera_Script->set_enabled(false);
  w.frame_now();
  seen = zombies_in_view(cam);
  test::Picture play = shoot(w, "play.png");
  ASSERT_EQ(play.w, 1280);
  // Their drawing off, nothing else: the zombies stay in the crowd and go on afterwards.
  std::vector<MeshRenderer*> hidden;
  for (auto& [id, ref] : game->Zombie_Script)
    if (ZOMBIE_Script* z = ref.get())
      for (MeshRenderer* m : z->object().get_in_children<MeshRenderer>())
        if (m->enabled()) {
          m->set_enabled(false);
          hidden.push_back(m);
        }
  // The hidden ones leave the static batch on the next frame drawn.
  w.frame_now();
  test::Picture empty = shoot(w, "play_without_zombies.png");
  // Far zombies are a few pixels wide: a zombie counts when its chest's neighbourhood changed.
  int differing = 0;
  for (Vec2 at : seen) {
    bool changed = false;
    for (int dx = -3; dx <= 3 && !changed; ++dx)
      for (int dy = -3; dy <= 3 && !changed; ++dy) {
        const Vec2 p{at.x + static_cast<float>(dx), at.y + static_cast<float>(dy)};
        changed = test::channel_gap(play.at(p), empty.at(p)) > 12;
      }
    differing += changed ? 1 : 0;
    if (!changed) ADD_FAILURE() << "no zombie drawn at (" << at.x << ", " << at.y << ")";
  }
  // The crosshair at the centre, red on a zombie or white: its dot and arms, of which a damage
  // number rising over it may cover one or two.
  const Vec2 centre = game->Aim_Spot->get<UIRect>()->screen_rect().center();
  EXPECT_NEAR(centre.x, 640, 2);
  EXPECT_NEAR(centre.y, 360, 2);
  int tinted = 0;
  for (SceneObject* part : {game->Aim_Spot, game->Aim_UP, game->Aim_DOWN, game->Aim_LEFT, game->Aim_RIGHT}) {
    const uint32_t c = play.at(part->get<UIRect>()->screen_rect().center());
    tinted += test::channel_gap(c, 0xff0000u) < 60 || test::channel_gap(c, 0xffffffu) < 60 ? 1 : 0;
  }
  EXPECT_GE(tinted, 3) << "the crosshair is not at the centre";

  for (MeshRenderer* m : hidden) m->set_enabled(true);
  game->Camera_Script->set_enabled(true);
  engine->set_time_scale(1);
  bot_plays = true;
  // On to the end of the day and its panel.
  const double until = engine->time() + 180;
  while (!bot.done() && engine->time() < until) w.frame_now();
  ASSERT_TRUE(bot.done());
  ASSERT_EQ(bot.reports()[0].result, "clear");
  ASSERT_TRUE(game->Result_UI_OJ && game->Result_UI_OJ->live());
  test::Picture result = shoot(w, "result.png");
  const Rect score = game->Result_Score_Count_Text->object().get<UIRect>()->screen_rect();
  EXPECT_GT(result.share_differing(score.x, score.y, score.w, score.h, result.at({score.x + 1, score.y + 1})), 0.03)
      << "no digits where the score stands";
}

}  // namespace
