// UI layout, hit testing and the pointer dispatch: the topmost rectangle takes the finger, a
// hidden one never does, and a move past the drag threshold turns a press into a drag. The
// input queue: one phase per finger a frame, every finger seen by the game, on the UI or not.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// Keeps the pointer calls as words in the order they come, so one comparison checks both the count
// and the order. The release has two words because only its event tells, through dragging, whether
// the press had become a drag.
struct Pointer : Component, PointerHandler {
  std::vector<std::string> got;
  void on_pointer_down(const PointerEvent&) override { got.push_back("down"); }
  void on_pointer_up(const PointerEvent& e) override { got.push_back(e.dragging ? "up-dragged" : "up"); }
};

// The display is set to 1.5 times the canvas's 1280 x 720 reference, so sizes in canvas units and
// in screen pixels differ and a test that mixes them up fails. The drag threshold is pinned to 20
// because the drag test checks 19 and 20.
struct UiFixture : ::testing::Test {
  Engine engine;
  SceneObject* canvas = nullptr;
  void SetUp() override {
    engine.display().width = 1920;
    engine.display().height = 1080;
    canvas = &engine.create("Canvas");
    canvas->add<Canvas>();
    engine.create("EventSystem").add<EventSystem>().pixel_drag_threshold = 20;
  }
  // The position is an offset from the parent's centre in canvas units, since the rectangle keeps
  // its default anchor and pivot: {0, 0} with size {400, 200} on the canvas spans 440 to 840
  // across and 260 to 460 up. Without a parent it becomes the canvas's last child, so rectangles
  // made later lie over earlier ones.
  SceneObject& rect(const std::string& name, Vec2 pos, Vec2 size, SceneObject* parent = nullptr,
                    bool takes_input = true) {
    SceneObject& o = engine.create(name, parent ? parent : canvas);
    auto& r = o.add<UIRect>();
    r.size = size;
    r.raycast_target = takes_input;
    o.set_local_position({pos.x, pos.y, 0});
    return o;
  }
};

TEST_F(UiFixture, LayoutFollowsAnchorsPivotAndTheCanvasScale) {
  SceneObject& panel = rect("panel", {0, 0}, {400, 200});
  SceneObject& corner = rect("corner", {10, 10}, {50, 50}, &panel);
  auto& cr = *corner.get<UIRect>();
  // With the anchor and the pivot both at {0, 0}, the position runs from the panel's low corner to
  // the rectangle's own low corner, so its size plays no part in where it starts.
  cr.anchor({0, 0});
  cr.pivot = {0, 0};
  Rect c = cr.canvas_rect();
  EXPECT_FLOAT_EQ(c.x, 440 + 10);  // panel centred: 640 - 200
  EXPECT_FLOAT_EQ(c.y, 260 + 10);
  Rect s = cr.screen_rect();  // 1920 x 1080 is 1.5 times the reference
  EXPECT_FLOAT_EQ(s.x, 450 * 1.5f);
  EXPECT_FLOAT_EQ(s.w, 75);
  SceneObject& fill = engine.create("fill", &panel);
  // The margin comes off each side: 400 - 2 * 20 leaves 360 and 200 - 2 * 20 leaves 160.
  fill.add<UIRect>().stretch(20);
  Rect f = fill.get<UIRect>()->canvas_rect();
  EXPECT_FLOAT_EQ(f.w, 360);
  EXPECT_FLOAT_EQ(f.h, 160);
}

TEST_F(UiFixture, CanvasKeepsSixteenByNineWithBars) {
  engine.display().width = 1000;
  engine.display().height = 1000;
  // The area follows the new display size without a step in between. The width limits it: 1000 * 9
  // / 16 gives 562.5, and the remaining 437.5 is split into two bars of 218.75.
  Rect a = canvas->get<Canvas>()->screen_area();
  EXPECT_FLOAT_EQ(a.w, 1000);
  EXPECT_FLOAT_EQ(a.h, 562.5f);
  EXPECT_FLOAT_EQ(a.y, 218.75f);
}

