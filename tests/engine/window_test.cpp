// The window under SDL's offscreen driver (EGL, no display needed): what the UI looks like in the
// saved picture, and SDL's events as the engine's input events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fstream>
#include <sstream>

#include "engine/backend/sdl/window.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/app_fixture.h"
#include "support/program.h"

using namespace ud;

namespace {

// Channels are ints from 0 to 255, so a difference may go below zero without wrapping. near()
// judges each channel by itself: by default (230, 26, 26) matches (224, 26, 32) but not (223, 26,
// 26).
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool near(Rgb o, int tolerance = 6) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
};
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Puts an engine colour on the saved picture's scale: each channel is clamped to 0..1, multiplied
// by 255 and rounded, so 0.2 gives 51 and 3.0 gives 255. Alpha is dropped.
Rgb rgb(Color c) {
  auto u = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {u(c.r), u(c.g), u(c.b)};
}

// A pixel of a screenshot, with y up like the engine's screen points.
Rgb pixel(const test::Picture& p, float x, float y) {
  // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xE61A1A comes apart as 230,
  // 26, 26. Higher bits are ignored.
  uint32_t c = p.at({x, y});
  return {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)};
}

// Adds nothing to its bases. The buttons in the first test carry it so that a press has a handler
// to land on.
struct Held : Component, PointerHandler {};

// Writes down every input event the frames apply, and ends the loop after `frames` frames the
// way closing the window does.
struct Recorder : Component {
  std::vector<InputEvent> events;
  int frames = 0;
  // Zero means never: frames is already 1 at the first comparison in tick().
  int quit_after = 0;
  // Each frame's measured time, which comes through the queue too, and what the frame used.
  std::vector<std::pair<float, float>> frame_times;
  void tick() override {
    for (const InputEvent& e : engine().input().frame_events()) {
      // Frame times come with the frames and vary with the machine. Mixed in, they would shift the
      // positions of the events a test expects.
      if (e.kind == InputEvent::Kind::FrameTime)
        frame_times.emplace_back(e.seconds, engine().real_delta_time());
      else
        events.push_back(e);
    }
    // Counted before the comparison, so quit_after = 6 pushes the quit during the sixth tick. That
    // frame still finishes; the loop finds the event in the queue afterwards.
    if (++frames == quit_after) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
};

// Tests build a scene with canvas(), box() and image(), open a window on the fixture's engine,
// queue SDL events and run frames, then read the picture back from shot.
class WindowTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // SDL reads these when its video and audio start, so they must be set before a window opens.
    // The last argument, 1, replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    make_engine();
    shot = data_dir + "/shot.png";
  }

  // The first call makes the canvas and one event system; later calls find the same canvas by
  // name. After make_engine() the lookup runs in the new engine and so builds another.
  SceneObject& canvas() {
    if (SceneObject* c = engine->find("Canvas")) return *c;
    engine->create("EventSystem").add<EventSystem>();
    SceneObject& c = engine->create("Canvas");
    c.add<Canvas>();
    c.add<UIRect>().stretch();
    return c;
  }
  // A rectangle in canvas units from its bottom-left corner.
  SceneObject& box(const std::string& name, Rect r, SceneObject* parent = nullptr) {
    // The position is relative to the parent, the canvas when none is given: a box at (20, 20)
    // inside one at (100, 400) starts at (120, 420) on the canvas.
    SceneObject& o = engine->create(name, parent ? parent : &canvas());
    auto& u = o.add<UIRect>();
    // Anchor and pivot both at the lower left make the local position that of the lower left
    // corner. Whoever changes the pivot later must set the position again.
    u.anchor({0, 0});
    u.pivot = {0, 0};
    u.size = {r.w, r.h};
    o.set_local_position({r.x, r.y, 0});
    return o;
  }
  Image& image(const std::string& name, Rect r, Color c, SceneObject* parent = nullptr) {
    Image& im = box(name, r, parent).add<Image>();
    im.color = c;
    return im;
  }

  // A window that fails to open is reported with its reason and comes back as null. Callers need
  // their own ASSERT_TRUE(w), since EXPECT_TRUE lets the test go on.
  std::unique_ptr<Window> open(WindowOptions o) {
    auto w = Window::open(*engine, std::move(o));
    EXPECT_TRUE(w.ok()) << w.reason();
    return w ? std::move(*w) : nullptr;
  }

  // x and y are window points, y counted down from the top. SDL_TOUCH_MOUSEID as `which` marks a
  // press that SDL made from a touch.
  static void push_mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  static void push_motion(int x, int y, Uint32 state) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    SDL_PushEvent(&e);
  }
  // x and y are fractions of the window from 0 to 1, y down. The touchId is the same for all, so
  // the finger id alone tells fingers apart.
  static void push_finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
  static void push_key(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
  static void push_window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
  }

  std::string shot;
};

