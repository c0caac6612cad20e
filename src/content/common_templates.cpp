// The common templates: the sound player with its clip list from assets/sounds/, and the panels
// laid out at the 1280 x 720 reference (buttons at least 96 x 64 canvas units).
#include <memory>
#include <string>

#include "content/layout.h"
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

constexpr Color kShade{0.02f, 0.02f, 0.03f, 0.92f};  // the loading panel hides the game

// One clip of the list; a file that is missing or unreadable is logged and leaves its place
// empty, so the indices after it stay where they are.
std::shared_ptr<AudioClip> load_clip(Engine& e, std::string_view file) {
  auto clip = AudioClip::load(e, "sounds/" + std::string(file));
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

// The top object of a panel template: a rectangle over the whole canvas, as the app context
// places it under the UI root.
SceneObject& panel_root(Engine& e, std::string name) {
  SceneObject& o = e.create(std::move(name));
  o.add<UIRect>().stretch();
  return o;
}

SceneObject& loading_panel(Engine& e) {
  SceneObject& o = panel_root(e, "Loading_Panel");
  blocker(e, "Loading_Shade", o, kShade);
  Text& progress = label(e, "Progress_Text", o, centre({0, 0}, {480, 96}), -1, 48);
  progress.text = "0%";
  progress.bold = true;
  o.add<LOADING_Panel_Script>().Progress_Text = &progress;
  return o;
}

SceneObject& note_ok_popup(Engine& e) {
  SceneObject& o = panel_root(e, "Note_OK_Popup_Panel");
  auto& popup = o.add<NOTE_POPUP_Panel_Script>();
  blocker(e, "Note_Dim", o, theme::kDim);
  SceneObject& box = plate(e, "Box", o, centre({0, 0}, {760, 400}), theme::kPanel, 18).object();
  popup.Note_Text = &label(e, "Note_Text", box, At{{0.5f, 1}, {0, -36}, {680, 220}}, -1, 32);
  // Its OK answers the popup itself, which closes it. "OK" reads the same in the game's
  // languages, and the widget needs no text table to stand.
  Button_Script& ok = button(e, "OK_Button", box, At{{0.5f, 0}, {0, kPopupButtonBottom}, kPopupButton}, o,
                             theme::kAction);
  Text& caption = fill_label(e, "OK_Button_Label", ok.object(), -1, 36);
  caption.text = "OK";
  caption.bold = true;
  return o;
}

SceneObject& frame_text_set(Engine& e) {
  SceneObject& o = panel_root(e, "Frame_Text_Set");  // its child sits in the canvas's corner
  label(e, "Frame_Text", o, At{{0, 1}, {16, -12}, {320, 40}}, -1, 24, {1, 0.9f, 0.3f, 1}, TextAlign::Left);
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
