// Popups: every answer closes only its own popup, Yes notifies the target first, the back key
// closes every open popup in one frame without notifying, and an open popup blocks the UI under it.
#include <gtest/gtest.h>

#include "ui/note_popup_panel_script.h"
#include "ui/ui_fixture.h"

using namespace ud;

namespace {

// The target of a popup's Yes; notes whether the popup still existed when it was told.
class YesTarget : public Component {
 public:
  int notified = 0;
  const SceneObject* popup = nullptr;
  bool popup_was_open = false;
  YesTarget() {
    handle("Note_Popup_Button_Event", [this] {
      ++notified;
      popup_was_open = popup && !popup->destroyed();
    });
  }
};

class Popups : public test::UiScene {
 protected:
  // As the common OK popup is opened: placed, shown, raised, its note and target set.
  NOTE_POPUP_Panel_Script& open_ok_popup(const std::string& note, SceneObject* target) {
    SceneObject& o = place("100_Common_Prefab/Note_OK_Popup_Panel");
    auto* popup = o.get<NOTE_POPUP_Panel_Script>();
    popup->Panel_View(true);
    popup->Panel_View_SetAsLastSibling();
    popup->Note_Text_Init(note, target);
    return *popup;
  }
  // A question popup with Yes and No buttons that report to it.
  NOTE_POPUP_Panel_Script& open_question(SceneObject* target) {
    Engine::Build build(engine);
    SceneObject& o = engine.create("Question_Popup", canvas);
    auto& r = o.add<UIRect>();
    r.stretch();
    r.raycast_target = true;
    auto& popup = o.add<NOTE_POPUP_Panel_Script>();
    button("Yes_Button", o, {-150, 0}, &o);
    button("No_Button", o, {150, 0}, &o);
    popup.Note_Text_Init(target);
    return popup;
  }
  YesTarget& target() {
    SceneObject& o = engine.create("Operation_Script");
    return o.add<YesTarget>();
  }
  bool exists(Id id) const { return engine.find_by_id(id) != nullptr; }
};

TEST_F(Popups, BackKeyClosesEveryOpenPopupInOneFrameWithoutNotifying) {
  YesTarget& t = target();
  Id a = open_ok_popup("first", &t.object()).object().id();
  Id b = open_ok_popup("second", &t.object()).object().id();
  engine.step(1.0f / 60);
  ASSERT_TRUE(exists(a) && exists(b));
  test::press_back(engine);
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(exists(b));
  EXPECT_EQ(t.notified, 0);
}

TEST_F(Popups, OkClosesOnlyTheTopPopupWithAClickAndNothingUnderItIsPressed) {
  SceneObject& menu = engine.create("Menu");
  auto& menu_log = menu.add<test::ReportLog>();
  // Right where the popups' OK buttons lie.
  button("Under_Button", menu, {0, -200 + 36 + 44});
  SoundManager& player = player_with_long_click();

  NOTE_POPUP_Panel_Script& first = open_ok_popup("first", nullptr);
  NOTE_POPUP_Panel_Script& second = open_ok_popup("second", nullptr);
  EXPECT_EQ(first.Note_Text->text, "first");
  SceneObject* ok = second.object().find_descendant("OK_Button");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(engine.ui().hit_test(test::screen_center(*ok)) == ok->get<UIRect>());
  Id a = first.object().id(), b = second.object().id();

  Vec2 ok_at = test::screen_center(*ok);
  test::tap(engine, *ok);
  EXPECT_TRUE(exists(a));
  EXPECT_FALSE(exists(b));
  EXPECT_TRUE(menu_log.got.empty());
  EXPECT_EQ(player.Audio_Source_Effect->voice_count(), 1);

  test::tap(engine, *first.object().find_descendant("OK_Button"));
  EXPECT_FALSE(exists(a));
  EXPECT_TRUE(menu_log.got.empty());
  test::tap_at(engine, ok_at);  // with no popup left, the spot is the menu's button
  EXPECT_EQ(menu_log.got, (std::vector<std::string>{"down Under_Button", "up Under_Button"}));
}

TEST_F(Popups, AnswersCloseThePopupAndOnlyYesNotifiesItsTarget) {
  struct Case {
    const char* answer;
    bool with_target;
    int notified;
    int errors;
  };
  const Case cases[] = {{"Yes_Button", true, 1, 0}, {"No_Button", true, 0, 0}, {"Yes_Button", false, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.with_target ? " with a target" : " without a target"));
    YesTarget& t = target();
    NOTE_POPUP_Panel_Script& popup = open_question(c.with_target ? &t.object() : nullptr);
    t.popup = &popup.object();
    Id id = popup.object().id();
    test::LogCapture logs;
    test::tap(engine, *popup.object().find_child(c.answer));
    EXPECT_EQ(t.notified, c.notified);
    if (c.notified) {
      EXPECT_TRUE(t.popup_was_open);  // told first, closed after
    }
    EXPECT_FALSE(exists(id));
    EXPECT_EQ(logs.count(LogLevel::Error, ""), c.errors) << logs.all();
    t.object().destroy();
  }
}

TEST_F(Popups, YesAfterTheTargetWasDestroyedIsLoggedAndStillCloses) {
  YesTarget& t = target();
  NOTE_POPUP_Panel_Script& popup = open_question(&t.object());
  Id id = popup.object().id();
  t.object().destroy();
  engine.step(1.0f / 60);  // the target is freed
  test::LogCapture logs;
  test::tap(engine, *popup.object().find_child("Yes_Button"));
  EXPECT_EQ(logs.count(LogLevel::Error, "its target is gone"), 1) << logs.all();
  EXPECT_EQ(logs.count(LogLevel::Error, ""), 1) << logs.all();
  EXPECT_FALSE(exists(id));
}

TEST_F(Popups, OtherNamesLeaveThePopupAndTheTargetOnlyFormKeepsTheNote) {
  YesTarget& t = target();
  NOTE_POPUP_Panel_Script& popup = open_ok_popup("keep me", nullptr);
  popup.Note_Text_Init(&t.object());
  EXPECT_EQ(popup.Note_Text->text, "keep me");
  EXPECT_EQ(popup.SendMessage_Transform, &t.object());

  engine.send_message(popup.object(), "Button_Up_Event", "Shop_Button");
  engine.send_message(popup.object(), "Button_Down_Event", "OK_Button");
  engine.step(1.0f / 60);
  EXPECT_TRUE(exists(popup.object().id()));
  EXPECT_EQ(t.notified, 0);
}

}  // namespace
