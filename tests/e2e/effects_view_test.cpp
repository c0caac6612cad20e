// A line and a burst of sparks in a real window on a virtual X server: the saved picture shows
// the line where the camera puts it, hidden where it passes behind a wall, the sparks glowing
// round their centre and a puff of smoke covering the ground. UD_E2E_KEEP=1 keeps the picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/backend/sdl/window.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "support/app_fixture.h"
#include "support/program.h"

extern char** environ;

using namespace ud;

namespace {

// A flat rectangle through `centre` spanning `a` and `b` (half-sides), lit by itself.
void panel(Engine& engine, const char* name, Vec3 centre, Vec3 a, Vec3 b, Color color, Vec3 glow) {
  auto mesh = std::make_shared<Mesh>();
  MeshPart part;
  part.material.base_color = color;
  part.material.emissive = glow;
  part.material.double_sided = true;
  const Vec3 n = Vec3::cross(a, b).normalized();
  for (Vec3 c : {centre - a - b, centre + a - b, centre + a + b, centre - a + b}) {
    part.positions.push_back(c);
    part.normals.push_back(n);
  }
  part.indices = {0, 1, 2, 0, 2, 3};
  mesh->parts.push_back(std::move(part));
  engine.create(name).add<MeshRenderer>().mesh = std::move(mesh);
}

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 255; }

class EffectsView : public testing::Test {
 protected:
  void SetUp() override { dir = test::make_temp_dir("ud-e2e-effects"); }
  void TearDown() override {
    if (std::getenv("UD_E2E_KEEP"))
      std::printf("screenshot kept in %s\n", dir.c_str());
    else
      std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(EffectsView, ALineAndABurstAreDrawnOverTheWorldAndBehindWhatHidesThem) {
  test::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  Engine engine;
  Camera& camera = engine.create("Camera").add<Camera>();
  camera.object().set_position({0, 1.6f, 0});
  panel(engine, "Ground", {0, 0, 20}, {10, 0, 0}, {0, 0, 20}, {0.2f, 0.2f, 0.22f, 1}, {0.03f, 0.03f, 0.035f});
  // A blue wall across the right half of the view: far things behind it are hidden.
  panel(engine, "Wall", {4, 2, 12}, {3, 0, 0}, {0, 2, 0}, {0.1f, 0.2f, 0.6f, 1}, {0.05f, 0.1f, 0.35f});

  // A red trace from near the left up to far behind the wall.
  auto& line = engine.create("Trace").add<LineRenderer>();
  const Vec3 near_end{-2, 1.2f, 4}, far_end{5, 2, 24};
  ASSERT_TRUE(line.set_positions(near_end, far_end));
  ASSERT_TRUE(line.set_width(0.08f));
  ASSERT_TRUE(line.set_color({1, 0.15f, 0.05f, 1}));

  ParticleSettings sparks;
  sparks.burst = 300;
  sparks.cone_angle = 180;
  sparks.speed = 1.6f;
  sparks.speed_spread = 0.7f;
  sparks.lifetime = 5;
  sparks.start_size = sparks.end_size = 0.07f;
  sparks.start_color = sparks.end_color = {1, 0.7f, 0.2f, 1};
  auto& burst = engine.create("Sparks").add<ParticleEffect>();
  burst.object().set_position({-1.5f, 1.5f, 6});
  ASSERT_TRUE(burst.set_settings(sparks));

  ParticleSettings smoke;
  smoke.burst = 40;
  smoke.cone_angle = 35;
  smoke.speed = 1.5f;
  smoke.speed_spread = 0.8f;
  smoke.lifetime = 3;
  smoke.start_size = 0.4f;
  smoke.end_size = 1.6f;
  smoke.start_color = {0.85f, 0.85f, 0.85f, 0.7f};
  smoke.end_color = {0.6f, 0.6f, 0.6f, 0};
  smoke.blend = EffectBlend::Alpha;
  auto& puff = engine.create("Smoke").add<ParticleEffect>();
  puff.object().set_position({1.2f, 0.5f, 5});
  puff.object().set_euler({-90, 0, 0});  // rising
  ASSERT_TRUE(puff.set_settings(smoke));
  burst.play();
  puff.play();

  WindowOptions options;
  options.screenshot_path = dir + "/effects.png";
  options.screenshot_frame = 12;
  options.sound = false;
  auto window = Window::open(engine, options);
  ASSERT_TRUE(window) << window.reason();
  ASSERT_TRUE((*window)->run()) << "the screenshot was not written";
  window->reset();
  test::Picture p = test::load_picture(options.screenshot_path);
  ASSERT_EQ(p.w, 1280) << "no picture at " << options.screenshot_path;

  // Where the camera puts things, as its own maths says.
  auto seen = [&](Vec3 world) {
    const Vec3 s = camera.world_to_screen_point(world);
    return Vec2{s.x, s.y};
  };
  auto red = [&](uint32_t c) { return channel(c, 16) > 150 && channel(c, 16) > channel(c, 8) + 60 && channel(c, 16) > channel(c, 0) + 60; };
  auto at = [&](Vec3 world) { return p.at(seen(world)); };

  // The line in front of everything is red along its near part; behind the wall it is not.
  for (float t : {0.05f, 0.15f, 0.25f})
    EXPECT_TRUE(red(at(near_end + (far_end - near_end) * t))) << "along the line at " << t;
  const Vec3 hidden = near_end + (far_end - near_end) * 0.85f;
  ASSERT_GT(hidden.z, 12) << "the test's line does not pass behind the wall";
  const uint32_t behind = at(hidden);
  EXPECT_FALSE(red(behind)) << "the line shows through the wall";
  EXPECT_GT(channel(behind, 0), channel(behind, 16)) << "not the blue wall";

  // The sparks glow round their centre, brighter than the ground around them.
  const Vec2 centre = seen(burst.object().position());
  EXPECT_GT(p.share_differing(centre.x - 40, centre.y - 40, 80, 80, p.at({centre.x, centre.y - 150}), 40), 0.05)
      << "no sparks round their centre";
  const uint32_t ground = p.at({centre.x, centre.y - 150});
  EXPECT_LT(channel(ground, 16), 140) << "sparks, or light, where only ground should be";

  // The smoke covers the ground in light grey.
  const uint32_t puffed = at(puff.object().position() + Vec3{0, 0.15f, 0});
  EXPECT_GT(channel(puffed, 8), 120) << "no smoke";
  EXPECT_GT(channel(puffed, 8), channel(ground, 8) + 40);
}

}  // namespace
