// The scene's view components: fades, the flashbang's white-out, prices and the day arrows.
#include "content/view_effects.h"

#include <algorithm>

#include "core/link_script.h"

namespace ud::content {

void Fade_View::on_create() {
  for (Image* i : object().get_in_children<Image>(true)) {
    images_.push_back(i);
    image_alpha_.push_back(i->color.a);
  }
  for (Text* t : object().get_in_children<Text>(true)) {
    texts_.push_back(t);
    text_alpha_.push_back(t->color.a);
  }
}

void Fade_View::on_enable() {
  elapsed_ = 0;
  apply(1);
}

void Fade_View::tick() {
  elapsed_ += engine().real_delta_time();
  float over = elapsed_ - hold;
  if (over <= 0) return;
  apply(fade > 0 ? std::clamp(1 - over / fade, 0.0f, 1.0f) : 0.0f);
}

void Fade_View::apply(float factor) {
  for (size_t k = 0; k < images_.size(); ++k) images_[k]->color.a = image_alpha_[k] * factor;
  for (size_t k = 0; k < texts_.size(); ++k) texts_[k]->color.a = text_alpha_[k] * factor;
}

void Flash_View::follow() {
  if (!image) return;
  if (!effect || !effect->is_playing() || effect->duration <= 0) {
    image->color.a = 0;
    return;
  }
  float t = std::clamp(effect->playback_time() / effect->duration, 0.0f, 1.0f);
  image->color.a = peak_alpha * (1 - t);
}

void Price_View::on_enable() {
  Link_Script& link = Link_Script::of(engine());
  if (!text || entry < 0 || entry >= static_cast<int>(link.Gun_Use_Price.size())) return;
  text->text = link.String_Format(STRING_FORMAT::INTEGER_COMMA, link.Gun_Use_Price[static_cast<size_t>(entry)]);
}

void Day_Arrow_View::on_create() {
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
