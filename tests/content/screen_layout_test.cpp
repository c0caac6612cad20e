// The screens as a player reads them, in every language: texts laid out where the renderer draws
// them never overlap each other or the icons beside them, and the screens say what the player
// needs to know (how many flashbangs they own and what one more costs, a gun's price, why the
// gold panel opened, which day arrows do nothing, the day and health in their language).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "ui/text_ids.h"
#include "content/view_effects.h"
#include "core/link_script.h"
#include "engine/text/text_render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

struct Language {
  SystemLanguage system;
  const char* code;
};
const std::vector<Language> kLanguages = {
    {SystemLanguage::Other, "en"},      {SystemLanguage::Korean, "kr"},
    {SystemLanguage::Japanese, "jp"},   {SystemLanguage::ChineseSimplified, "zhhans"},
    {SystemLanguage::ChineseTraditional, "zhhant"}, {SystemLanguage::Portuguese, "pt"},
    {SystemLanguage::Spanish, "es"},    {SystemLanguage::Indonesian, "id"},
    {SystemLanguage::French, "fr"},     {SystemLanguage::German, "de"},
    {SystemLanguage::Italian, "it"},    {SystemLanguage::Russian, "ru"},
    {SystemLanguage::Thai, "th"},       {SystemLanguage::Turkish, "tr"},
    {SystemLanguage::Vietnamese, "vi"}};

std::string describe(const Rect& r) {
  return "(" + std::to_string(std::lround(r.x)) + ", " + std::to_string(std::lround(r.y)) + ", " +
         std::to_string(std::lround(r.w)) + " x " + std::to_string(std::lround(r.h)) + ")";
}

bool under(const SceneObject& o, const SceneObject& ancestor) {
  for (const SceneObject* p = o.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

Rect grown(Rect r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.x + inner.w <= outer.x + outer.w + 0.5f &&
         inner.y + inner.h <= outer.y + outer.h + 0.5f;
}

class ScreenLayout : public test::GameFixture {
 protected:
  static void SetUpTestSuite() {
    auto made = TextEngine::create();
    if (made) text_ = std::move(*made);
  }
  static void TearDownTestSuite() { text_.reset(); }
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_NE(text_, nullptr) << "no text engine";
  }

  void start_in(const Language& l) {
    engine.reset();
    next_language = l.system;
    make_engine();
    start_game();
    Link_Script::of(*engine).User_Review = 1;
    ASSERT_TRUE(run_until(GAME_STATE::MAIN_MENU));
  }

  // Where the renderer draws a label's words at the reference size, where a canvas unit is a
  // pixel: the same fit and placement it uses.
  Rect drawn(const Text& t) {
    const Rect box = t.object().get<UIRect>()->canvas_rect();
    const int size = static_cast<int>(std::lround(t.font_size));
    const int min = std::min(size, static_cast<int>(std::ceil(readable_text_size(t.font_size) - 0.01f)));
    TextLayout l = text_->fit({t.text, engine->ui().text_language(), t.bold, size, min, std::floor(box.w),
                               std::floor(box.h)});
    return text_rect(l, box, t.align);
  }

  struct Shown {
    const Text* text;
    Rect at;
  };
  // The texts on screen now, in drawing order: live, with words and colour, and not wholly under
  // an opaque image drawn after them.
  std::vector<Shown> visible_texts() {
    const std::vector<SceneObject*> order = engine->ui().draw_order();
    std::vector<Shown> out;
    for (size_t i = 0; i < order.size(); ++i) {
      const Text* t = order[i]->get<Text>();
      if (!t || !t->enabled() || t->text.empty() || t->color.a < 0.05f) continue;
      const Rect at = drawn(*t);
      bool hidden = false;
      for (size_t j = i + 1; j < order.size() && !hidden; ++j) {
        const Image* im = order[j]->get<Image>();
        hidden = im && im->enabled() && im->color.a >= 0.99f && im->fill_amount >= 1 &&
                 contains(order[j]->get<UIRect>()->canvas_rect(), at);
      }
      if (!hidden) out.push_back({t, at});
    }
    return out;
  }

  void expect_no_text_overlaps(const std::string& where) {
    const std::vector<Shown> shown = visible_texts();
    EXPECT_FALSE(shown.empty()) << where;
    for (size_t a = 0; a < shown.size(); ++a)
      for (size_t b = a + 1; b < shown.size(); ++b)
        EXPECT_FALSE(shown[a].at.overlaps(shown[b].at))
            << where << ": \"" << shown[a].text->text << "\" " << describe(shown[a].at) << " overlaps \""
            << shown[b].text->text << "\" " << describe(shown[b].at);
  }

  Rect rect_of(const std::string& name) { return engine->find(name)->get<UIRect>()->canvas_rect(); }

  static inline std::unique_ptr<TextEngine> text_;
};

// Given up on day 1, with the help plate still up: the game-over caption, the panel's title, hint
// and buttons, and what the dimmed play screen still shows all stand apart. The panel's words
// stand on a card of their own, which keeps clear of the caption, and it tells the day's score.
TEST_F(ScreenLayout, NoTwoTextsOfTheGameOverScreenOverlap) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.code);
    ASSERT_NO_FATAL_FAILURE(start_in(l));
    ASSERT_NO_FATAL_FAILURE(enter_day());
    game->Player_Score = 12345;  // as kills would have made it
    tap_button("Option_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
    tap_button("GIVEUP_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_OVER));
    engine->run_seconds(3.1f);
    ASSERT_TRUE(game->GameOver_UI_OJ->live());
    ASSERT_TRUE(game->Fail_Text_OJ->live()) << "the caption stays up under the panel";
    expect_no_text_overlaps("game over");

    SceneObject* card_object = engine->find("GameOver_Card");
    ASSERT_NE(card_object, nullptr) << "the panel has no card of its own";
    const Image& card = *card_object->get<Image>();
    EXPECT_GE(card.color.a, 0.95f) << "the dimmed play screen shows through the card";
    const Rect on = rect_of("GameOver_Card");
    const Rect caption = drawn(*game->Fail_Text_OJ->get<Text>());
    EXPECT_FALSE(caption.overlaps(grown(on, 16))) << "the caption " << describe(caption) << " meets the card " << describe(on);
    bool score_shown = false;
    for (const Shown& shown : visible_texts()) {
      if (!under(shown.text->object(), *game->GameOver_UI_OJ)) continue;
      EXPECT_TRUE(contains(on, shown.at)) << "\"" << shown.text->text << "\" " << describe(shown.at) << " is off the card";
      score_shown = score_shown || shown.text->text == "12,345";
    }
    EXPECT_TRUE(score_shown) << "the day's score is not on the panel";
  }
}

