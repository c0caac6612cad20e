// The app context's UI services in the game scene: placing a template under the UI root, the
// common OK popup, and the frame-rate view.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/link_script.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"
#include "ui/note_popup_panel_script.h"

using namespace ud;

namespace {

// Calls the UI services of Link_Script in a started game and checks what they leave under the
// scene object named "Canvas". The fixture starts the game, waits for the main menu and looks the
// canvas up once, so the tests share that pointer. Each test then calls a service and reads the
// result back from the scene tree, where the canvas's last child is expected to be the object
// placed or raised last.
class UiServices : public test::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    start_game();
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
    canvas = engine->find("Canvas");
    ASSERT_NE(canvas, nullptr);
  }
  SceneObject* canvas = nullptr;
};

TEST_F(UiServices, PrefabLoadPlacesEachNewObjectAtTheRootsCentreWithItsOwnSize) {
  // Off-centre, scaled and sized, as a template may be authored.
  engine->register_template("9_Test_Prefab/Sign", [](Engine& e) -> SceneObject& {
    SceneObject& o = e.create("Sign");
    o.add<UIRect>().size = {300, 120};
    o.set_local_position({50, -40, 0});
    o.set_local_scale({2, 2, 1});
    return o;
  });
  Link_Script& link = Link_Script::of(*engine);
  SceneObject* a = link.Prefab_Load("9_Test_Prefab/", "Sign");
  SceneObject* b = link.Prefab_Load("9_Test_Prefab/", "Sign");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b) << "each call makes a new object";
  for (SceneObject* o : {a, b}) {
    EXPECT_EQ(o->parent(), canvas);
    EXPECT_EQ(o->local_position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(o->local_scale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(o->get<UIRect>()->size, (Vec2{300, 120}));
  }
  EXPECT_EQ(canvas->children().back(), b);

  // Capturing starts after the two good loads, so the message looked for below comes from the
  // missing template.
  test::LogCapture logs;
  EXPECT_EQ(link.Prefab_Load("9_Test_Prefab/", "Missing"), nullptr);
  EXPECT_TRUE(logs.contains("9_Test_Prefab/Missing")) << logs.all();
}

TEST_F(UiServices, OkPopupShowsItsNoteOnTopAndOkClosesOnlyIt) {
  Link_Script& link = Link_Script::of(*engine);
  // Popups already under the canvas are remembered by pointer, so that only the two made here are
  // counted.
  const auto before = canvas->get_in_children<NOTE_POPUP_Panel_Script>();
  link.Common_OK_Popup_View("first");
  link.Common_OK_Popup_View("second");
  std::vector<NOTE_POPUP_Panel_Script*> popups;
  for (NOTE_POPUP_Panel_Script* p : canvas->get_in_children<NOTE_POPUP_Panel_Script>())
    if (std::find(before.begin(), before.end(), p) == before.end()) popups.push_back(p);
  // Fatal on a mismatch, because both elements are indexed next; their order relies on the search
  // listing earlier children first.
  ASSERT_EQ(popups.size(), 2u);
  NOTE_POPUP_Panel_Script& first = *popups[0];
  NOTE_POPUP_Panel_Script& second = *popups[1];
  EXPECT_EQ(first.Note_Text->text, "first");
  EXPECT_EQ(second.Note_Text->text, "second");
  EXPECT_EQ(second.SendMessage_Transform, nullptr) << "OK only closes it";
  EXPECT_EQ(second.object().parent(), canvas);
  EXPECT_EQ(canvas->children().back(), &second.object());
  EXPECT_TRUE(second.object().live());

  // The ids are taken while both popups live: after a tap the references may dangle, whereas an id
  // can still be looked up.
  Id a = first.object().id(), b = second.object().id();
  ASSERT_NO_FATAL_FAILURE(tap_object(*second.object().find_descendant("OK_Button")));
  EXPECT_EQ(engine->find_by_id(b), nullptr);
  ASSERT_NE(engine->find_by_id(a), nullptr);
  ASSERT_NO_FATAL_FAILURE(tap_object(*first.object().find_descendant("OK_Button")));
  EXPECT_EQ(engine->find_by_id(a), nullptr);
  EXPECT_EQ(state(), GAME_STATE::MAIN_MENU) << "the menu under the popups was not pressed";
}

TEST_F(UiServices, FrameViewCountsTheFramesOfEachSecondAndStaysOnTop) {
  Link_Script& link = Link_Script::of(*engine);
  link.FrameView();
  SceneObject* view = engine->find("Frame_Text_Set");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parent(), canvas);
  EXPECT_EQ(view->local_position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(view->local_scale(), (Vec3{1, 1, 1}));
  Text* text = view->find_descendant("Frame_Text")->get<Text>();
  // The starting text is kept for comparison, so the test assumes nothing about what it says.
  const std::string before = text->text;

  // Quarter-second frames: three are counted, the fourth reaches the second and shows them.
  link.Common_OK_Popup_View("over the view");
  for (int i = 0; i < 3; ++i) {
    engine->step(0.25f);
    link.FrameView();
  }
  EXPECT_EQ(text->text, before) << "nothing shown within the first second";
  EXPECT_NE(canvas->children().back(), view);
  // Time reaches 4 x 0.25 = 1 s here; the frame that completes the second is not itself counted,
  // hence 3.
  engine->step(0.25f);
  link.FrameView();
  EXPECT_EQ(text->text, "Frame : 3");
  EXPECT_EQ(canvas->children().back(), view) << "raised when it refreshes";
  // Eight steps of 0.125 s make the next second: seven count and the eighth shows them. A count
  // carried over would give more than 7. Both step lengths are exact in binary, so the sums hit 1
  // without rounding.
  for (int i = 0; i < 8; ++i) {
    engine->step(0.125f);
    link.FrameView();
  }
  EXPECT_EQ(text->text, "Frame : 7") << "the count and the time start again after each second";

  int views = 0;
  for (SceneObject* o : canvas->children()) views += o->name() == "Frame_Text_Set";
  EXPECT_EQ(views, 1) << "made once, then reused";
}

}  // namespace