TEST_F(UiFixture, PopupBlocksTheButtonUnderItAndHiddenButtonsAreNeverHit) {
  SceneObject& button = rect("button", {0, 0}, {200, 100});
  auto& b = button.add<Pointer>();
  test::tap(engine, button);
  EXPECT_EQ(b.got, (std::vector<std::string>{"down", "up"}));

  SceneObject& popup = rect("popup", {0, 0}, {600, 400});  // later sibling: drawn over it
  auto& p = popup.add<Pointer>();
  // The tap aims at the button's centre, which is the popup's centre too, so the popup gets both
  // calls and the button's count stays at 2.
  test::tap(engine, button);
  EXPECT_EQ(b.got.size(), 2u);
  EXPECT_EQ(p.got, (std::vector<std::string>{"down", "up"}));

  popup.set_active(false);
  // Even the last sibling is followed by the rectangle made next, so the hidden one would lie over
  // the button if it were active. Only its being inactive can make the hit test return the button.
  button.set_last_sibling();
  SceneObject& hidden = rect("hidden", {0, 0}, {200, 100});
  hidden.add<Pointer>();
  hidden.set_active(false);
  EXPECT_EQ(engine.ui().hit_test(test::screen_center(button)), button.get<UIRect>());
  // A rectangle that takes no input lets the finger through to the button.
  rect("label", {0, 0}, {300, 300}, nullptr, false);
  test::tap(engine, button);
  EXPECT_EQ(b.got.size(), 4u);
  // A press goes to the nearest handler above the hit rectangle.
  SceneObject& icon = rect("icon", {0, 0}, {20, 20}, &button);
  // The icon takes input but has no handler of its own, so the press climbs to its parent, the
  // button, and adds the fifth and sixth calls.
  test::tap(engine, icon);
  EXPECT_EQ(b.got.size(), 6u);
}

TEST_F(UiFixture, MovePastTheThresholdTurnsThePressIntoADrag) {
  SceneObject& button = rect("button", {0, 0}, {400, 200});
  auto& b = button.add<Pointer>();
  Vec2 c = test::screen_center(button);
  // One pixel under the threshold is still a plain press, while exactly 20 below already counts as
  // a drag. The distance is in screen pixels, not in canvas units.
  test::drag(engine, c, c + Vec2{19, 0});
  EXPECT_EQ(b.got, (std::vector<std::string>{"down", "up"}));
  test::drag(engine, c, c + Vec2{20, 0});
  EXPECT_EQ(b.got.back(), "up-dragged");
  // Moved away and back again is still a drag.
  engine.input().push(InputEvent::touch(0, TouchPhase::Began, c));
  engine.step(1.0f / 60);
  engine.input().push(InputEvent::touch(0, TouchPhase::Moved, c + Vec2{0, 50}));
  // The move needs a frame of its own before the release. Queued together, the two would be folded
  // into one Ended phase, as the queue test below shows, and the finger would never be seen 50
  // pixels away.
  engine.step(1.0f / 60);
  engine.input().push(InputEvent::touch(0, TouchPhase::Ended, c));
  engine.step(1.0f / 60);
  EXPECT_EQ(b.got.back(), "up-dragged");
}

TEST_F(UiFixture, SliderFollowsTheFinger) {
  SceneObject& s = rect("slider", {0, 0}, {400, 40});
  auto& slider = s.add<Slider>();
  Rect r = s.get<UIRect>()->screen_rect();
  // The value comes from where the finger is, not from how far it moved. The slider is 600 pixels
  // wide, so the finger travels 450 - 10 = 440 pixels, which as a distance would give about 0.733
  // and miss the tolerance.
  test::drag(engine, {r.x + 10, r.center().y}, {r.x + r.w * 0.75f, r.center().y});
  EXPECT_NEAR(slider.value, 0.75f, 1e-4);
  // Ending 500 pixels past the right edge checks that the value is held at 1.
  test::drag(engine, r.center(), {r.x + r.w + 500, r.center().y});
  EXPECT_FLOAT_EQ(slider.value, 1);
}

