// Pictures of models drawn off the screen: what they show of the model (lit, textured, every
// gun its own shape), how the camera frames the whole model or one node, what is left out, and
// the shots refused with a reason. Needs GL through SDL's offscreen driver (Mesa's EGL).
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/gun_pictures.h"
#include "flow/gameplay_script.h"
#include "platform/model.h"
#include "platform/picture.h"

namespace ud {
namespace {

constexpr int kCovered = 200;  // alpha from which a pixel counts as the model's

std::shared_ptr<const Model> model_named(Engine& e, const std::string& name) {
  auto m = load_model(e, "models/" + name);
  EXPECT_TRUE(m) << m.reason();
  return m ? *m : nullptr;
}

Picture take(const Model& m, const PictureShot& shot) {
  auto p = render_picture(m, shot);
  EXPECT_TRUE(p) << p.reason();
  return p ? *p : Picture{};
}

// What the covered pixels hold: how many, how bright and how varied.
struct Coverage {
  double share = 0;        // of all pixels
  double brightness = 0;   // mean of r, g, b, 0..255
  double spread = 0;       // standard deviation of the three channels over the pixels
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // the covered box
};

Coverage coverage(const Picture& p) {
  Coverage c;
  c.x0 = p.width, c.y0 = p.height;
  double sum = 0, squares = 0;
  size_t n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* t = p.at(x, y);
      if (t[3] < kCovered) continue;
      ++n;
      for (int k = 0; k < 3; ++k) sum += t[k], squares += double(t[k]) * t[k];
      c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x), c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
    }
  if (n == 0) return c;
  c.share = double(n) / (double(p.width) * p.height);
  c.brightness = sum / (3.0 * n);
  c.spread = std::sqrt(std::max(0.0, squares / (3.0 * n) - c.brightness * c.brightness));
  return c;
}

// Mean difference per channel, 0..255, alpha included.
double difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 255;
  double d = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) d += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return d / double(a.rgba.size());
}

class Pictures : public ::testing::Test {
 protected:
  Engine engine;
  std::vector<std::string> guns() {
    auto g = content::gun_list_models(engine, GAMEPLAY_Script{}.Use_Weapon_Index);
    EXPECT_TRUE(g) << g.reason();
    return g ? *g : std::vector<std::string>{};
  }
  // A smaller gun shot: the same framing, a quicker test.
  PictureShot small_gun_shot(const Model& m) {
    PictureShot s = content::gun_shot(m);
    s.width = 240;
    s.height = 120;
    return s;
  }
};

TEST_F(Pictures, EveryGunOfTheListIsItsModelLitAndTexturedNotASilhouette) {
  const std::vector<std::string> names = guns();
  ASSERT_EQ(names.size(), 6u);
  std::vector<Picture> taken;
  for (const std::string& name : names) {
    auto m = model_named(engine, name);
    ASSERT_TRUE(m);
    const Picture p = take(*m, small_gun_shot(*m));
    const Coverage c = coverage(p);
    // A dark outline has next to no spread and sits near black; a lit, painted model has both.
    EXPECT_GT(c.share, 0.08) << name;
    EXPECT_GT(c.brightness, 35) << name;
    EXPECT_GT(c.spread, 15) << name;
    // Framed: as wide as the margins allow or as high, and cut nowhere.
    const double wide = double(c.x1 - c.x0 + 1) / p.width, high = double(c.y1 - c.y0 + 1) / p.height;
    EXPECT_GT(std::max(wide, high), 0.9) << name;
    EXPECT_GT(c.x0, 0) << name;
    EXPECT_LT(c.x1, p.width - 1) << name;
    EXPECT_GT(c.y0, 0) << name;
    EXPECT_LT(c.y1, p.height - 1) << name;
    // The corners show nothing: the picture lies over the plate it is put on.
    EXPECT_EQ(p.at(0, 0)[3], 0) << name;
    EXPECT_EQ(p.at(p.width - 1, p.height - 1)[3], 0) << name;
    taken.push_back(p);
  }
  // Each gun its own picture: the pistol is not the shotgun, nor any one another.
  for (size_t i = 0; i < taken.size(); ++i)
    for (size_t j = i + 1; j < taken.size(); ++j)
      EXPECT_GT(difference(taken[i], taken[j]), 8) << names[i] << " and " << names[j];
}