TEST_F(WindowTest, TheUiIsDrawnAsLaidOutOverTheSkyBetweenBars) {
  // 1600 x 720 points: the 16:9 canvas is 1280 wide at scale 1, with 160-pixel bars each side.
  const float bar = 160;
  Color red{0.9f, 0.1f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 1}, blue{0.1f, 0.2f, 0.9f, 1};
  Color yellow{0.95f, 0.9f, 0.1f, 1}, white{1, 1, 1, 1}, magenta{1, 0, 1, 1};
  image("Red", {100, 100, 200, 200}, red);
  Image& health = image("Health", {400, 500, 400, 40}, green);
  // A quarter of 400 is 100 units, kept at the right end: green from x = 700 to 800, nothing from
  // 400 to 700. The samples at 750 and 600 take one of each.
  health.fill_amount = 0.25f;
  health.fill_origin = FillOrigin::Right;  // empties towards the right
  image("Rounded", {900, 100, 200, 200}, blue).corner_radius = 40;
  // Rotated by 90 degrees about its centre: 200 wide and 20 high becomes 20 wide and 200 high.
  Image& spin = image("Spin", {540, 350, 200, 20}, yellow);
  spin.object().set_local_euler({0, 0, 90});
  // With the pivot in the middle, the position must be given again as the middle: 540 + 100 and
  // 350 + 10. Turned, the bar covers x 630 to 650 and y 260 to 460, so (640, 440) is on it and
  // (720, 360) is not.
  spin.object().get<UIRect>()->pivot = {0.5f, 0.5f};
  spin.object().set_local_position({640, 360, 0});
  SceneObject& hidden = box("Hidden", {100, 400, 200, 200});
  hidden.add<Image>().color = magenta;
  image("Under_Hidden", {20, 20, 160, 160}, magenta, &hidden);
  // Only the parent is switched off; the child stays active itself and must vanish with it.
  hidden.set_active(false);
  Image& disabled = image("Disabled", {1150, 100, 100, 100}, magenta);
  disabled.set_enabled(false);
  // Two equal buttons; a finger holds the first.
  Image& held = image("Held", {900, 500, 140, 100}, white);
  held.object().get<UIRect>()->raycast_target = true;
  held.object().add<Held>();
  Image& free = image("Free", {1080, 500, 140, 100}, white);
  free.object().get<UIRect>()->raycast_target = true;
  free.object().add<Held>();
  SceneObject& slider = box("Slider", {100, 640, 400, 40});
  slider.get<UIRect>()->raycast_target = false;
  slider.add<Slider>().value = 0.5f;
  Text& t = box("Text", {700, 600, 300, 100}).add<Text>();
  t.text = "HELLO";
  t.font_size = 48;
  t.color = white;

  WindowOptions o;
  o.width = 1600;
  o.height = 720;
  o.screenshot_path = shot;
  o.screenshot_frame = 3;
  auto w = open(o);
  ASSERT_TRUE(w);
  // The window's own mouse: y counts down from the top, in points.
  push_mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(bar + 970), 720 - 550);
  ASSERT_TRUE(w->run().ok());
  EXPECT_EQ(engine->display().width, 1600);
  EXPECT_EQ(engine->display().height, 720);
  EXPECT_EQ(engine->display().dpi, 160) << "the offscreen driver cannot tell its density";

  test::Picture p = test::load_picture(shot);
  ASSERT_EQ(p.w, 1600);
  ASSERT_EQ(p.h, 720);
  // No box covers this point and its colour is checked first, so later comparisons with sky mean
  // that nothing was drawn there.
  const Rgb sky = pixel(p, bar + 640, 60);
  EXPECT_TRUE(sky.near(rgb({0.13f, 0.09f, 0.12f, 1}), 3)) << "dusk sky, got " << sky;
  EXPECT_TRUE(pixel(p, 40, 360).near({0, 0, 0}, 1)) << "left bar";
  EXPECT_TRUE(pixel(p, 1560, 360).near({0, 0, 0}, 1)) << "right bar";

  EXPECT_TRUE(pixel(p, bar + 200, 200).near(rgb(red))) << pixel(p, bar + 200, 200);
  EXPECT_TRUE(pixel(p, bar + 750, 520).near(rgb(green))) << "the quarter left on the origin side";
  EXPECT_TRUE(pixel(p, bar + 600, 520).near(sky)) << "the emptied part shows what is under it";
  EXPECT_TRUE(pixel(p, bar + 1000, 200).near(rgb(blue)));
  // The corner's arc is centred on (940, 140) with radius 40; (902, 102) is about 54 away from
  // that centre.
  EXPECT_TRUE(pixel(p, bar + 902, 102).near(sky)) << "the rounded corner is cut away";
  EXPECT_TRUE(pixel(p, bar + 1000, 102).near(rgb(blue))) << "the straight edge is not";
  EXPECT_TRUE(pixel(p, bar + 640, 440).near(rgb(yellow))) << "rotated: now tall";
  EXPECT_TRUE(pixel(p, bar + 720, 360).near(sky)) << "rotated: no longer wide";
  EXPECT_TRUE(pixel(p, bar + 200, 500).near(sky)) << "a hidden object and its children are not drawn";
  EXPECT_TRUE(pixel(p, bar + 200, 440).near(sky));
  EXPECT_TRUE(pixel(p, bar + 1200, 150).near(sky)) << "a disabled image is not drawn";

  // Both samples lie at the same spot of equal buttons, 50 in and 20 up, so the press is the one
  // difference between them.
  const Rgb pressed = pixel(p, bar + 950, 520), normal = pixel(p, bar + 1130, 520);
  EXPECT_TRUE(normal.near({255, 255, 255}, 1)) << normal;
  EXPECT_LT(pressed.r, normal.r - 40) << "a held button darkens: " << pressed;

  // The slider: filled up to its value, the track beyond, the handle at the value.
  const Rgb fill = pixel(p, bar + 150, 660), track = pixel(p, bar + 450, 660), handle = pixel(p, bar + 300, 660);
  EXPECT_GT(fill.r, fill.g + 60) << "fill " << fill;
  EXPECT_TRUE(track.near(rgb({0.3f, 0.3f, 0.33f, 1}))) << "track " << track;
  EXPECT_GT(handle.g, 200) << "handle " << handle;

  // The sky's green is about 23, so pixels over 200 come from the white text. Asking for 400 of
  // the box's 30000 pixels leaves room for the font's shapes.
  int ink = 0;
  for (int y = 600; y < 700; ++y)
    for (int x = 700; x < 1000; ++x) ink += pixel(p, bar + static_cast<float>(x), static_cast<float>(y)).g > 200;
  EXPECT_GT(ink, 400) << "the label's letters are drawn";
}

