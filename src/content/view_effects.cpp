// The scene's view components: fades, the day-1 tip, the off-screen arrow, the flashbang's
// white-out, prices, the day's score and the day arrows.
#include "content/view_effects.h"

#include <algorithm>
#include <cmath>

#include "actors/language_script.h"
#include "content/layout.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"

namespace ud::content {

// The components here set a widget's look when its object is shown, and those that follow changing
// state work it out again each frame in tick or late_tick. The fading ones record the built alphas
// once on creation and scale from those records, so a second showing starts from the built
// colours. Faded_Parts keeps raw pointers and parallel arrays: capture must run once before apply,
// and the captured parts must outlive the view. Score, price, flash strength and highest day are
// read through the game's scripts, never stored as a second truth.
void Faded_Parts::capture(const SceneObject& root) {
  for (Image* i : root.get_in_children<Image>(true)) {
    images_.push_back(i);
    image_alpha_.push_back(i->color.a);
  }
  for (Text* t : root.get_in_children<Text>(true)) {
    texts_.push_back(t);
    text_alpha_.push_back(t->color.a);
  }
}

void Faded_Parts::apply(float factor) {
  for (size_t k = 0; k < images_.size(); ++k) images_[k]->color.a = image_alpha_[k] * factor;
  for (size_t k = 0; k < texts_.size(); ++k) texts_[k]->color.a = text_alpha_[k] * factor;
}

void Fade_View::on_enable() {
  elapsed_ = 0;
  parts_.apply(strength());
}

void Fade_View::tick() {
  elapsed_ += engine().real_delta_time();
  float over = elapsed_ - hold;
  if (over <= 0) return;
  // With hold 1 and fade 0.5, an elapsed time of 1.25 s gives over = 0.25 and half the strength. A
  // fade of 0 drops the parts to nothing as soon as the hold ends, without dividing by zero.
  parts_.apply(strength() * (fade > 0 ? std::clamp(1 - over / fade, 0.0f, 1.0f) : 0.0f));
}

float Fade_View::strength() { return flash ? Link_Script::of(engine()).Flash_Strength() : 1.0f; }

void Help_View::on_enable() {
  aimed_ = 0;
  faded_ = 0;
  leaving_ = false;
  parts_.apply(1);
}

void Help_View::tick() {
  GAMEPLAY_Script* g = game.get();
  if (!g) return;
  const float dt = engine().delta_time();
  if (!leaving_) {
    // Aiming counts only in play: a finger on the pause screen teaches nothing.
    if (g->GamePlay_State == GAME_STATE::GAME_PLAY && g->Touch_State) aimed_ += dt;
    // Aiming time adds up over separate touches. Once set, leaving_ stays set until the next
    // showing, so letting go of the view cannot stop the fade.
    leaving_ = g->Zombie_Kill_Count > 0 || aimed_ >= aim_seconds;
    if (!leaving_) return;
  }
  faded_ += dt;
  if (fade > 0 && faded_ < fade) {
    parts_.apply(1 - faded_ / fade);
    return;
  }
  object().set_active(false);
}

void Input_Hint_View::on_create() {
  image_ = object().get<Image>();
  auto labels = object().get_in_children<LANGUAGE_Script>(true);
  if (!labels.empty()) label_ = labels.front();
}

void Input_Hint_View::follow(bool always) {
  const InputSource source = engine().input().last_source();
  // shown_ starts as Touch, so without `always` a first showing after touch input would look
  // unchanged and write nothing.
  if (!label_ || !label_->Language_Text || (!always && source == shown_)) return;
  shown_ = source;
  // The enumerator's value is the array position, so `index` has to keep the order of InputSource.
  const int wanted = index[static_cast<size_t>(source)];
  const bool shown = wanted >= 0;
  label_->Language_Text->set_enabled(shown);
  if (image_) image_->set_enabled(shown);
  if (!shown) return;
  label_->Text_Index = wanted;
  std::string text;
  if (Find_Language_Text(engine(), wanted, text)) label_->Language_Text->text = text;
}

void Flash_View::follow() {
  if (!image) return;
  // The duration test also guards the division below.
  if (!effect || !effect->is_playing() || effect->duration <= 0) {
    image->color.a = 0;
    return;
  }
  float t = std::clamp(effect->playback_time() / effect->duration, 0.0f, 1.0f);
  image->color.a = peak_alpha * Link_Script::of(engine()).Flash_Strength() * (1 - t);
}

void Price_View::on_enable() {
  Link_Script& link = Link_Script::of(engine());
  // An entry outside the price list leaves the text as it was.
  if (!text || entry < 0 || entry >= static_cast<int>(link.Gun_Use_Price.size())) return;
  text->text = link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Gun_Use_Price[static_cast<size_t>(entry)]);
}

void Edge_Arrow_View::follow() {
  const UIRect* rect = object().get<UIRect>();
  const Canvas* canvas = engine().ui().canvas();
  if (!rect || !canvas) return;
  // The arrow's picture points up; its roll turns it counter-clockwise.
  const float roll = object().local_euler().z * 3.14159265f / 180.0f;
  // A roll of 0 gives (0, 1), straight up; a roll of 90 degrees gives (-1, 0), to the left.
  const Vec2 dir{-std::sin(roll), std::cos(roll)};
  const Vec2 half = canvas->reference * 0.5f;
  // Half the turned arrow's width and height, so that its tip stops `margin` short of the edge
  // and its corners stay in the band.
  const float ax = std::fabs(dir.x), ay = std::fabs(dir.y);
  // A 34 by 64 arrow rolled 90 degrees reaches 32 sideways and 17 up and down.
  const float reach_x = (ax * rect->size.y + ay * rect->size.x) / 2;
  const float reach_y = (ay * rect->size.y + ax * rect->size.x) / 2;
  const float side = dir.x < 0 ? -1.0f : 1.0f;
  const float x = half.x - margin - reach_x;
  // Straight up or down has no side: such an arrow stands at the band's middle.
  const float y = ax > 1e-3f ? half.y + dir.y / ax * x : (kSideBandBottom + kSideBandTop) / 2;
  // The band must be at least as tall as the turned arrow, since std::clamp needs low <= high.
  const float low = kSideBandBottom + reach_y, high = kSideBandTop - reach_y;
  object().set_local_position({side * x, std::clamp(y, low, high) - half.y, 0});
}

void Day_Score_View::on_enable() {
  GAMEPLAY_Script* g = game.get();
  if (!text || !g) return;
  text->text = Link_Script::of(engine()).String_Format(STRING_FORMAT::INTEGER_COMMA, g->Player_Score);
}

void Day_Arrow_View::on_create() {
  // Taken once, before follow starts overwriting the alpha; reading it later would fade an already
  // faded colour again.
  if (plate) plate_alpha_ = plate->color.a;
  if (label) label_alpha_ = label->color.a;
}

void Day_Arrow_View::follow() {
  disabled_ = Link_Script::of(engine()).User_MAX_Day <= 1;
  const float k = disabled_ ? disabled_alpha : 1.0f;
  if (plate) plate->color.a = plate_alpha_ * k;
  if (label) label->color.a = label_alpha_ * k;
}

}  // namespace ud::content