// The pause screen's two pages in every language: no two texts meet, and every caption and
// value (the longest each row can show, "UNLIMITED" for the frame cap) stays inside the box and
// every value inside its button.
TEST_F(ScreenLayout, BothOptionPagesKeepTheirTextsApartAndInside) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.code);
    ASSERT_NO_FATAL_FAILURE(start_in(l));
    ASSERT_NO_FATAL_FAILURE(enter_day());
    tap_button("Option_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
    expect_no_text_overlaps("options");
    tap_button("Option_More_Button");
    frames(1);
    // Every row stepped to the value whose text is longest in this language.
    for (const char* row : {"Option_Fullscreen_Button", "Option_VSync_Button", "Option_Frame_Cap_Button",
                            "Option_Render_Scale_Button", "Option_Invert_Look_Button",
                            "Option_Reduced_Flashes_Button", "Option_Rumble_Button"}) {
      const Text& value = *engine->find(row)->get_in_children<Text>().front();
      float widest = 0;
      std::string longest;
      for (int step = 0; step < 6; ++step) {
        if (drawn(value).w > widest) widest = drawn(value).w, longest = value.text;
        tap_button(row);
        frames(1);
      }
      while (value.text != longest) {
        tap_button(row);
        frames(1);
      }
      EXPECT_TRUE(contains(rect_of(row), drawn(value))) << row << " \"" << value.text << "\" "
                                                        << describe(drawn(value)) << " leaves its button";
    }
    expect_no_text_overlaps("options, second page");
    const Rect box = rect_of("Option_UI_Box");
    for (const Shown& shown : visible_texts()) {
      if (!under(shown.text->object(), *game->Option_UI_OJ)) continue;
      EXPECT_TRUE(contains(box, shown.at)) << "\"" << shown.text->text << "\" " << describe(shown.at) << " is off the box";
    }
  }
}