// The 3D pass takes its share of the window's pixels (held to 50..100 %), is scaled up over the
// whole window, and the UI goes over it at the window's own pixels, its edges as sharp as ever.
TEST_F(WindowTest, TheThreeDPassDrawsAtItsScaleAndTheUiAtTheWindowsPixels) {
  struct Case {
    float scale;
    int width, height;
  };
  // Scales outside the range are held to its ends: 0.1 acts as 0.5 and gives 640 x 360, 3 acts as
  // 1 and gives 1280 x 720.
  for (const Case c : {Case{1, 1280, 720}, Case{0.5f, 640, 360}, Case{0.75f, 960, 540}, Case{0.1f, 640, 360},
                       Case{3, 1280, 720}}) {
    SCOPED_TRACE(c.scale);
    // Each case starts from an empty scene. The previous window went out of scope with the loop
    // body, before its engine is replaced here.
    make_engine();
    // The odd edge matters: at half scale one pixel of the pass covers window pixels 100 and 101,
    // so a box drawn in the pass could not change colour between them.
    image("Red", {101, 101, 200, 200}, {0.9f, 0.1f, 0.1f, 1});
    engine->display().render_scale = c.scale;
    WindowOptions o;
    o.screenshot_path = shot;
    o.world_screenshot_path = data_dir + "/world.png";
    o.screenshot_frame = 2;
    auto w = open(o);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->run().ok());
    const test::Picture world = test::load_picture(o.world_screenshot_path);
    EXPECT_EQ(world.w, c.width);
    EXPECT_EQ(world.h, c.height);
    const test::Picture p = test::load_picture(shot);
    ASSERT_EQ(p.w, 1280);
    // At half scale the pass is 640 x 360; left unscaled in the lower left corner, it would not
    // reach this point.
    const Rgb sky = pixel(p, 640, 600);
    EXPECT_TRUE(sky.near(rgb({0.13f, 0.09f, 0.12f, 1}), 3)) << "the scaled-up pass covers the window: " << sky;
    EXPECT_TRUE(pixel(p, 101.5f, 150).near({230, 26, 26})) << "the UI's edge pixel " << pixel(p, 101.5f, 150);
    EXPECT_TRUE(pixel(p, 100.5f, 150).near(sky)) << "the pixel beside it " << pixel(p, 100.5f, 150);
  }
}