TEST(InputQueue, TouchesAndBackKeyArriveAsOneQueuePerFrame) {
  Engine engine;
  Input& in = engine.input();
  in.push(InputEvent::touch(3, TouchPhase::Began, {10, 10}));
  in.push(InputEvent::back_key());
  engine.step(1.0f / 60);
  ASSERT_EQ(in.touch_count(), 1);
  EXPECT_EQ(in.touch(0).finger_id, 3);
  EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(in.back_key_down());
  in.push(InputEvent::touch(3, TouchPhase::Moved, {15, 12}));
  engine.step(1.0f / 60);
  EXPECT_FALSE(in.back_key_down());
  EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
  // The delta is taken from the finger's position in the frame before: {15 - 10, 12 - 10}.
  EXPECT_EQ(in.touch(0).delta, (Vec2{5, 2}));
  engine.step(1.0f / 60);
  EXPECT_EQ(in.touch(0).phase, TouchPhase::Stationary);
  // Down and up inside one frame: down now, up in the next frame.
  in.push(InputEvent::touch(4, TouchPhase::Began, {1, 1}));
  in.push(InputEvent::touch(4, TouchPhase::Ended, {1, 1}));
  engine.step(1.0f / 60);
  // Finger 3 was never lifted, so it keeps index 0 and the new finger comes second. An ended
  // finger stays listed for the frame that shows its Ended phase and is gone in the next.
  ASSERT_EQ(in.touch_count(), 2);
  EXPECT_EQ(in.touch(1).phase, TouchPhase::Began);
  engine.step(1.0f / 60);
  EXPECT_EQ(in.touch(1).phase, TouchPhase::Ended);
  engine.step(1.0f / 60);
  EXPECT_EQ(in.touch_count(), 1);
}

// This frame's fingers as "finger phase" words, "K" for the back key.
std::string seen(const Input& in) {
  std::string out;
  for (const Touch& t : in.touches()) {
    if (!out.empty()) out += ' ';
    // The phase's number picks its letter, so the enumerators must stay in the order Began, Moved,
    // Stationary, Ended, Canceled. Reordering them breaks the expected strings in the tests below.
    out += std::to_string(t.finger_id) + "BMSEC"[static_cast<int>(t.phase)];
  }
  if (in.back_key_down()) out += out.empty() ? "K" : " K";
  return out;
}

TEST(InputQueue, EveryPressAndReleaseInsideOneFrameIsSeenInOrderOnePhaseAFrame) {
  using enum TouchPhase;
  struct Case {
    const char* what;
    std::vector<InputEvent> events;  // all queued for one frame
    // What seen() returns after each step; the length of this list also sets how many steps are
    // run. A closing "" checks that the finger is gone.
    std::vector<std::string> frames;
  };
  auto down = [](int f) { return InputEvent::touch(f, Began, {10, 10}); };
  auto move = [](int f) { return InputEvent::touch(f, Moved, {15, 10}); };
  auto up = [](int f) { return InputEvent::touch(f, Ended, {15, 10}); };
  // A phase that cannot be shown yet holds back what was queued after it. In the drag case frame 1
  // shows only 0B; frame 2 folds the move into the release and then lets finger 1 in, giving "0E
  // 1B"; frame 3 has nothing new, so finger 1 is stationary. The back key waits behind the release
  // in the same way, and a move for a finger already lifted is dropped.
  const Case cases[] = {
      {"a tap", {down(0), up(0)}, {"0B", "0E", ""}},
      {"a double tap", {down(0), up(0), down(0), up(0)}, {"0B", "0E", "0B", "0E", ""}},
      {"a drag, then another finger", {down(0), move(0), up(0), down(1)}, {"0B", "0E 1B", "1S"}},
      {"a move after the release", {down(0), up(0), move(0)}, {"0B", "0E", ""}},
      {"the back key after a tap", {down(0), up(0), InputEvent::back_key()}, {"0B", "0E K", ""}},
      {"a cancelled tap", {down(2), InputEvent::touch(2, Canceled, {10, 10})}, {"2B", "2C", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case, so no finger still down, such as finger 1 in the drag case,
    // carries over into the next.
    Engine engine;
    for (const InputEvent& e : c.events) engine.input().push(e);
    std::vector<std::string> frames;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      engine.step(1.0f / 60);
      frames.push_back(seen(engine.input()));
    }
    EXPECT_EQ(frames, c.frames);
  }
}

// Writes down the fingers the game sees in each frame tick.
struct FingerWatch : Component {
  std::vector<std::string> frames;
  // Adds an entry even when no finger is down, so the entries line up with the engine's steps.
  void tick() override { frames.push_back(seen(engine().input())); }
};

TEST_F(UiFixture, FingersReachTheGameWhetherOrNotTheyStartOnTheUI) {
  SceneObject& button = rect("button", {0, 0}, {200, 100});
  auto& b = button.add<Pointer>();
  auto& watch = engine.create("game").add<FingerWatch>();
  const Vec2 on = test::screen_center(button);
  engine.input().push(InputEvent::touch(0, TouchPhase::Began, on));
  engine.input().push(InputEvent::touch(1, TouchPhase::Began, {5, 5}));  // on no rectangle
  engine.step(1.0f / 60);
  // The button is 300 pixels wide on the screen, so 300 from its centre is well outside it. The
  // release must still reach the button that took the press, as a drag.
  engine.input().push(InputEvent::touch(0, TouchPhase::Moved, on + Vec2{300, 0}));
  engine.step(1.0f / 60);
  engine.input().push(InputEvent::touch(0, TouchPhase::Ended, on + Vec2{300, 0}));
  engine.input().push(InputEvent::touch(1, TouchPhase::Ended, {5, 5}));
  engine.step(1.0f / 60);
  EXPECT_EQ(watch.frames, (std::vector<std::string>{"0B 1B", "0M 1S", "0E 1E"}));
  EXPECT_EQ(b.got, (std::vector<std::string>{"down", "up-dragged"}));
}

}  // namespace

