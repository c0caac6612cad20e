// The screens' building blocks.
#include "content/layout.h"

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "ui/sound_index.h"

namespace ud::content {
namespace {

// The English text as the label's first content, so a label shows words from its first frame; a
// language whose table cannot be read shows English through its LANGUAGE_Script too.
std::string english_text(Engine& engine, int index) {
  const auto& tables = ALLDATA::of(engine).TEXT_DATA;
  // The whole set of tables may be absent, or just slot 0, the English one; in either case the
  // label starts out empty instead of reading through a null.
  if (!tables || !(*tables)[0]) return {};
  const auto& table = *(*tables)[0];
  auto it = table.find(index);
  return it == table.end() ? std::string() : it->second.Text_Data;
}

}  // namespace

UIRect& place(SceneObject& o, const At& at) {
  auto& r = o.add<UIRect>();
  r.anchor(at.anchor);
  // The pivot must equal the anchor for the offset to run inwards. The options button, anchored at
  // {1, 1} with x offset -24 and width 144, covers 168 to 24 units left of its parent's right
  // edge; with a centred pivot it would stick out 48 units past that edge.
  r.pivot = at.anchor;
  r.size = at.size;
  o.set_local_position({at.offset.x, at.offset.y, 0});
  return r;
}

SceneObject& group(Engine& e, std::string name, SceneObject& parent) {
  SceneObject& o = e.create(std::move(name), &parent);
  o.add<UIRect>().stretch();
  return o;
}

Image& plate(Engine& e, std::string name, SceneObject& parent, const At& at, Color color,
             float corner_radius) {
  SceneObject& o = e.create(std::move(name), &parent);
  place(o, at);
  auto& image = o.add<Image>();
  image.color = color;
  image.corner_radius = corner_radius;
  return image;
}

Image& blocker(Engine& e, std::string name, SceneObject& parent, Color color) {
  SceneObject& o = e.create(std::move(name), &parent);
  auto& r = o.add<UIRect>();
  r.stretch();
  // This flag is what stops the finger; the colour alone, even an opaque one, would let presses
  // through to what lies below.
  r.raycast_target = true;
  auto& image = o.add<Image>();
  image.color = color;
  return image;
}

namespace {
Text& text_on(SceneObject& o, int text_index, float font_size, Color color, TextAlign align) {
  auto& t = o.add<Text>();
  t.font_size = font_size;
  t.color = color;
  t.align = align;
  // Zero is a valid text index, so only a negative one marks a label whose words the game writes
  // itself.
  if (text_index >= 0) {
    t.text = english_text(o.engine(), text_index);
    o.add<LANGUAGE_Script>(text_index);
  }
  return t;
}
}  // namespace

Text& label(Engine& e, std::string name, SceneObject& parent, const At& at, int text_index,
            float font_size, Color color, TextAlign align) {
  SceneObject& o = e.create(std::move(name), &parent);
  place(o, at);
  return text_on(o, text_index, font_size, color, align);
}

Text& fill_label(Engine& e, std::string name, SceneObject& parent, int text_index, float font_size,
                 float inset, Color color) {
  SceneObject& o = e.create(std::move(name), &parent);
  o.add<UIRect>().stretch(inset);
  return text_on(o, text_index, font_size, color, TextAlign::Center);
}

Button_Script& button(Engine& e, std::string name, SceneObject& parent, const At& at,
                      SceneObject& operation, Color color) {
  SceneObject& o = e.create(std::move(name), &parent);
  place(o, at).raycast_target = true;
  auto& image = o.add<Image>();
  image.color = color;
  image.corner_radius = 12;
  auto& b = o.add<Button_Script>();
  b.Panel_Transform = &operation;
  b.Sound_Button_Type = SOUND_BUTTON_TYPE::UP_EVENT;
  b.Sound_Index = sound::kClick;
  return b;
}

Button_Script& text_button(Engine& e, std::string name, SceneObject& parent, const At& at,
                           SceneObject& operation, Color color, int text_index, float font_size) {
  // The name is copied here, not moved, because the label's name is built from it on the next
  // line.
  Button_Script& b = button(e, name, parent, at, operation, color);
  // The label is a child of the button, which is where the day arrows of the title screen look for
  // it.
  fill_label(e, name + "_Label", b.object(), text_index, font_size).bold = true;
  return b;
}

Image& coin(Engine& e, std::string name, SceneObject& parent, const At& at) {
  // Half the width as corner radius makes a disc only if the size is square: the height is never
  // read here.
  Image& c = plate(e, std::move(name), parent, at, theme::kGold, at.size.x / 2);
  // A darker inner ring reads as a coin rather than a dot.
  SceneObject& ring = e.create(c.object().name() + "_Ring", &c.object());
  ring.add<UIRect>().stretch(at.size.x * 0.18f);
  auto& inner = ring.add<Image>();
  inner.color = {0.85f, 0.6f, 0.12f, 1};
  // The inset of 18% on both sides leaves 64% of the width, and half of that is the radius: a
  // 48-unit coin gets a ring about 30.7 wide with radius 15.4.
  inner.corner_radius = at.size.x * 0.32f;
  return c;
}

SceneObject& popup(Engine& e, std::string name, SceneObject& parent, Vec2 box_size, SceneObject*& box) {
  SceneObject& o = group(e, name, parent);
  blocker(e, name + "_Dim", o, theme::kDim);
  // Created after the dim backdrop, since later siblings cover earlier ones.
  Image& b = plate(e, name + "_Box", o, centre({0, -20}, box_size), theme::kPanel, 18);
  box = &b.object();
  o.set_active(false);
  return o;
}

}  // namespace ud::content