// Quads are drawn in the order they are created. Other overlaps neither Panel nor Cover, so it may
// share a draw with Label, but that draw must stay between Panel and Cover, and Late must still
// follow it.
TEST_F(WindowTest, QuadsDrawnInFewerRunsStillCoverWhatTheyFollow) {
  // A label on a panel, half of it covered by a later quad; a second label elsewhere, which may
  // join the first one's draw, under a later quad of its own.
  Color blue{0.1f, 0.2f, 0.9f, 1}, red{0.9f, 0.1f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 1}, white{1, 1, 1, 1};
  image("Panel", {100, 100, 400, 200}, blue);
  auto label = [&](const char* name, Rect r) {
    Text& t = box(name, r).add<Text>();
    t.text = "HHHHHH";
    t.font_size = 96;
    t.color = white;
  };
  label("Label", {100, 100, 400, 200});
  image("Cover", {100, 100, 200, 200}, red);
  label("Other", {700, 100, 400, 200});
  image("Late", {700, 100, 200, 200}, green);

  WindowOptions o;
  o.screenshot_path = shot;
  o.screenshot_frame = 2;
  auto w = open(o);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->run().ok());
  test::Picture p = test::load_picture(shot);
  ASSERT_EQ(p.w, 1280);
  // White ink, and the colour of what covers it, in a column range of the boxes' height.
  auto count = [&](int x0, int x1, auto is) {
    int n = 0;
    // Rows 102 to 297, like the callers' columns, stay 2 pixels inside the boxes, so blended edges
    // do not count.
    for (int y = 102; y < 298; ++y)
      for (int x = x0; x < x1; ++x) n += is(pixel(p, static_cast<float>(x), static_cast<float>(y)));
    return n;
  };
  auto ink = [](Rgb c) { return c.near({255, 255, 255}, 40); };
  EXPECT_EQ(count(102, 298, ink), 0) << "the label shows through the quad drawn after it";
  EXPECT_EQ(count(102, 298, [&](Rgb c) { return !c.near(rgb(red)); }), 0);
  EXPECT_GT(count(302, 498, ink), 200) << "the label's other half is drawn over its panel";
  EXPECT_EQ(count(702, 898, [&](Rgb c) { return !c.near(rgb(green)); }), 0) << "the second label over its cover";
  EXPECT_GT(count(902, 1098, ink), 200);
}

