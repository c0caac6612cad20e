// Panels: the generic panel controller, the loading panel on top of everything, the spinning
// loading icon, attaching to the UI root with the size kept, and the frame-rate view's layout.
#include <gtest/gtest.h>

#include "ui/loading_panel_script.h"
#include "ui/loading_rotation_panel_script.h"
#include "ui/size_delta_script.h"
#include "ui/ui_fixture.h"
#include "ui/ui_script.h"

using namespace ud;

namespace {

using Panels = test::UiScene;

TEST_F(Panels, UiScriptHidesOnItsOkButtonOnlyAndRaisesItself) {
  SceneObject& o = engine.create("Option_Panel", canvas);
  o.add<UIRect>().stretch();
  auto& panel = o.add<UI_Script>();
  // Both buttons report to the panel itself, so it hears of Sound_Button too and has to tell them
  // apart by name.
  Button_Script& ok = button("OK_Button", o, {0, 0}, &o);
  Button_Script& other = button("Sound_Button", o, {0, 150}, &o);
  // A sibling created after the panel; without it the panel would already be last and the raise
  // would prove nothing.
  engine.create("Later", canvas);

  test::tap(engine, other.object());
  EXPECT_TRUE(o.active_self());
  test::tap(engine, ok.object());
  EXPECT_FALSE(o.active_self());

  panel.Panel_View(true);
  EXPECT_TRUE(o.live());
  panel.Panel_View_SetAsLastSibling();
  EXPECT_EQ(canvas->children().back(), &o);

  EXPECT_FLOAT_EQ(UI_Script::ColorResult(255), 1.0f);
  EXPECT_FLOAT_EQ(UI_Script::ColorResult(0), 0.0f);
  // A 0 to 255 colour value is scaled to 0 to 1: 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(UI_Script::ColorResult(51), 0.2f);
}

TEST_F(Panels, LoadingPanelShownGoesOnTopAndBlocksTheUiUnderIt) {
  SceneObject& panel = place("100_Common_Prefab/Loading_Panel");
  auto* loading = panel.get<LOADING_Panel_Script>();
  ASSERT_NE(loading, nullptr);
  ASSERT_NE(loading->Progress_Text, nullptr);
  // The canvas is 1280 by 720, so its centre is (640, 360).
  Rect text = loading->Progress_Text->object().get<UIRect>()->canvas_rect();
  EXPECT_FLOAT_EQ(text.center().x, 640);
  EXPECT_FLOAT_EQ(text.center().y, 360);

  SceneObject& menu = engine.create("Menu");
  auto& log = menu.add<test::ReportLog>();
  Button_Script& start = button("Start_Button", menu);  // made later: drawn over the panel
  loading->Panel_View(true);
  // Showing the panel also moves it behind its siblings in the child list, which is what draws it
  // over the newer menu button and lets it take the tap.
  EXPECT_EQ(canvas->children().back(), &panel);
  test::tap(engine, start.object());
  EXPECT_TRUE(log.got.empty());

  loading->Panel_View(false);
  EXPECT_FALSE(panel.live());
  EXPECT_EQ(canvas->children().back(), &panel);  // hidden, still moved last
  test::tap(engine, start.object());
  // The press and the release: the same tap gets through once the panel is hidden, even though it
  // is still the last child.
  EXPECT_EQ(log.got.size(), 2u);
}

TEST_F(Panels, LoadingIconTurnsHalfATurnPerSecondOfGameTimeAboutItsOwnViewAxis) {
  struct Case {
    float time_scale;
    Vec3 start;
    Vec3 expected;  // after 0.5 s of real time
  };
  // Half a turn is 180 degrees a second, so 0.5 s adds 90: from 300 that is 390, which wraps to
  // 30. At half time scale only 0.25 s of game time passes, which adds 45.
  const Case cases[] = {{1, {0, 0, 0}, {0, 0, 90}},
                        {1, {0, 0, 300}, {0, 0, 30}},
                        {0.5f, {0, 0, 0}, {0, 0, 45}},
                        {1, {30, 0, 0}, {30, 0, 90}}};  // tilted: about its own z, not the parent's
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected.x << " " << c.expected.z);
    // The engine is shared by the rows, so each one sets its own scale rather than inherit the
    // last.
    engine.set_time_scale(c.time_scale);
    SceneObject& o = engine.create("Loading_Rotation_Panel", canvas);
    auto& panel = o.add<LOADING_ROTATION_Panel_Script>();
    SceneObject& icon = engine.create("Icon", &o);
    icon.set_local_euler(c.start);
    panel.Icon_Loading = &icon;
    engine.run_frames(30);
    Vec3 e = icon.local_euler();
    // Angles are compared around the circle: 359.995 and 0 differ by 0.005 here, not by almost a
    // full turn.
    auto near_angle = [](float a, float b) { return std::abs(std::remainder(a - b, 360.0f)) < 1e-2f; };
    EXPECT_TRUE(near_angle(e.x, c.expected.x)) << e.x;
    EXPECT_TRUE(near_angle(e.y, c.expected.y)) << e.y;
    EXPECT_TRUE(near_angle(e.z, c.expected.z)) << e.z;
    // This removes the whole object instead of hiding it; the step completes the removal, so the
    // next row can create the same name again.
    panel.Panel_OFF();
    engine.step(1.0f / 60);
    EXPECT_EQ(engine.find("Loading_Rotation_Panel"), nullptr);
  }
}

