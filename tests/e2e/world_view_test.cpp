// The street drawn behind the first screen, through SDL's offscreen driver: where the camera's
// maths (worked out headless in a twin of the scene) puts the road and the houses, the picture
// shows them, and above the roofs it shows the dusk sky.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "combat/gamecamera_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "support/program.h"

using namespace ud;

namespace {

const std::vector<std::string> kOffscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
// The renderer's clear colour, (0.13, 0.09, 0.12) in 8 bits.
constexpr uint32_t kSky = (33u << 16) | (23u << 8) | 31u;

class WorldView : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(std::filesystem::exists(test::program_path())) << test::program_path() << " is not built";
    dir = test::make_temp_dir("ud-e2e-world");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GameFixture::TearDown();
  }
  std::string dir;
};

TEST_F(WorldView, TheStreetIsDrawnWhereTheCameraSeesIt) {
  const std::string shot = dir + "/street.png";
  test::Program game({"--screenshot", shot, "--at", "1.5", "--data-dir", dir + "/data"}, dir, kOffscreen);
  ASSERT_TRUE(game.started());
  ASSERT_EQ(game.wait(60), 0) << game.stderr_text();
  test::Picture p = test::load_picture(shot);
  ASSERT_EQ(p.w, 1280) << "no picture at " << shot;

  GAMEPLAY_Script& g = start_game();
  engine->run_seconds(1.5f);
  ASSERT_NE(g.Camera_Script, nullptr);
  const Camera* camera = g.Camera_Script->Camera_Component;
  ASSERT_NE(camera, nullptr);

  struct Spot {
    const char* what;
    Vec3 world;
    bool sky;
  };
  const Spot spots[] = {
      {"the road ahead", {0.5f, 0, 5}, false},         {"the road further on", {-1, 0, 9}, false},
      {"the left pavement", {-4.8f, 0.2f, 6}, false}, {"the right pavement", {4.8f, 0.2f, 6}, false},
      {"a house on the left", {-7, 3, 8}, false},      {"a house on the right", {7, 3, 8}, false},
      {"high above the street", {0, 60, 30}, true},    {"above the left roofs", {-6, 40, 20}, true},
  };
  int seen = 0;
  for (const Spot& s : spots) {
    const Vec3 screen = camera->world_to_screen_point(s.world);
    ASSERT_GT(screen.z, 0) << s.what << " is behind the camera";
    const Vec2 at{screen.x, screen.y};
    if (at.x < 0 || at.y < 0 || at.x >= 1280 || at.y >= 720) continue;
    if (engine->ui().hit_test(at)) continue;  // under a button or panel
    ++seen;
    const int gap = test::channel_gap(p.at(at), kSky);
    if (s.sky)
      EXPECT_LE(gap, 3) << s.what << " at (" << at.x << ", " << at.y << ") is not the sky";
    else
      EXPECT_GT(gap, 10) << s.what << " at (" << at.x << ", " << at.y << ") looks like the sky";
  }
  EXPECT_GE(seen, 4) << "the screens cover the view";
}

}  // namespace