TEST_F(WindowTest, SdlEventsBecomeTheEnginesInputEvents) {
  auto& rec = engine->create("Recorder").add<Recorder>();
  // The quit comes in frame 6, well before the limit of 100 set below, so a quit that went
  // unnoticed would show as 100 frames.
  rec.quit_after = 6;
  WindowOptions o;
  o.run_frames = 100;
  auto w = open(o);
  ASSERT_TRUE(w);
  push_mouse(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT);       // not a finger: the zoom
  push_mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // SDL's copy of a touch
  // Point (100, 100) from the top left becomes (100.5, 619.5): half a pixel more to reach the
  // centre, and 720 - 100.5 for y up.
  push_mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  push_motion(110, 90, SDL_BUTTON_LMASK);
  push_mouse(SDL_MOUSEBUTTONUP, 110, 90);
  push_motion(500, 500, 0);  // moving without the button is nothing
  // SDL's ids become small slots: 12345 gets 0, which the mouse has let go of, and 999 gets 1.
  // Fraction (0.5, 0.25) lands at 0.5 * 1280 = 640 and 0.75 * 720 = 540.
  push_finger(SDL_FINGERDOWN, 12345, 0.5f, 0.25f);
  push_finger(SDL_FINGERDOWN, 999, 0.25f, 0.5f);
  push_finger(SDL_FINGERMOTION, 12345, 0.5f, 0.5f);
  push_finger(SDL_FINGERUP, 12345, 0.5f, 0.5f);
  push_finger(SDL_FINGERUP, 999, 0.25f, 0.5f);
  push_key(SDLK_ESCAPE);
  push_key(SDLK_ESCAPE, true);  // a held key repeats: one back key
  push_key(SDLK_AC_BACK);
  push_key(SDLK_a);
  // Losing focus twice must pause once: the expected list has a single AppPause before its
  // AppResume.
  push_window(SDL_WINDOWEVENT_FOCUS_LOST);
  push_window(SDL_WINDOWEVENT_FOCUS_LOST);
  push_window(SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(w->run().ok());
  EXPECT_EQ(w->frames(), 6u) << "SDL_QUIT ends the loop before another frame";
  EXPECT_TRUE(engine->quit_requested());
  ASSERT_EQ(rec.frame_times.size(), 6u) << "one frame time per frame";
  // The queue carries the measured time; the frame uses at most kMaxFrameTime of it.
  for (auto [queued, used] : rec.frame_times) EXPECT_EQ(used, std::min(queued, Engine::kMaxFrameTime));

  using K = InputEvent::Kind;
  using P = TouchPhase;
  // finger, phase and at count for touches alone; in the other rows they are fillers that the loop
  // below skips.
  struct Want {
    K kind;
    int finger;
    P phase;
    Vec2 at;
  };
  // 1280 x 720: pixel centres, y up. Touches are fractions of the window, y down.
  const std::vector<Want> want = {
      {K::Control, 0, P::Began, {}},
      {K::Touch, 0, P::Began, {100.5f, 619.5f}}, {K::Touch, 0, P::Moved, {110.5f, 629.5f}},
      {K::Touch, 0, P::Ended, {110.5f, 629.5f}}, {K::Touch, 0, P::Began, {640, 540}},
      {K::Touch, 1, P::Began, {320, 360}},       {K::Touch, 0, P::Moved, {640, 360}},
      {K::Touch, 0, P::Ended, {640, 360}},       {K::Touch, 1, P::Ended, {320, 360}},
      {K::BackKey, 0, P::Began, {}},             {K::BackKey, 0, P::Began, {}},
      {K::AppPause, 0, P::Began, {}},            {K::AppResume, 0, P::Began, {}},
  };
  ASSERT_EQ(rec.events.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const InputEvent& e = rec.events[i];
    EXPECT_EQ(e.kind, want[i].kind) << "event " << i;
    if (e.kind == K::Control) {
      EXPECT_EQ(e.control, Control::Zoom);
      EXPECT_TRUE(e.down);
    }
    if (e.kind != K::Touch) continue;
    EXPECT_EQ(e.finger_id, want[i].finger) << "event " << i;
    EXPECT_EQ(e.phase, want[i].phase) << "event " << i;
    EXPECT_NEAR(e.position.x, want[i].at.x, 0.01f) << "event " << i;
    EXPECT_NEAR(e.position.y, want[i].at.y, 0.01f) << "event " << i;
  }
}

// Resizes the window in one frame and notes the screen size the next frames see.
struct Resizer : Component {
  int frames = 0;
  std::vector<std::pair<int, int>> sizes;
  void tick() override {
    // Noted before the resize, so the third entry is still the old size. SDL_GL_GetCurrentWindow()
    // finds the window through the current GL context, which spares the component a handle.
    sizes.emplace_back(engine().display().width, engine().display().height);
    if (++frames == 3) SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1000, 600);
  }
};