TEST_F(Panels, SizeDeltaPanelGoesUnderTheCanvasCentredAtScaleOneWithItsSize) {
  // The holder's offset and scale would show up in the results if the panel kept its place in the
  // world when it moves to the canvas.
  SceneObject& holder = engine.create("Holder");
  holder.set_local_position({50, 80, 0});
  holder.set_local_scale({3, 3, 1});
  engine.create("Other_Panel", canvas);
  SceneObject* panel = nullptr;
  {
    Engine::Build build(engine);
    panel = &engine.create("Shop_Panel", &holder);
    panel->add<UIRect>().size = {500, 300};
    panel->set_local_position({300, -120, 0});
    panel->set_local_scale({2, 2, 1});
    panel->add<SIZE_DELTA_Script>();
  }
  EXPECT_EQ(panel->parent(), canvas);
  EXPECT_EQ(canvas->children().back(), panel);
  // The panel's own offset (300, -120) and scale of 2 are dropped as well; only its size survives
  // the move.
  EXPECT_EQ(panel->local_position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(panel->local_scale(), (Vec3{1, 1, 1}));
  Rect r = panel->get<UIRect>()->canvas_rect();
  // Centred on (640, 360), a 500 by 300 panel starts at 640 - 250 = 390 and 360 - 150 = 210.
  EXPECT_FLOAT_EQ(r.x, 390);
  EXPECT_FLOAT_EQ(r.y, 210);
  EXPECT_FLOAT_EQ(r.w, 500);
  EXPECT_FLOAT_EQ(r.h, 300);
}

TEST_F(Panels, FrameTextSitsInTheCanvasTopLeftCorner) {
  SceneObject* set = engine.instantiate("100_Common_Prefab/Frame_Text_Set");
  ASSERT_NE(set, nullptr);
  set->set_parent(canvas, true);
  // Position and scale are reset after attaching, so the layout measured below comes from the
  // prefab's own rectangles.
  set->set_local_position({0, 0, 0});
  set->set_local_scale({1, 1, 1});
  SceneObject* frame = set->find_child("Frame_Text");
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->get<Text>(), nullptr);
  Rect r = frame->get<UIRect>()->canvas_rect();
  EXPECT_LT(r.x, 40);
  // y points up on a canvas 720 high, so the text's upper edge is y + h, and it must lie within 30
  // of the top without passing it.
  EXPECT_GT(r.y + r.h, 690);
  EXPECT_LE(r.y + r.h, 720);
}

}  // namespace