// A locked entry's caption and price keep clear of the padlock however long its language makes
// the caption, and the gun-selection screen's texts stand apart, locked or open.
TEST_F(ScreenLayout, GunListCaptionsKeepClearOfThePadlockAndOfEachOther) {
  constexpr float kClearance = 8;
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.code);
    ASSERT_NO_FATAL_FAILURE(start_in(l));
    tap_button("Tap_To_Start_Button");
    ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
    for (int i = 1; i < 6; ++i) {
      const std::string n = std::to_string(i);
      const Text& caption = *engine->find("Gun_Unlock_Text_" + n)->get<Text>();
      ASSERT_TRUE(caption.object().live() && caption.enabled()) << "entry " << n << " is locked on day 1";
      const Rect words = drawn(caption);
      for (const std::string part : {"Lock_Body_", "Lock_Shackle_"}) {
        const Rect lock = rect_of(part + n);
        EXPECT_FALSE(words.overlaps(grown(lock, kClearance)))
            << "\"" << caption.text << "\" " << describe(words) << " touches " << part << n << " " << describe(lock);
      }
      EXPECT_TRUE(contains(rect_of("Gun_List_" + n), words)) << caption.text << " runs off its card";
      // What it will cost once unlocked, on the locked card, clear of the padlock too.
      Link_Script& link = Link_Script::of(*engine);
      const std::string price = link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Gun_Use_Price[static_cast<size_t>(i)]);
      int showing = 0;
      for (const Shown& shown : visible_texts()) {
        if (shown.text->text != price || !contains(rect_of("Gun_List_" + n), shown.at)) continue;
        ++showing;
        EXPECT_FALSE(shown.at.overlaps(grown(rect_of("Lock_Body_" + n), kClearance))) << price;
      }
      EXPECT_EQ(showing, 1) << "locked entry " << n << " does not show its price " << price;
    }
    expect_no_text_overlaps("locked gun list");
    // The banner's strip at the top centre covers none of the list's words.
    const Rect banner = rect_of("Banner_Area");
    for (const Shown& shown : visible_texts())
      EXPECT_FALSE(shown.at.overlaps(banner)) << "\"" << shown.text->text << "\" " << describe(shown.at)
                                              << " is under the banner " << describe(banner);
    Link_Script::of(*engine).User_MAX_Day = 100;
    Link_Script::of(*engine).User_Gun_Buy_Check = {1, 1, 0, 1, 0, 0};
    game->Gun_Select_List_Init();
    expect_no_text_overlaps("open gun list");
  }
}

// "x10" is what the player owns, under a caption saying so; the buy button says it buys one and
// carries the price on it, so "x10" and "250" no longer read as a pack of ten for 250.
TEST_F(ScreenLayout, TheFlashbangCardShowsTheCountOwnedAndOneForThePrice) {
  ASSERT_NO_FATAL_FAILURE(start_in(kLanguages[0]));
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  frames(1);
  ASSERT_EQ(game->Flashbang_Count->text, "x10");
  ASSERT_EQ(game->Flashbang_Price->text, "250");

  const Rect button = rect_of("Flashbang_Button");
  const Rect price = drawn(*game->Flashbang_Price);
  const Rect count = drawn(*game->Flashbang_Count);
  EXPECT_TRUE(contains(button, price)) << "the price " << describe(price) << " is not on the buy button " << describe(button);
  EXPECT_TRUE(contains(button, rect_of("Flashbang_Price_Coin")));
  EXPECT_FALSE(price.overlaps(rect_of("Flashbang_Price_Coin"))) << "the coin covers the number";
  EXPECT_FALSE(count.overlaps(button));

  const Text* words = nullptr;
  const Text* owned = nullptr;
  for (LANGUAGE_Script* l : engine->find("Flashbang_Shop")->get_in_children<LANGUAGE_Script>()) {
    if (l->Text_Index == text::kBuyOne) words = l->Language_Text;
    if (l->Text_Index == text::kOwned) owned = l->Language_Text;
  }
  ASSERT_NE(words, nullptr) << "the buy button does not say how many it buys";
  EXPECT_EQ(words->text, "BUY 1");
  EXPECT_TRUE(contains(button, drawn(*words)));
  ASSERT_NE(owned, nullptr) << "nothing says the count is what the player owns";
  EXPECT_EQ(owned->text, "OWNED");
  const Rect caption = drawn(*owned);
  EXPECT_GE(caption.y, count.y + count.h - 1) << "the caption stands over the count";
  EXPECT_LT(caption.y - (count.y + count.h), 24) << "and right over it";
  EXPECT_TRUE(caption.x < count.x + count.w && count.x < caption.x + caption.w);

  tap_button("Flashbang_Button");  // 0 gold: nothing bought
  Link_Script::of(*engine).User_Gold = 300;
  tap_button("Shop_Exit_Button");
  tap_button("Flashbang_Button");
  frames(1);
  EXPECT_EQ(game->Flashbang_Count->text, "x11") << "BUY 1 adds one";
}

TEST_F(ScreenLayout, ThePurchasePopupShowsThePriceOfItsGun) {
  ASSERT_NO_FATAL_FAILURE(start_in(kLanguages[0]));
  Link_Script& link = Link_Script::of(*engine);
  link.User_MAX_Day = 100;
  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  for (int entry = 1; entry < 6; ++entry) {
    SCOPED_TRACE(entry);
    tap_button("Gun_List_" + std::to_string(entry));
    ASSERT_TRUE(game->Gunbuy_OJ->live());
    const std::string price = link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Gun_Use_Price[static_cast<size_t>(entry)]);
    int showing = 0;
    for (const Shown& s : visible_texts())
      if (s.text->text == price && contains(rect_of("Gunbuy_Box"), s.at)) ++showing;
    EXPECT_EQ(showing, 1) << "the popup does not show " << price;
    tap_button("Gunbuy_Exit_Button");
  }
}

