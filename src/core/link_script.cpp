// The app context's start-up and services.
#include "core/link_script.h"

#include <cstdlib>

#include "actors/alldata.h"
#include "core/save_script.h"
#include "platform/device.h"
#include "services/admob_script.h"
#include "ui/loading_panel_script.h"
#include "ui/note_popup_panel_script.h"
#include "ui/sound_manager.h"

namespace ud {

// Finds the engine's one context component, sets up saved data, display and input around it, then
// answers the screens' requests for texts, panels and scene changes. of() records the component
// before Startup runs, so a service that asks for the context during start-up gets the same
// object; without the component the program aborts. Startup loads progress and options first,
// because the play day and the display settings come from them. A scene change needs
// Loading_Panel_View(true), then Scene_Move, whose coroutine advances Loading_Value and the
// panel's text until the new scene may open.
Link_Script& Link_Script::of(Engine& engine) {
  Ref<Link_Script>& instance = engine.state<Ref<Link_Script>>();
  if (Link_Script* live = instance.get()) return *live;
  SceneObject* holder = engine.find("First_Setting_Script");
  Link_Script* link = holder ? holder->get<Link_Script>() : nullptr;
  if (!link) {
    log_error("the scene has no \"First_Setting_Script\" with the app context; the game cannot run");
    std::abort();
  }
  instance.reset(link);
  holder->keep_alive();
  link->Startup();
  return *link;
}

// Both on_create and of() call this, in either order, so Awake_Check is set before any work: a
// second or nested call returns at once instead of loading everything again.
void Link_Script::Startup() {
  if (Awake_Check) return;
  Awake_Check = true;
  DisplaySettings& display = engine().display();
  // Holds just until Option_Display_Apply below puts Option_Frame_Cap in its place.
  display.target_frame_rate = 60;
  display.never_sleep = true;
  EventSystem_DPI_Init();
  AdMob_Script::of(engine()).AdMob_Init();
  ALLDATA::of(engine()).Make_Text_Data_Init();
  Player_Data_Load();
  Option_Data_Load();
  Option_Display_Apply();
  // A journal keeps the options that steer play, and a replay hands them back.
  Ref<Link_Script> self(this);
  // The callbacks hold a Ref instead of a bare this, so a call after the component is destroyed
  // gets empty options or a reason.
  engine().input().set_play_options(
      {[self] { return self ? self->Play_Options() : PlayOptions{}; },
       [self](const PlayOptions& recorded) {
         return self ? self->Play_Options_Apply(recorded) : std::string("the game's options are gone");
       }});
  // Must follow Player_Data_Load, which leaves User_MAX_Day at 1 or more.
  User_Play_Day = User_MAX_Day;
  // Replaces the Language value just loaded, so each start follows the device's language.
  Option_Language = Get_Language_Index();
  // The window draws every label in the faces of this language.
  engine().ui().set_text_language(ALLDATA::Language_Kind[static_cast<size_t>(Option_Language)]);
}

void Link_Script::EventSystem_DPI_Init() {
  SceneObject* o = engine().find("EventSystem");
  EventSystem* events = o ? o->get<EventSystem>() : nullptr;
  if (!events) {
    log_error("no \"EventSystem\" to set the drag threshold on");
    return;
  }
  // Half a centimetre, in float as the density comes.
  volatile float dpi = engine().display().dpi;
  // Dots per inch times 0.5 cm, over 2.54 cm to the inch. The cast drops the fraction: 96 dpi
  // gives 18.9, so a threshold of 18 pixels.
  float pixels = dpi * 0.5f / 2.54f;
  events->pixel_drag_threshold = static_cast<int>(pixels);
}

bool Link_Script::Try_Text_Data(int Index, std::string& out) {
  auto& tables = ALLDATA::of(engine()).TEXT_DATA;
  // The range test stands first because the language indexes the tables; the set of tables and
  // this language's own table may each be null.
  if (Option_Language < 0 || Option_Language >= ALLDATA::kLanguageCount || !tables ||
      !(*tables)[static_cast<size_t>(Option_Language)]) {
    log_error("no text table for language " + std::to_string(Option_Language));
    return false;
  }
  const auto& table = *(*tables)[static_cast<size_t>(Option_Language)];
  auto it = table.find(Index);
  if (it == table.end()) {
    log_error("text " + std::to_string(Index) + " is missing in language " +
              ALLDATA::Language_Kind[static_cast<size_t>(Option_Language)]);
    return false;
  }
  out = it->second.Text_Data;
  return true;
}

std::string Link_Script::Text_Data(int Index) {
  std::string out;
  // A failed lookup leaves out untouched, so the caller gets the empty string.
  Try_Text_Data(Index, out);
  return out;
}

// These numbers index both ALLDATA::Language_Kind and TEXT_DATA, so the three must keep the same
// order.
int Link_Script::Get_Language_Index() {
  switch (engine().device().system_language()) {
    case SystemLanguage::French: return 8;
    case SystemLanguage::German: return 9;
    case SystemLanguage::Indonesian: return 7;
    case SystemLanguage::Italian: return 10;
    case SystemLanguage::Japanese: return 2;
    case SystemLanguage::Korean: return 1;
    case SystemLanguage::Portuguese: return 5;
    case SystemLanguage::Russian: return 11;
    case SystemLanguage::Spanish: return 6;
    case SystemLanguage::Thai: return 12;
    case SystemLanguage::Turkish: return 13;
    case SystemLanguage::Vietnamese: return 14;
    case SystemLanguage::ChineseSimplified: return 3;
    case SystemLanguage::ChineseTraditional: return 4;
    case SystemLanguage::Other: return 0;
  }
  return 0;
}

SceneObject* Link_Script::Prefab_Load(const std::string& path, const std::string& Prefab_Name) {
  // The two parts are joined as they are, so path must end with its slash.
  SceneObject* o = engine().instantiate(path + Prefab_Name);
  if (!o) return nullptr;
  UIRect* rect = o->get<UIRect>();
  // Read before the parent and scale change and put back at the end, so the panel keeps its prefab
  // size under the canvas.
  Vec2 size = rect ? rect->size : Vec2{};
  SceneObject* canvas = engine().find("Canvas");
  if (canvas) o->set_parent(canvas, true);
  o->set_local_position({0, 0, 0});
  o->set_local_scale({1, 1, 1});
  if (rect) rect->size = size;
  return o;
}

void Link_Script::Loading_Panel_View(bool View_Check) {
  // The Ref is empty before the first use and once the panel is destroyed, so a new panel is made
  // then, even for a call that hides it.
  if (!Loading_Panel_Script) {
    SceneObject* panel = Prefab_Load("100_Common_Prefab/", "Loading_Panel");
    Loading_Panel_Script.reset(panel ? panel->get<LOADING_Panel_Script>() : nullptr);
    if (!Loading_Panel_Script) {
      log_error("the loading panel could not be made");
      return;
    }
  }
  Loading_Panel_Script->Panel_View(View_Check);
}

void Link_Script::Scene_Move(const std::string& Scene_Name) {
  Loading_Value = 0;
  if (LOADING_Panel_Script* panel = Loading_Panel_Script.get(); panel && panel->Progress_Text)
    panel->Progress_Text->text = "0%";
  else
    log_error("Scene_Move without a loading panel: call Loading_Panel_View(true) first");
  // The move starts even without a panel; just the progress text is missing.
  start(MoveScene(Scene_Name));
}

// Takes the name by value: the coroutine outlives the call to Scene_Move, and a reference could
// dangle after its first wait.
Sequence Link_Script::MoveScene(std::string Scene_Name) {
  std::shared_ptr<SceneLoad> load = engine().load_scene_async(Scene_Name);
  if (!load) co_return;
  load->allow_activation = false;
  float progress_time = 0;
  co_await NextFrame{};
  auto show = [this] {
    if (LOADING_Panel_Script* panel = Loading_Panel_Script.get(); panel && panel->Progress_Text)
      panel->Progress_Text->text = std::to_string(static_cast<int>(Loading_Value * 100)) + "%";
  };
  while (!load->done()) {
    progress_time += engine().delta_time();
    float p = load->progress();
    // With activation held back, 0.9 counts as fully loaded, and the shown value then heads for 1.
    if (p >= 0.9f) {
      Loading_Value = lerp(Loading_Value, 1, progress_time);
      show();
      // Activation waits for exactly 1, so the player sees 100% first. This block runs again each
      // frame until done() is true, so anything added here must bear repeating.
      if (Loading_Value == 1.0f) {
        if (Scene_Name != "0_MainMenu") {
          SoundManager& sound = SoundManager::of(engine());
          sound.Sound_Stop_Play(sound.Audio_Source_Loop);
        }
        load->allow_activation = true;
      }
    } else {
      // Moves from the current value by a growing share: from 0 towards 0.5 with progress_time 0.5
      // gives 0.25, shown as 25%.
      Loading_Value = lerp(Loading_Value, p, progress_time);
      show();
      // Once the shown value has caught up, the share starts again from 0, so the next stretch
      // eases in instead of jumping.
      if (Loading_Value >= p) progress_time = 0;
    }
    co_await NextFrame{};
  }
}

void Link_Script::Common_OK_Popup_View(const std::string& Note) {
  SceneObject* o = Prefab_Load("100_Common_Prefab/", "Note_OK_Popup_Panel");
  NOTE_POPUP_Panel_Script* popup = o ? o->get<NOTE_POPUP_Panel_Script>() : nullptr;
  if (!popup) {
    log_error("the OK popup could not be made");
    return;
  }
  popup->Panel_View(true);
  popup->Panel_View_SetAsLastSibling();
  popup->Note_Text_Init(Note, nullptr);
}

void Link_Script::Test_Version_Check() {
  if (Serive_ON) return;
  SAVE_Script& save = SAVE_Script::of(engine());
  int stored = save.Load_INT_Data("Test_Version");
  if (stored == Test_Version) {
    log_debug("data version " + std::to_string(stored) + " matches this build's " + std::to_string(Test_Version));
    return;
  }
  log_warning("data version " + std::to_string(stored) + " differs from this build's " +
              std::to_string(Test_Version) + ": the saved data is reset");
  // Clears the store before the version is written, or the new version would be erased too. The
  // fields in memory keep their values.
  save.DeleteAll_Data();
  save.Save_Set_Data("Test_Version", Test_Version);
  save.Save_Data();
}

void Link_Script::FrameView() {
  // FrameText is a bare pointer into this object, so it is renewed whenever the object has to be
  // made again.
  if (!Frame_Text_OJ) {
    SceneObject* o = engine().instantiate("100_Common_Prefab/Frame_Text_Set");
    if (!o) return;
    o->set_name("Frame_Text_Set");
    if (SceneObject* canvas = engine().find("Canvas")) o->set_parent(canvas, true);
    o->set_local_scale({1, 1, 1});
    o->set_local_position({0, 0, 0});
    SceneObject* text = o->find_descendant("Frame_Text");
    FrameText = text ? text->get<Text>() : nullptr;
    Frame_Text_OJ.reset(o);
    return;
  }
  FrameTime += engine().delta_time();
  // Counts calls over about a second of game time, so this must run once per frame.
  if (FrameTime >= 1) {
    Frame_Text_OJ->set_last_sibling();
    if (FrameText) FrameText->text = "Frame : " + std::to_string(FrameCount);
    FrameTime = 0;
    FrameCount = 0;
  } else {
    FrameCount++;
  }
}

int Link_Script::Random(int a, int b) { return engine().random().range(a, b); }
float Link_Script::Random(float a, float b) { return engine().random().range(a, b); }

std::string Link_Script::Get_Device_Unique_ID() {
  // Option_Data_Load builds User_ID from this result, so a failure there leaves User_ID empty.
  auto id = engine().device().device_id();
  if (!id) {
    log_error("no device id: " + id.reason());
    return "";
  }
  return *id;
}

bool Link_Script::Network_Connect_Check() { return engine().device().network_reachable(); }

bool Link_Script::Open_URL(const std::string& url) {
  return engine().device().open_url(url).ok();  // a failure is logged by the opener
}

}  // namespace ud