TEST_F(Pictures, HiddenNodesAreLeftOutAsIfTheModelHadNoneOfThem) {
  auto m = model_named(engine, "weapon_standard_pistol");
  ASSERT_TRUE(m);
  const PictureShot shot = small_gun_shot(*m);
  ASSERT_EQ(shot.hidden, std::vector<std::string>{"Hand_R"});
  Model without = *m;
  for (ModelNode& n : without.nodes)
    if (n.name == "Hand_R") n.mesh = -1;
  PictureShot plain = shot;
  plain.hidden.clear();
  const Picture hidden = take(*m, shot);
  EXPECT_LT(difference(hidden, take(without, plain)), 0.5);
  // The hand is big beside a pistol: shown, it changes the picture a lot.
  EXPECT_GT(difference(hidden, take(*m, plain)), 8);
}

TEST_F(Pictures, TheIconFramesTheZombiesHeadOnNothing) {
  auto m = load_model(engine, content::kIconModel);
  ASSERT_TRUE(m) << m.reason();
  const PictureShot shot = content::icon_shot(128);
  const Picture p = take(**m, shot);
  ASSERT_EQ(p.width, 128);
  ASSERT_EQ(p.height, 128);
  const Coverage c = coverage(p);
  // The head fills the square up to its margins; the body under it is cut by the frame.
  EXPECT_GT(c.share, 0.4);
  EXPECT_GT(c.brightness, 60);
  EXPECT_GT(c.spread, 20);
  EXPECT_LE(c.y0, std::lround(128 * shot.margin) + 2);
  EXPECT_EQ(p.at(0, 0)[3], 0);
  EXPECT_EQ(p.at(127, 0)[3], 0);
  EXPECT_GT(p.at(64, 64)[3], kCovered);
  // The whole zombie framed instead is far smaller in the same square: the head is not it.
  PictureShot whole = shot;
  whole.node.clear();
  EXPECT_LT(coverage(take(**m, whole)).share, c.share / 2);
}

TEST_F(Pictures, BadShotsAreRefusedWithTheirReason) {
  auto m = model_named(engine, "weapon_standard_pistol");
  ASSERT_TRUE(m);
  struct Case {
    const char* what;
    PictureShot shot;
    const char* reason;
  };
  auto with = [](auto change) {
    PictureShot s;
    s.width = s.height = 32;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"no width", with([](PictureShot& s) { s.width = 0; }), "size 0x32"},
      {"too high", with([](PictureShot& s) { s.height = 4096; }), "outside 1..2048"},
      {"field of view", with([](PictureShot& s) { s.field_of_view = 1; }), "field of view"},
      {"margin", with([](PictureShot& s) { s.margin = 0.5f; }), "margin"},
      {"camera", with([](PictureShot& s) { s.camera_euler.x = NAN; }), "not finite"},
      {"node", with([](PictureShot& s) { s.node = "Stock"; }), "no node 'Stock'"},
      {"hidden", with([](PictureShot& s) { s.hidden = {"Hand_L"}; }), "no node 'Hand_L' to hide"},
      {"empty node", with([](PictureShot& s) { s.node = "Shot_Start"; }), "node 'Shot_Start' has no mesh"},
      {"all hidden", with([](PictureShot& s) { s.hidden = {"Weapon"}; }), "no mesh to frame"},
  };
  for (const Case& c : cases) {
    auto p = render_picture(*m, c.shot);
    ASSERT_FALSE(p) << c.what;
    EXPECT_NE(p.reason().find(c.reason), std::string::npos) << c.what << ": " << p.reason();
  }
}

TEST_F(Pictures, APictureLeavesTheProcessAndACallersContextAsItFoundThem) {
  auto m = model_named(engine, "weapon_standard_pistol");
  ASSERT_TRUE(m);
  const PictureShot shot = small_gun_shot(*m);
  ::unsetenv("SDL_VIDEODRIVER");
  // On its own: the context it made is gone, and so is the driver it chose for it, so that a
  // window opened afterwards finds the display.
  const Picture alone = take(*m, shot);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_EQ(SDL_GetHint(SDL_HINT_VIDEODRIVER), nullptr);

  // In a context of the caller's, as a window drawing pictures live would: the same picture,
  // and the caller's framebuffer, viewport and clear colour are as they were.
  ASSERT_EQ(::setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_Window* window = SDL_CreateWindow("caller", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  ASSERT_NE(gl, nullptr) << SDL_GetError();
  glViewport(1, 2, 30, 40);
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  const Picture inside = take(*m, shot);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), gl);
  GLint viewport[4] = {}, framebuffer = -1;
  GLfloat clear[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 30, 40}));
  EXPECT_EQ(framebuffer, 0);
  EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_LT(difference(inside, alone), 0.5);
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace ud