TEST_F(WindowTest, DisplaySettingsAreAppliedAndTheSizeFollowsTheWindow) {
  engine->display().never_sleep = true;
  engine->display().target_frame_rate = 20;
  auto& resizer = engine->create("Resizer").add<Resizer>();
  WindowOptions o;
  o.run_frames = 11;
  auto w = open(o);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->run().ok());
  ASSERT_EQ(resizer.sizes.size(), 11u);
  EXPECT_EQ(resizer.sizes.front(), std::make_pair(1280, 720));
  EXPECT_EQ(resizer.sizes.back(), std::make_pair(1000, 600));
  EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "never_sleep keeps the screen on";
  // Ten frame times at 20 per second; the loop may be late, never early.
  EXPECT_GE(engine->real_time(), 10 * 0.05 * 0.95);
  // Closes the first window before make_engine() replaces the engine it was opened on. SDL's
  // screen saver switch belongs to the whole process, so the second run shows that never_sleep
  // does not outlast the first.
  w.reset();

  make_engine();
  WindowOptions again;
  again.run_frames = 2;
  auto w2 = open(again);
  ASSERT_TRUE(w2);
  ASSERT_TRUE(w2->run().ok());
  EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "by default the screen may sleep";
}

TEST_F(WindowTest, ASkinnedCharacterDrawsWithItsTextureFromBuffersSentOnce) {
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/tests/engine/fixtures/models/character.glb", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto model = decode_model(bytes.str(), "character");
  ASSERT_TRUE(model.ok()) << model.reason();
  instantiate_model(*engine, std::make_shared<const Model>(std::move(*model)));
  SceneObject& eye = engine->create("Eye");
  eye.set_local_position({0, 1, -3});
  eye.add<Camera>();

  WindowOptions o;
  o.width = 1280;
  o.height = 720;
  o.screenshot_path = shot;
  o.screenshot_frame = 3;
  auto w = open(o);
  ASSERT_TRUE(w);
  // Frames are run by hand because uploaded_bytes() is read after a single frame. The third call
  // saves the picture, as screenshot_frame is 3.
  ASSERT_TRUE(w->frame_now().ok());
  EXPECT_GT(w->uploaded_bytes(), 0u) << "the mesh goes to the GPU on its first frame";
  ASSERT_TRUE(w->frame_now().ok());
  EXPECT_EQ(w->uploaded_bytes(), 0u) << "and never again";
  ASSERT_TRUE(w->frame_now().ok());
  test::Picture p = test::load_picture(shot);
  ASSERT_EQ(p.w, 1280);
  // The texture's bands under the moon: the shirt green, the legs red, the head pale.
  const Rgb shirt = pixel(p, 645, 360), legs = pixel(p, 645, 215), head = pixel(p, 645, 455);
  EXPECT_GT(shirt.g, shirt.r + 10) << shirt;
  EXPECT_GT(legs.r, legs.g + 10) << legs;
  EXPECT_GT(head.r + head.g + head.b, shirt.r + shirt.g + shirt.b + 40) << head;
}

// A flat n x n grid of 1 m squares facing up, centred on the origin.
std::shared_ptr<Mesh> ground_grid(int n) {
  auto mesh = std::make_shared<Mesh>();
  MeshPart p;
  // Row by row, (n + 1) squared corners: 1681 for n = 40. Dividing by 2.0f keeps the half for an
  // odd n, so a 1 x 1 grid runs from -0.5 to 0.5.
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) p.positions.push_back({x - n / 2.0f, 0, z - n / 2.0f});
  p.normals.assign(p.positions.size(), {0, 1, 0});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // i is the square's corner at the smallest x and z, i + row its neighbour in z. For n = 1
      // the triangles are 0, 3, 1 and 0, 2, 3, both wound to face up like the normals.
      const auto i = static_cast<uint32_t>(z * (n + 1) + x), row = static_cast<uint32_t>(n + 1);
      p.indices.insert(p.indices.end(), {i, i + row + 1, i + 1, i, i + row, i + row + 1});
    }
  mesh->parts.push_back(p);
  return mesh;
}

