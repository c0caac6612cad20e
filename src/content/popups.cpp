// The popups over the screens, each on a dim backdrop that takes every finger, the loading
// overlay of a video request, and the banner's area; the free-gold panel goes among them.
#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "core/link_script.h"
#include "core/string_format.h"
#include "flow/gameplay_script.h"
#include "ui/loading_rotation_panel_script.h"

namespace ud::content {
namespace {

// Four of the popups below open in this one box size, so they can share the places that follow; a
// change here moves the edges those places are measured from.
constexpr Vec2 kBox{680, 460};
// Each place is an anchor in the box, an offset from it and a size. Offsets point inward from the
// anchored edge: -28 goes down from the top, while the right button's -40 mirrors the left one's
// 40.
const At kTitle{{0.5f, 1}, {0, -28}, {620, 56}};
const At kMessage{{0.5f, 0.5f}, {0, 10}, {600, 110}};
const At kLeftButton{{0, 0}, {40, kPopupButtonBottom}, kPopupButton};
const At kRightButton{{1, 0}, {-40, kPopupButtonBottom}, kPopupButton};
const At kMiddleButton{{0.5f, 0}, {0, kPopupButtonBottom}, kPopupButton};

// popup() sets `box` through its last argument, so it must run before anything dereferences the
// pointer. The contents hang from the box, while the controller keeps the outer object, so
// switching that one shows or hides the whole panel.
void build_shop(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  s.gameplay.Shop_Panel_OJ = &popup(e, "Shop_Panel", s.canvas, kBox, box);
  label(e, "Shop_Title", *box, kTitle, text::kShopTitle, 40, theme::kGold).bold = true;
  // Shown only when a purchase opened the panel for want of gold, so the player knows why.
  Text& lack = label(e, "Shop_NoGold_Text", *box, {{0.5f, 1}, {0, -90}, {620, 40}}, text::kNotEnoughGold, 28,
                     {1, 0.42f, 0.36f, 1});
  lack.bold = true;
  lack.object().set_active(false);
  s.gameplay.Shop_NoGold_Text_OJ = &lack.object();
  // What a video pays, beside the coin.
  coin(e, "Shop_Coin", *box, centre({-70, 40}, {88, 88}));
  // Left-aligned so the number starts beside the coin at any length: the coin spans -114 to -26
  // and this label -15 to 135, leaving a gap of 11. Text index -1 marks a label written by code.
  Text& pays = label(e, "Shop_Gold_Amount", *box, centre({60, 40}, {150, 84}), -1, 44, theme::kGold, TextAlign::Left);
  pays.bold = true;
  // Free_Gold is read once, while the scene is built, so Link_Script must already hold its
  // configured value by then.
  pays.text = "x" + format_number(STRING_FORMAT::INTEGER_COMMA, int64_t{Link_Script::of(e).Free_Gold});
  label(e, "Shop_Text", *box, centre({0, -50}, {600, 90}), text::kShopText, 28);
  text_button(e, "Shop_Exit_Button", *box, kLeftButton, s.operation, theme::kQuiet, text::kClose, 32);
  text_button(e, "Shop_FreeGold_Button", *box, kRightButton, s.operation, theme::kGood, text::kWatchVideo, 30);
}

void build_review(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  s.gameplay.Review_Popup_OJ = &popup(e, "Review_Popup", s.canvas, kBox, box);
  label(e, "Review_Title", *box, kTitle, text::kReviewTitle, 36).bold = true;
  label(e, "Review_Text", *box, kMessage, text::kReviewText, 28);
  text_button(e, "Review_Exit_Button", *box, kLeftButton, s.operation, theme::kQuiet, text::kLater, 32);
  text_button(e, "Gotoreview_Button", *box, kRightButton, s.operation, theme::kGood, text::kRateNow, 32);
}

// There is nothing to choose here, so the single button takes the middle place.
void build_ad_fail(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  s.gameplay.AdFail_OJ = &popup(e, "AdFail", s.canvas, kBox, box);
  label(e, "AdFail_Title", *box, kTitle, text::kNoVideoTitle, 40).bold = true;
  label(e, "AdFail_Text", *box, kMessage, text::kNoVideoText, 28);
  text_button(e, "NotAd_Exit_Button", *box, kMiddleButton, s.operation, theme::kQuiet, text::kOk, 32);
}

void build_get_gold(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  s.gameplay.GetGold_Popup_OJ = &popup(e, "GetGold_Popup", s.canvas, kBox, box);
  label(e, "GetGold_Title", *box, kTitle, text::kGoldReceived, 40, theme::kGold).bold = true;
  coin(e, "GetGold_Coin", *box, centre({-120, 20}, {80, 80}));
  // Unlike the shop's amount, this one gets no text here; the controller writes it through
  // GetGold_Popup_Text.
  Text& amount = label(e, "GetGold_Popup_Text", *box, centre({50, 20}, {240, 84}), -1, 60, theme::kGold,
                       TextAlign::Left);
  amount.bold = true;
  s.gameplay.GetGold_Popup_Text = &amount;
  text_button(e, "GetGold_Exit_Button", *box, kMiddleButton, s.operation, theme::kGood, text::kOk, 32);
}

// A plain group with no box and no button, so the player cannot close it; it goes away only when
// code hides Loading_OJ.
void build_loading(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject& overlay = group(e, "Loading", s.canvas);
  s.gameplay.Loading_OJ = &overlay;
  // Made before the icon and the text so that it lies behind them.
  blocker(e, "Loading_Dim", overlay, {0, 0, 0, 0.8f});
  Image& icon = plate(e, "Loading_Icon", overlay, centre({0, 40}, {72, 72}), theme::kLabel, 14);
  // A child of the icon, so it follows any movement of it.
  plate(e, "Loading_Icon_Mark", icon.object(), {{0.5f, 1}, {0, -8}, {16, 24}}, theme::kBlood, 4);
  overlay.add<LOADING_ROTATION_Panel_Script>().Icon_Loading = &icon.object();
  label(e, "Loading_Text", overlay, centre({0, -50}, {400, 50}), text::kLoading, 32);
  overlay.set_active(false);
}

}  // namespace

// Later objects draw over earlier ones, so the loading overlay is built last to cover the other
// popups.
void build_popups(ScreenBuild& s) {
  // The banner's area is never shown by the game; it marks where the ads client draws the
  // banner, at the top centre.
  Image& banner = plate(s.engine, "Banner_Area", s.canvas, {{0.5f, 1}, {0, 0}, kBannerSize}, {0, 0, 0, 0.5f}, 0);
  banner.object().set_active(false);
  s.gameplay.Banner_Area_OJ = &banner.object();

  build_shop(s);
  build_review(s);
  build_free_coin_panel(s);
  build_ad_fail(s);
  build_get_gold(s);
  build_loading(s);
}

}  // namespace ud::content
