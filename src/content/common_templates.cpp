// The common templates: the sound player with its clip list from assets/sounds/, and the panels
// laid out at the 1280 x 720 reference (buttons at least 96 x 64 canvas units).
#include <memory>
#include <string>

#include "content/templates.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "ui/button_script.h"
#include "ui/loading_panel_script.h"
#include "ui/note_popup_panel_script.h"
#include "ui/sound_index.h"
#include "ui/sound_manager.h"

namespace ud::content {
namespace {

constexpr Color kShade{0.02f, 0.02f, 0.03f, 0.92f};    // the loading panel hides the game
constexpr Color kDim{0, 0, 0, 0.6f};                   // a popup's background lets it show
constexpr Color kBox{0.12f, 0.12f, 0.14f, 0.97f};
constexpr Color kButton{0.62f, 0.1f, 0.08f, 1};
constexpr Color kLabel{0.95f, 0.93f, 0.88f, 1};

// One clip of the list; a file that is missing or unreadable is logged and leaves its place
// empty, so the indices after it stay where they are.
std::shared_ptr<AudioClip> load_clip(Engine& e, std::string_view file) {
  std::string path = "sounds/" + std::string(file) + ".wav";
  auto bytes = e.read_bytes(path);
  if (!bytes) {
    log_error("sound player: " + bytes.reason() + "; that sound stays silent");
    return nullptr;
  }
  auto clip = AudioClip::from_wav(path, *bytes);
  if (!clip) {
    log_error("sound player: " + clip.reason() + "; that sound stays silent");
    return nullptr;
  }
  return *clip;
}

SceneObject& sound_manager(Engine& e) {
  SceneObject& o = e.create("SoundManager");
  auto& effect = o.add<AudioSource>();
  auto& loop = o.add<AudioSource>();
  auto& player = o.add<SoundManager>();
  player.Audio_Source_Effect = &effect;
  player.Audio_Source_Loop = &loop;
  player.Audio_Clip.reserve(sound::kFiles.size());
  for (std::string_view file : sound::kFiles) player.Audio_Clip.push_back(load_clip(e, file));
  // The menu ambience plays from the start; a scene change away from the menu stops it.
  loop.clip = player.Audio_Clip[sound::kMenuAmbience];
  loop.loop = true;
  loop.play_on_create = loop.clip != nullptr;
  return o;
}

// A full-canvas rectangle that takes the finger, so nothing under it can be pressed.
UIRect& blocker(SceneObject& o, Color color) {
  auto& r = o.add<UIRect>();
  r.stretch();
  r.raycast_target = true;
  o.add<Image>().color = color;
  return r;
}

UIRect& rect(SceneObject& o, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  auto& r = o.add<UIRect>();
  r.anchor(anchor);
  r.pivot = pivot;
  r.size = size;
  o.set_local_position({position.x, position.y, 0});
  return r;
}

Text& label(SceneObject& o, std::string text, float font_size) {
  auto& t = o.add<Text>();
  t.text = std::move(text);
  t.font_size = font_size;
  t.color = kLabel;
  return t;
}

SceneObject& loading_panel(Engine& e) {
  SceneObject& o = e.create("Loading_Panel");
  blocker(o, kShade);
  SceneObject& progress = e.create("Progress_Text", &o);
  rect(progress, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {480, 96});
  Text& text = label(progress, "0%", 48);
  text.bold = true;
  o.add<LOADING_Panel_Script>().Progress_Text = &text;
  return o;
}

SceneObject& note_ok_popup(Engine& e) {
  SceneObject& o = e.create("Note_OK_Popup_Panel");
  blocker(o, kDim);
  auto& popup = o.add<NOTE_POPUP_Panel_Script>();

  SceneObject& box = e.create("Box", &o);
  rect(box, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {760, 400});
  auto& box_image = box.add<Image>();
  box_image.color = kBox;
  box_image.corner_radius = 18;

  SceneObject& note = e.create("Note_Text", &box);
  rect(note, {0.5f, 1}, {0.5f, 1}, {0, -36}, {680, 220});
  popup.Note_Text = &label(note, "", 32);

  SceneObject& ok = e.create("OK_Button", &box);
  rect(ok, {0.5f, 0}, {0.5f, 0}, {0, 36}, {240, 88}).raycast_target = true;
  auto& ok_image = ok.add<Image>();
  ok_image.color = kButton;
  ok_image.corner_radius = 12;
  auto& button = ok.add<Button_Script>();
  button.Panel_Transform = &o;
  button.Sound_Button_Type = SOUND_BUTTON_TYPE::UP_EVENT;
  button.Sound_Index = sound::kClick;
  SceneObject& caption = e.create("Text", &ok);
  caption.add<UIRect>().stretch();
  label(caption, "OK", 36).bold = true;
  return o;
}

SceneObject& frame_text_set(Engine& e) {
  SceneObject& o = e.create("Frame_Text_Set");
  o.add<UIRect>().stretch();  // spans the canvas, so its child sits in the canvas's corner
  SceneObject& text = e.create("Frame_Text", &o);
  rect(text, {0, 1}, {0, 1}, {16, -12}, {320, 40});
  Text& t = label(text, "", 24);
  t.align = TextAlign::Left;
  t.color = {1, 0.9f, 0.3f, 1};
  return o;
}

}  // namespace

void register_common_templates(Engine& engine) {
  engine.register_template("100_Common_Prefab/SoundManager", sound_manager);
  engine.register_template("100_Common_Prefab/Loading_Panel", loading_panel);
  engine.register_template("100_Common_Prefab/Note_OK_Popup_Panel", note_ok_popup);
  engine.register_template("100_Common_Prefab/Frame_Text_Set", frame_text_set);
}

}  // namespace ud::content