TEST_F(WindowTest, ATurningCameraSendsNothingAndAPropThatComesAndGoesSendsOnlyItself) {
  SceneObject& level = engine->create("Level");
  auto& ground = level.add<MeshRenderer>();
  ground.mesh = ground_grid(40);
  // Static geometry joins the batch on its first update, while the crate must stand still for a
  // while. The ground's bytes therefore belong to the first frame.
  ground.static_collider = true;
  SceneObject& crate = engine->create("Crate");
  crate.set_local_position({0, 0.5f, 4});
  crate.add<MeshRenderer>().mesh = ground_grid(1);
  SceneObject& eye = engine->create("Eye");
  eye.set_local_position({0, 1.6f, -6});
  eye.add<Camera>();

  WindowOptions o;
  o.width = 320;
  o.height = 180;
  auto w = open(o);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->frame_now().ok());
  const size_t level_bytes = w->uploaded_bytes();
  // A lower bound from the indices alone: 40 x 40 squares make 3200 triangles.
  ASSERT_GT(level_bytes, 3200 * 3 * sizeof(uint32_t)) << "the level goes to the GPU on its first frame";
  // The crate settles into the batch while the view turns: the frames send at most the crate.
  size_t most = 0;
  // The loop must outlast the crate's settling, or most would stay 0. Meanwhile the view turns
  // from -40 to 38 degrees.
  for (int i = 0; i < 40; ++i) {
    eye.set_local_euler({10, static_cast<float>(i * 2 - 40), 0});
    ASSERT_TRUE(w->frame_now().ok());
    most = std::max(most, w->uploaded_bytes());
  }
  EXPECT_GT(most, 0u) << "the settled crate was never baked";
  EXPECT_LT(most * 10, level_bytes) << "a turn of the view or the crate settling sent the level again";
  crate.set_local_position({0, 0.5f, 5});
  ASSERT_TRUE(w->frame_now().ok());
  EXPECT_LT(w->uploaded_bytes() * 10, level_bytes) << "the crate moving sent the level again";
}

TEST_F(WindowTest, AFarZombieDrawsItsReducedMeshANearOneTheFullOneWithAGapBetween) {
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/assets/models/zombie_walker.glb", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto model = decode_model(bytes.str(), "zombie_walker");
  ASSERT_TRUE(model.ok()) << model.reason();
  size_t full = 0, reduced = 0;
  for (const auto& mesh : model->meshes)
    for (const MeshPart& p : mesh->parts) {
      full += p.indices.size() / 3;
      // A part without a reduced mesh counts with its full one. at() accepts just these two sums,
      // so a frame with the parts switched halfway would fail.
      reduced += (p.reduced_indices.empty() ? p.indices : p.reduced_indices).size() / 3;
    }
  ASSERT_LT(reduced, full);
  // The counting above has to come first, because the model is moved from here.
  instantiate_model(*engine, std::make_shared<const Model>(std::move(*model)));
  SceneObject& eye = engine->create("Eye");
  eye.add<Camera>();

  WindowOptions o;
  o.width = 640;
  o.height = 360;
  auto w = open(o);
  ASSERT_TRUE(w);
  // Walking the eye away and back in half-metre steps: one switch each way, and the way back
  // switches nearer than the way out did.
  float out_at = -1, in_at = -1;
  bool was_reduced = false;
  // Draws one frame from `distance` metres and notes where the mesh changes. Both switch points
  // start at -1, so a second switch in the same direction finds a distance already stored and
  // fails.
  auto at = [&](float distance) {
    eye.set_local_position({0, 1, -distance});
    EXPECT_TRUE(w->frame_now().ok());
    const size_t drawn = w->drawn_triangles();
    EXPECT_TRUE(drawn == full || drawn == reduced) << drawn << " at " << distance << " m";
    const bool now = drawn == reduced;
    if (now != was_reduced) {
      EXPECT_LT((now ? out_at : in_at), 0) << "switched back and forth, last at " << distance << " m";
      (now ? out_at : in_at) = distance;
    }
    was_reduced = now;
  };
  at(3);
  EXPECT_EQ(w->drawn_triangles(), full) << "near, the full mesh";
  for (float d = 3; d <= 40; d += 0.5f) at(d);
  EXPECT_EQ(w->drawn_triangles(), reduced) << "far, the reduced one";
  for (float d = 40; d >= 3; d -= 0.5f) at(d);
  EXPECT_EQ(w->drawn_triangles(), full);
  ASSERT_GT(out_at, 0);
  ASSERT_GT(in_at, 0);
  // With a single threshold the two walks would note neighbouring steps, 0.5 apart; a larger
  // difference shows that there are two.
  EXPECT_GT(out_at, in_at + 0.5f) << "no gap between the two switches";
}

}  // namespace