// The gold panel opened by a purchase the player cannot pay says why; opened by the gold button
// it does not.
TEST_F(ScreenLayout, TooLittleGoldOpensTheGoldPanelSayingWhy) {
  ASSERT_NO_FATAL_FAILURE(start_in(kLanguages[11]));  // ru
  Link_Script& link = Link_Script::of(*engine);
  link.User_MAX_Day = 10;
  link.User_Gold = 200;
  std::string why;
  ASSERT_TRUE(Find_Language_Text(*engine, text::kNotEnoughGold, why));
  auto says_why = [&] {
    for (const Shown& s : visible_texts())
      if (s.text->text == why && contains(rect_of("Shop_Panel_Box"), s.at)) return true;
    return false;
  };
  tap_button("Top_Gold_Button");
  ASSERT_TRUE(game->Shop_Panel_OJ->live());
  EXPECT_FALSE(says_why()) << "opened by choice, nothing was refused";
  tap_button("Shop_Exit_Button");

  tap_button("Tap_To_Start_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GUN_SELECT));
  tap_button("Flashbang_Button");
  ASSERT_TRUE(game->Shop_Panel_OJ->live());
  EXPECT_TRUE(says_why()) << "a flashbang for 250 with 200 gold";
  EXPECT_EQ(link.User_Gold, 200);
  tap_button("Shop_Exit_Button");
  tap_button("Top_Gold_Button");
  EXPECT_FALSE(says_why()) << "the reason goes with the purchase that gave it";
  tap_button("Shop_Exit_Button");

  tap_button("Gun_List_1");
  tap_button("Gunbuy_Buy_Button");
  ASSERT_TRUE(game->Shop_Panel_OJ->live());
  EXPECT_TRUE(says_why()) << "a gun for 1,000 with 200 gold";
}

TEST_F(ScreenLayout, TheDayArrowsLookDisabledWhileThereIsNoOtherDay) {
  for (int max_day : {1, 2, 30}) {
    SCOPED_TRACE(max_day);
    ASSERT_NO_FATAL_FAILURE(start_in(kLanguages[0]));
    Link_Script::of(*engine).User_MAX_Day = max_day;
    frames(1);
    const Image& start = *engine->find("Tap_To_Start_Button")->get<Image>();
    for (const char* name : {"Left_Button", "Right_Button"}) {
      SceneObject& arrow = *engine->find(name);
      const Image& plate = *arrow.get<Image>();
      const Text& label = *arrow.get_in_children<Text>().front();
      auto* look = arrow.get<content::Day_Arrow_View>();
      ASSERT_NE(look, nullptr) << name;
      EXPECT_EQ(look->disabled(), max_day == 1) << name;
      if (max_day == 1) {
        EXPECT_LT(plate.color.a, 0.5f * start.color.a) << name << " looks as pressable as the start button";
        EXPECT_LT(label.color.a, 0.5f) << name;
      } else {
        EXPECT_FLOAT_EQ(plate.color.a, 1) << name;
        EXPECT_FLOAT_EQ(label.color.a, 1) << name;
      }
    }
  }
}

// "DAY" and "HP" on the play screen are words of each language, with the number where that
// language puts it.
TEST_F(ScreenLayout, ThePlayScreenNamesTheDayAndHealthInTheLanguage) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.code);
    ASSERT_NO_FATAL_FAILURE(start_in(l));
    ASSERT_NO_FATAL_FAILURE(enter_day());
    engine->run_seconds(2);
    const auto& table = *(*ALLDATA::of(*engine).TEXT_DATA)[static_cast<size_t>(Link_Script::of(*engine).Option_Language)];
    auto filled = [&](int idx, const std::string& n) {
      std::string t = table.at(idx).Text_Data;
      return t.replace(t.find("{0}"), 3, n);
    };
    EXPECT_EQ(game->Now_Day_UI_Text->text, filled(text::kDayNumber, "1"));
    EXPECT_EQ(game->Player_HP_UI_Text->text, filled(text::kHealth, "100"));
    if (std::string(l.code) != "en") {
      EXPECT_EQ(game->Now_Day_UI_Text->text.find("DAY"), std::string::npos) << game->Now_Day_UI_Text->text;
      EXPECT_NE(game->Player_HP_UI_Text->text.rfind("HP ", 0), 0u) << game->Player_HP_UI_Text->text;
    } else {
      EXPECT_EQ(game->Now_Day_UI_Text->text, "DAY 1");
      EXPECT_EQ(game->Player_HP_UI_Text->text, "HP 100");
    }
    expect_no_text_overlaps("play");
  }
}

}  // namespace
