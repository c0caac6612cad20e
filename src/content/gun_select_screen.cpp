// The gun-selection screen: six gun entries in two columns around the flashbang shop, and the
// gun purchase popup with a picture and the price of each gun that can be bought.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "content/gun_pictures.h"
#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "content/view_effects.h"
#include "flow/gameplay_script.h"
#include "flow/gun_select_list_script.h"

namespace ud::content {
namespace {

constexpr int kGuns = 6;

// Each gun's plate colour, so the six read apart at a glance; light enough for the dark metal
// of the guns to stand out on it.
constexpr std::array<Color, kGuns> kGunColor = {{{0.36f, 0.42f, 0.5f, 1},
                                                  {0.24f, 0.47f, 0.49f, 1},
                                                  {0.52f, 0.37f, 0.26f, 1},
                                                  {0.43f, 0.47f, 0.3f, 1},
                                                  {0.45f, 0.32f, 0.5f, 1},
                                                  {0.58f, 0.39f, 0.2f, 1}}};
constexpr float kPictureAspect = static_cast<float>(kGunPictureWidth) / kGunPictureHeight;

// A plate in the gun's colour with the picture of its model, as wide as the plate allows above
// `caption_room` canvas units kept free at its bottom.
Image& gun_picture(Engine& e, const std::string& name, SceneObject& parent, const At& at, int gun,
                   const std::string& model, float caption_room = 0) {
  Image& p = plate(e, name, parent, at, kGunColor[static_cast<size_t>(gun)], 12);
  const float w = std::min(at.size.x - 4, (at.size.y - 4 - caption_room) * kPictureAspect);
  Image& picture = plate(e, name + "_Model", p.object(), centre({0, caption_room / 2}, {w, w / kPictureAspect}),
                         {1, 1, 1, 1}, 0);
  if (!model.empty()) picture.sprite = gun_picture_path(model);
  return p;
}

// The model of each entry's gun, or empty names (plain plates) when the table cannot say.
std::vector<std::string> entry_models(ScreenBuild& s) {
  auto models = gun_list_models(s.engine, s.gameplay.Use_Weapon_Index);
  if (models) return *models;
  log_error("gun list pictures: " + models.reason());
  return std::vector<std::string>(kGuns);
}

// Entry i: the "Gun_List_i" button carrying the entry's component and its four states.
void build_entry(ScreenBuild& s, SceneObject& screen, int i, const std::string& model) {
  Engine& e = s.engine;
  const std::string n = std::to_string(i);
  const float x = i % 2 == 0 ? -370.0f : 370.0f;
  const float y = 170.0f - 170.0f * static_cast<float>(i / 2);
  Button_Script& b = button(e, "Gun_List_" + n, screen, centre({x, y}, {460, 150}), s.operation,
                            {0.14f, 0.14f, 0.17f, 1});
  SceneObject& card = b.object();
  auto& entry = card.add<GUN_SELECT_LIST_Script>();

  gun_picture(e, "Gun_Picture_" + n, card, {{0, 0.5f}, {14, 0}, {150, 118}}, i, model);
  label(e, "Gun_List_" + n + "_Label", card, {{0, 1}, {180, -16}, {268, 44}}, text::kGunName + i, 28,
        theme::kLabel, TextAlign::Left)
      .bold = true;

  SceneObject& use = group(e, "Use_" + n, card);
  entry.Use_OJ = &use;
  Text& ready = label(e, "Gun_Free_Text_" + n, use, {{0, 0}, {180, 14}, {268, 52}}, text::kReady, 30,
                      {0.45f, 0.9f, 0.5f, 1}, TextAlign::Left);
  ready.bold = true;
  entry.Gun_Free_Text_OJ = &ready.object();
  // The price first, the word at the card's edge, where a longer translation has room.
  entry.Gold_Icon_Img_OJ = &coin(e, "Gold_Icon_Img_" + n, use, {{0, 0}, {180, 20}, {40, 40}}).object();
  Text& price = label(e, "Gun_Price_Text_" + n, use, {{0, 0}, {226, 14}, {110, 52}}, -1, 30,
                      theme::kGold, TextAlign::Left);
  price.bold = true;
  entry.Gun_Price_Text = &price;
  Text& buy = label(e, "Gun_Use_Text_" + n, use, {{1, 0}, {-14, 14}, {110, 52}}, text::kBuy, 28,
                    theme::kLabel, TextAlign::Right);
  buy.bold = true;
  entry.Gun_Use_Text_OJ = &buy.object();

  // The locked overlay dims the card but lets the finger through to it. The padlock sits on the
  // gun's picture, so the caption has the card's whole text column, however long its language
  // makes it.
  Image& lock = plate(e, "Unlock_" + n, card, {{0.5f, 0.5f}, {0, 0}, {460, 150}}, {0, 0, 0, 0.72f}, 12);
  entry.Unlock_OJ = &lock.object();
  Image& shackle = plate(e, "Lock_Shackle_" + n, lock.object(), {{0, 0}, {75, 70}, {28, 30}},
                         theme::kMuted, 12);
  plate(e, "Lock_Shackle_Hole_" + n, shackle.object(), centre({0, -4}, {14, 22}), {0.1f, 0.1f, 0.1f, 1}, 6);
  plate(e, "Lock_Body_" + n, lock.object(), {{0, 0}, {67, 42}, {44, 36}}, theme::kMuted, 6);
  Text& unlock = label(e, "Gun_Unlock_Text_" + n, lock.object(), {{0, 0}, {180, 48}, {266, 38}},
                       text::kUnlockDay + i, 22, theme::kLabel, TextAlign::Left);
  unlock.bold = true;
  entry.Gun_Unlock_Text = &unlock;
  // Under the day it unlocks, what it will cost then, so a player can save up for it.
  coin(e, "Gun_Lock_Coin_" + n, lock.object(), {{0, 0}, {180, 14}, {32, 32}});
  Text& lock_price = label(e, "Gun_Lock_Price_Text_" + n, lock.object(), {{0, 0}, {220, 10}, {200, 40}}, -1,
                           26, theme::kGold, TextAlign::Left);
  lock_price.bold = true;
  auto& price_view = lock_price.object().add<Price_View>();
  price_view.entry = i;
  price_view.text = &lock_price;

  // As the list's redraw starts from: everything hidden, the caption off, no price.
  lock.object().set_active(false);
  unlock.set_enabled(false);
  use.set_active(false);
  ready.object().set_active(false);
  buy.object().set_active(false);
  entry.Gold_Icon_Img_OJ->set_active(false);
  s.gameplay.Gun_Select_List.push_back(&entry);
}

// The flashbang column reads top to bottom: what it is and how many the player owns, how to use
// it, then one button that buys one more for the price written on it.
void build_flashbang_shop(ScreenBuild& s, SceneObject& screen) {
  Engine& e = s.engine;
  Image& column = plate(e, "Flashbang_Shop", screen, centre({0, 0}, {220, 510}), theme::kPlate, 16);
  SceneObject& c = column.object();
  label(e, "Flashbang_Title", c, {{0.5f, 1}, {0, -12}, {200, 36}}, text::kFlashbang, 26).bold = true;
  Image& can = plate(e, "Flashbang_Icon", c, {{0.5f, 1}, {0, -58}, {56, 80}}, {0.72f, 0.75f, 0.78f, 1}, 10);
  plate(e, "Flashbang_Icon_Band", can.object(), centre({0, 6}, {56, 12}), theme::kBlood, 0);
  label(e, "Flashbang_Owned", c, {{0.5f, 1}, {0, -146}, {200, 28}}, text::kOwned, 20, theme::kMuted);
  Text& count = label(e, "Flashbang_Count", c, {{0.5f, 1}, {0, -176}, {200, 48}}, -1, 40);
  count.bold = true;
  s.gameplay.Flashbang_Count = &count;
  label(e, "Flashbang_Hint", c, {{0.5f, 1}, {0, -272}, {200, 56}}, text::kFlashbangHint, 20,
        theme::kMuted);

  Button_Script& buy = button(e, "Flashbang_Button", c, {{0.5f, 0}, {0, 12}, {196, 116}}, s.operation,
                              theme::kGood);
  SceneObject& b = buy.object();
  label(e, "Flashbang_Button_Label", b, {{0.5f, 1}, {0, -8}, {180, 40}}, text::kBuyOne, 30).bold = true;
  // The price under the words, coin and number centred together as one line.
  coin(e, "Flashbang_Price_Coin", b, {{0.5f, 0}, {-44, 18}, {36, 36}});
  Text& price = label(e, "Flashbang_Price", b, {{0.5f, 0}, {38, 12}, {104, 48}}, -1, 32, theme::kGold,
                      TextAlign::Left);
  price.bold = true;
  s.gameplay.Flashbang_Price = &price;
}

}  // namespace

void build_gun_select_screen(ScreenBuild& s, SceneObject& parent) {
  Engine& e = s.engine;
  SceneObject& screen = group(e, "Gun_Select_UI", parent);
  s.gameplay.Gun_Select_UI_OJ = &screen;
  // An opaque backdrop: the list is read, not played over, and it covers the options button.
  blocker(e, "Gun_Select_Backdrop", screen, theme::kBackdrop);
  text_button(e, "Gun_Select_Exit_Button", screen, {{0, 1}, {24, -16}, {160, 80}}, s.operation,
              theme::kQuiet, text::kBack, 30);
  // Below the banner's strip at the top centre.
  label(e, "Gun_Select_Title", screen, {{0, 1}, {208, -kBannerRoom}, {560, 56}}, text::kChooseGun, 40,
        theme::kLabel, TextAlign::Left)
      .bold = true;
  const std::vector<std::string> models = entry_models(s);
  for (int i = 0; i < kGuns; ++i) build_entry(s, screen, i, models[static_cast<size_t>(i)]);
  build_flashbang_shop(s, screen);
  screen.set_active(false);
}

void build_gunbuy_popup(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  SceneObject& pop = popup(e, "Gunbuy", s.canvas, {640, 500}, box);
  s.gameplay.Gunbuy_OJ = &pop;
  label(e, "Gunbuy_Title", *box, {{0.5f, 1}, {0, -24}, {600, 56}}, text::kBuyThisGun, 40).bold = true;
  // Picture j is of entry j + 1: entry 0 is owned from the start and never bought.
  const std::vector<std::string> models = entry_models(s);
  for (int j = 0; j + 1 < kGuns; ++j) {
    const std::string name = "Gunbuy_Img_" + std::to_string(j);
    Image& picture = gun_picture(e, name, *box, centre({0, 46}, {440, 210}), j + 1, models[static_cast<size_t>(j + 1)], 44);
    label(e, name + "_Name", picture.object(), {{0.5f, 0}, {0, 6}, {420, 40}}, text::kGunName + j + 1,
          30)
        .bold = true;
    // Its price under the picture, shown with it.
    coin(e, "Gunbuy_Price_Coin_" + std::to_string(j), picture.object(), {{0.5f, 0}, {-60, -50}, {36, 36}});
    Text& price = label(e, "Gunbuy_Price_Text_" + std::to_string(j), picture.object(),
                        {{0.5f, 0}, {44, -56}, {148, 48}}, -1, 34, theme::kGold, TextAlign::Left);
    price.bold = true;
    auto& view = price.object().add<Price_View>();
    view.entry = j + 1;
    view.text = &price;
    picture.object().set_active(false);
    s.gameplay.Gunbuy_Img_OJ.push_back(&picture.object());
  }
  text_button(e, "Gunbuy_Exit_Button", *box, {{0, 0}, {40, kPopupButtonBottom}, kPopupButton},
              s.operation, theme::kQuiet, text::kCancel, 32);
  text_button(e, "Gunbuy_Buy_Button", *box, {{1, 0}, {-40, kPopupButtonBottom}, kPopupButton},
              s.operation, theme::kGood, text::kBuy, 32);
}

}  // namespace ud::content