namespace {

// Sends one change of a control and runs a frame, so a press and its release sent by two calls
// fall in separate frames and the state between them can be checked.
void control(Engine& engine, Control c, bool down) {
  engine.input().push(InputEvent::control_event(c, down, InputSource::Keyboard));
  engine.step(1.0f / 60);
}

TEST_F(UiFixture, AControlPressesItsBoundButtonUntilReleasedButNeverOneCoveredOrHidden) {
  SceneObject& fire = rect("Fire", {300, 0}, {100, 100});
  auto& f = fire.add<Pointer>();
  SceneObject& other = rect("Other", {-300, 0}, {100, 100});
  auto& o = other.add<Pointer>();
  // The names are tried in order: no object is called "Missing", so the control falls through to
  // "Fire".
  engine.ui().bind(Control::Fire, {"Missing", "Fire"});
  control(engine, Control::Fire, true);
  EXPECT_EQ(f.got, (std::vector<std::string>{"down"}));
  ASSERT_EQ(engine.ui().held_presses().size(), 1u);
  control(engine, Control::Fire, false);
  EXPECT_EQ(f.got, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(o.got.empty());
  EXPECT_TRUE(engine.ui().held_presses().empty());

  // Under a popup the key does nothing, as a finger on the button would reach the popup instead.
  SceneObject& popup = rect("popup", {300, 0}, {400, 400});
  auto& p = popup.add<Pointer>();
  control(engine, Control::Fire, true);
  control(engine, Control::Fire, false);
  EXPECT_EQ(f.got.size(), 2u);
  EXPECT_TRUE(p.got.empty());
  // With the popup gone, the button's own hidden state is the only thing left that can stop the
  // press.
  popup.set_active(false);
  fire.set_active(false);
  control(engine, Control::Fire, true);
  EXPECT_EQ(f.got.size(), 2u);
  // An unbound control presses nothing; its release of nothing is harmless.
  control(engine, Control::Reload, true);
  control(engine, Control::Reload, false);
  EXPECT_TRUE(o.got.empty());
}

TEST_F(UiFixture, TheFocusWalksTheButtonsByTabAndArrowsAndConfirmPressesIt) {
  // A grid: a b / c, with a bound action button and a popup-covered one that take no focus.
  SceneObject& a = rect("a", {-200, 100}, {100, 60});
  SceneObject& b = rect("b", {200, 100}, {100, 60});
  SceneObject& c = rect("c", {-200, -100}, {100, 60});
  SceneObject& fire = rect("Fire", {0, -300}, {100, 60});
  SceneObject& covered = rect("covered", {500, -300}, {100, 60});
  SceneObject& plate = rect("plate", {500, -300}, {200, 200}, nullptr, true);
  auto& pa = a.add<Pointer>();
  auto& pb = b.add<Pointer>();
  c.add<Pointer>();
  fire.add<Pointer>();
  covered.add<Pointer>();
  (void)plate;  // takes the finger but has no handler: no focus either
  engine.ui().bind(Control::Fire, {"Fire"});
  // Binding a button to Confirm does not take it out of the focus order, unlike binding one to
  // Fire: b is still in the list below.
  engine.ui().bind(Control::Confirm, {"b"});
  EXPECT_EQ(engine.ui().focusable(), (std::vector<SceneObject*>{&a, &b, &c}));

  // With no focus Confirm presses its bound button.
  control(engine, Control::Confirm, true);
  control(engine, Control::Confirm, false);
  EXPECT_EQ(pb.got, (std::vector<std::string>{"down", "up"}));

  // The steps build on each other: each starts from where the one before left the focus, so
  // changing one row shifts what the later rows expect.
  struct Step {
    Control key;
    SceneObject* lands;
  };
  // With no focus the first key lands on the first button, a, whatever its direction. Down from c
  // stays on c, as an arrow stops where nothing lies that way, while Next from c wraps to a and
  // Previous from a wraps to c.
  const Step steps[] = {
      {Control::FocusDown, &a},       {Control::FocusDown, &c},      {Control::FocusDown, &c},
      {Control::FocusUp, &a},         {Control::FocusRight, &b},     {Control::FocusLeft, &a},
      {Control::FocusNext, &b},       {Control::FocusNext, &c},      {Control::FocusNext, &a},
      {Control::FocusPrevious, &c},
  };
  for (const Step& s : steps) {
    control(engine, s.key, true);
    control(engine, s.key, false);
    EXPECT_EQ(engine.ui().focused(), s.lands) << "after " << static_cast<int>(s.key);
  }
  // Moves the focus from c back to a, a button other than the one bound to Confirm, so the next
  // press can tell the focus from the binding.
  control(engine, Control::FocusUp, true);
  EXPECT_EQ(engine.ui().focused(), &a);
  control(engine, Control::Confirm, true);
  control(engine, Control::Confirm, false);
  EXPECT_EQ(pa.got, (std::vector<std::string>{"down", "up"})) << "the focus wins over the binding";
  EXPECT_EQ(pb.got.size(), 2u);
  a.set_active(false);
  EXPECT_EQ(engine.ui().focused(), nullptr) << "a hidden button loses the focus";
}

TEST(InputQueue, TheTurnMovesALookFingerAtTheScreensPaceThatLingersThenLifts) {
  Engine engine;
  engine.display().width = 1000;
  engine.display().height = 500;
  Input& input = engine.input();
  // Looks the finger up afresh on each call, as the list changes from frame to frame, and gives
  // null when the finger is not down. Check for null before reading through it wherever it may
  // have lifted.
  auto finger = [&]() -> const Touch* {
    for (const Touch& t : input.touches())
      if (t.finger_id == kLookFinger) return &t;
    return nullptr;
  };
  // A turn is a state, not a single move: it holds until another look event replaces it, so the
  // second step moves the finger without a new event. The first step only puts the finger down at
  // the centre of the screen.
  input.push(InputEvent::look({1, -0.5f}, InputSource::Pad));
  engine.step(0.1f);
  ASSERT_NE(finger(), nullptr);
  EXPECT_EQ(finger()->phase, TouchPhase::Began);
  EXPECT_EQ(finger()->position, (Vec2{500, 250}));
  EXPECT_EQ(input.last_source(), InputSource::Pad);
  EXPECT_TRUE(input.frame_events().size() == 2u) << "the finger itself is no event: the turn is";
  engine.step(0.1f);
  EXPECT_EQ(finger()->phase, TouchPhase::Moved);
  // Both axes use the same 500 pixels although the screen is 1000 x 500, so a diagonal turn keeps
  // its direction. The step's length scales the move.
  EXPECT_NEAR(finger()->position.x, 500 + kLookSpeed * 500 * 0.1f, 1e-3f);
  EXPECT_NEAR(finger()->position.y, 250 - 0.5f * kLookSpeed * 500 * 0.1f, 1e-3f);
  // A zero turn stops the finger but does not lift it at once. It rests until kLookLinger has
  // passed, which the single long step below covers, then shows Ended for one frame before it
  // disappears.
  input.push(InputEvent::look({}, InputSource::Pad));
  engine.step(0.1f);
  EXPECT_EQ(finger()->phase, TouchPhase::Stationary);
  engine.step(kLookLinger);
  ASSERT_NE(finger(), nullptr);
  EXPECT_EQ(finger()->phase, TouchPhase::Ended);
  engine.step(0.1f);
  EXPECT_EQ(finger(), nullptr);
  // A finger on the screen takes the lead back, for the texts that name taps.
  input.push(InputEvent::touch(0, TouchPhase::Began, {1, 1}));
  engine.step(0.1f);
  EXPECT_EQ(input.last_source(), InputSource::Touch);
}

}  // namespace
