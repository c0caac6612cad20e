// The player's progress and options: loaded once at start-up, written back at once after
// every change that matters.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "actors/language_script.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "ui/sound_manager.h"
#include "ui/text_ids.h"

namespace ud {

namespace {
std::string gun_key(size_t index) { return "User_Gun_Buy_Check_" + std::to_string(index); }

// The player's int keys in their saved order; the gun keys stand between review and timer.
struct IntKey {
  const char* key;
  int Link_Script::*field;
};
constexpr IntKey kBeforeGuns[] = {{"User_Gold", &Link_Script::User_Gold},
                                  {"User_MAX_Day", &Link_Script::User_MAX_Day},
                                  {"User_Score", &Link_Script::User_Score},
                                  {"User_Flashbang", &Link_Script::User_Flashbang},
                                  {"User_Review", &Link_Script::User_Review}};
constexpr IntKey kAfterGuns[] = {{"Time_FreeGold_State", &Link_Script::Time_FreeGold_State}};

// The desktop's options, each with the value a store written before they existed gets.
struct OptionKey {
  const char* key;
  int Link_Script::*field;
  int fallback;
};
constexpr OptionKey kDesktopOptions[] = {
    {"Rumble", &Link_Script::Option_Rumble, 1},
    {"Fullscreen", &Link_Script::Option_Fullscreen, 0},
    {"Window_X", &Link_Script::Option_Window_X, WindowPlacement::kUnplaced},
    {"Window_Y", &Link_Script::Option_Window_Y, WindowPlacement::kUnplaced},
    {"Window_Width", &Link_Script::Option_Window_Width, 1280},
    {"Window_Height", &Link_Script::Option_Window_Height, 720},
    {"Frame_Cap", &Link_Script::Option_Frame_Cap, 60},
    {"VSync", &Link_Script::Option_VSync, 1},
    {"Render_Scale", &Link_Script::Option_Render_Scale, 100},
    {"Invert_Look", &Link_Script::Option_Invert_Look, 0},
    {"Reduced_Flashes", &Link_Script::Option_Reduced_Flashes, 0},
};
// The window's keys, also written on their own when the player moves the window.
constexpr const char* kWindowKeys[] = {"Fullscreen", "Window_X", "Window_Y", "Window_Width", "Window_Height"};

constexpr int kLeastWindowWidth = 320, kLeastWindowHeight = 180, kLargestWindowSide = 16384;

// Values the option screen never offers become the nearest it does (a hand-edited store, a
// window saved on a display that is gone is left to the window to bring back).
void hold_desktop_options(Link_Script& l) {
  for (int* flag : {&l.Option_Rumble, &l.Option_Fullscreen, &l.Option_VSync, &l.Option_Invert_Look,
                    &l.Option_Reduced_Flashes})
    *flag = *flag != 0 ? 1 : 0;
  if (l.Option_Frame_Cap != 0 && l.Option_Frame_Cap != 30 && l.Option_Frame_Cap != 60 && l.Option_Frame_Cap != 120)
    l.Option_Frame_Cap = 60;
  l.Option_Render_Scale = std::clamp(l.Option_Render_Scale, 50, 100);
  if (l.Option_Window_Width < kLeastWindowWidth || l.Option_Window_Height < kLeastWindowHeight ||
      l.Option_Window_Width > kLargestWindowSide || l.Option_Window_Height > kLargestWindowSide) {
    l.Option_Window_Width = 1280;
    l.Option_Window_Height = 720;
  }
}

// The options that change what the same input does in play, so a replay must start with the
// recorded ones. The default is what a journal without the option was played with.
struct PlayOption {
  const char* key;
  std::variant<float Link_Script::*, int Link_Script::*> field;
  float fallback;
};
const PlayOption kPlayOptions[] = {
    {"Control", &Link_Script::Option_Control, 0.5f},
    {"Zoom_Control", &Link_Script::Option_Zoom_Control, 0.5f},
    {"Invert_Look", &Link_Script::Option_Invert_Look, 0},
};

// The shortest text that reads back as the very same value.
std::string option_text(float v) {
  char buf[32];
  auto [end, err] = std::to_chars(buf, buf + sizeof buf, v);
  return err == std::errc() ? std::string(buf, end) : std::string("nan");
}

template <class T>
bool option_value(std::string_view text, T& out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (err != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
  return true;
}

// The screens are built after the context starts, so the note waits for the first frame.
Sequence kept_aside_note(Link_Script& link, std::string kept) {
  co_await NextFrame{};
  link.Common_OK_Popup_View(Language_Text_With(link.engine(), text::kProgressKeptAside, kept));
}
}  // namespace

void Link_Script::Player_Data_Load() {
  SAVE_Script& save = SAVE_Script::of(engine());
  if (std::string kept = save.Save_Data_Kept_Aside(); !kept.empty()) start(kept_aside_note(*this, std::move(kept)));
  // Saved data that cannot be read is no first run: the game plays on the first-run values
  // without saving them, so the stored progress is still there at the next start.
  const bool readable = save.Save_Data_Readable();
  if (!readable || save.Load_INT_Data("Player_Data_Check") == 0) {
    if (readable) save.Save_Set_Data("Player_Data_Check", 1);
    User_Gold = 0;
    User_MAX_Day = 1;
    User_Score = 0;
    User_Flashbang = 10;
    User_Review = 0;
    User_Gun_Buy_Check.fill(0);
    User_Gun_Buy_Check[0] = 1;
    Time_FreeGold_State = 0;
    if (readable) Player_Data_Save();
    return;
  }
  for (const IntKey& k : kBeforeGuns) this->*k.field = save.Load_INT_Data(k.key);
  for (size_t i = 0; i < User_Gun_Buy_Check.size(); ++i) User_Gun_Buy_Check[i] = save.Load_INT_Data(gun_key(i));
  for (const IntKey& k : kAfterGuns) this->*k.field = save.Load_INT_Data(k.key);
  // The game never stores these; edited ones would lock every gun (no day reached) or show a
  // debt no purchase can pay, so they become what a player can have.
  std::string mended;
  auto at_least = [&](int& field, int low, const char* key) {
    if (field >= low) return;
    mended += (mended.empty() ? "" : ", ") + std::string(key) + " " + std::to_string(field) + " as " + std::to_string(low);
    field = low;
  };
  at_least(User_MAX_Day, 1, "User_MAX_Day");
  at_least(User_Gold, 0, "User_Gold");
  at_least(User_Flashbang, 0, "User_Flashbang");
  if (!mended.empty()) log_warning("saved progress out of range, read " + mended);
}

void Link_Script::Add_Gold(int64_t amount) {
  const int64_t sum = std::clamp<int64_t>(int64_t{User_Gold} + amount, 0, std::numeric_limits<int>::max());
  User_Gold = static_cast<int>(sum);
}

void Link_Script::Player_Data_Save() {
  SAVE_Script& save = SAVE_Script::of(engine());
  PlayerSaveLog& logging = engine().state<PlayerSaveLog>();
  std::string values;
  auto put = [&](const std::string& key, int value) {
    save.Save_Set_Data(key, value);
    if (logging.on) values += " " + key + "=" + std::to_string(value);
  };
  for (const IntKey& k : kBeforeGuns) put(k.key, this->*k.field);
  for (size_t i = 0; i < User_Gun_Buy_Check.size(); ++i) put(gun_key(i), User_Gun_Buy_Check[i]);
  for (const IntKey& k : kAfterGuns) put(k.key, this->*k.field);
  if (!logging.on) {
    save.Save_Data();
    return;
  }
  const std::string n = std::to_string(++logging.saves);
  log_debug("progress save " + n + ":" + values);
  if (save.Save_Data()) log_debug("progress save " + n + " written");
}

void Link_Script::Option_Data_Load() {
  SAVE_Script& save = SAVE_Script::of(engine());
  const bool readable = save.Save_Data_Readable();
  if (!readable || save.Load_INT_Data("Option_Check") == 0) {
    if (readable) save.Save_Set_Data("Option_Check", 1);
    Option_Sound = 0.5f;
    Option_Control = 0.5f;
    Option_Zoom_Control = 0.5f;
    Option_Push = 0;
    Option_Language = Get_Language_Index();
    for (const OptionKey& k : kDesktopOptions) this->*k.field = k.fallback;
    std::string id = Get_Device_Unique_ID().substr(0, 12);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    User_ID = id;
    Option_Data_Save();  // applies the volume; a store that could not be read writes nothing
    return;
  }
  Option_Sound = save.Load_FLOAT_Data("Sound");
  Option_Control = save.Load_FLOAT_Data("Control");
  Option_Zoom_Control = save.Load_FLOAT_Data("Zoom_Control");
  Option_Push = save.Load_INT_Data("Push");
  Option_Language = save.Load_INT_Data("Language");
  User_ID = save.Load_STRING_Data("User_ID");
  // A store of an earlier version has none of these: it plays on as it did.
  for (const OptionKey& k : kDesktopOptions)
    this->*k.field = save.Has_Data(k.key) ? save.Load_INT_Data(k.key) : k.fallback;
  hold_desktop_options(*this);
  SoundManager::of(engine()).Sound_Volume_Set(Option_Sound);  // the ambience already plays
}

PlayOptions Link_Script::Play_Options() const {
  PlayOptions out;
  for (const PlayOption& o : kPlayOptions)
    std::visit(
        [&](auto field) {
          if constexpr (std::is_same_v<decltype(field), float Link_Script::*>)
            out[o.key] = option_text(this->*field);
          else
            out[o.key] = std::to_string(this->*field);
        },
        o.field);
  return out;
}

namespace {
// Each option's value as a journal gives it, its default when the journal lacks it; the reason
// when a name is unknown or a value no number.
std::string read_play_options(const PlayOptions& recorded, std::vector<std::variant<float, int>>& values) {
  for (const auto& entry : recorded)
    if (std::none_of(std::begin(kPlayOptions), std::end(kPlayOptions),
                     [&](const PlayOption& o) { return entry.first == o.key; }))
      return "unknown option '" + entry.first + "'";
  for (const PlayOption& o : kPlayOptions) {
    auto it = recorded.find(o.key);
    std::string problem;
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(std::declval<Link_Script&>().*field)>;
          T v = static_cast<T>(o.fallback);
          if (it != recorded.end() && !option_value(it->second, v))
            problem = "the option " + it->first + "=" + it->second + " is not a " +
                      (std::is_floating_point_v<T> ? "finite number" : "whole number");
          values.emplace_back(v);
        },
        o.field);
    if (!problem.empty()) return problem;
  }
  return {};
}
}  // namespace

std::string Link_Script::Play_Options_Problem(const PlayOptions& recorded) {
  std::vector<std::variant<float, int>> values;
  return read_play_options(recorded, values);
}

std::string Link_Script::Play_Options_Apply(const PlayOptions& recorded) {
  std::vector<std::variant<float, int>> values;
  if (std::string problem = read_play_options(recorded, values); !problem.empty()) return problem;
  for (size_t i = 0; i < values.size(); ++i)
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(this->*field)>;
          this->*field = std::get<T>(values[i]);
        },
        kPlayOptions[i].field);
  Option_Data_Save();
  return {};
}

void Link_Script::Option_Data_Save() {
  SAVE_Script& save = SAVE_Script::of(engine());
  save.Save_Set_Data("Sound", Option_Sound);
  save.Save_Set_Data("Control", Option_Control);
  save.Save_Set_Data("Zoom_Control", Option_Zoom_Control);
  save.Save_Set_Data("Push", Option_Push);
  save.Save_Set_Data("Language", Option_Language);
  save.Save_Set_Data("User_ID", User_ID);
  Option_Window_Read();
  for (const OptionKey& k : kDesktopOptions) save.Save_Set_Data(k.key, this->*k.field);
  save.Save_Data();
  SoundManager::of(engine()).Sound_Volume_Set(Option_Sound);  // the ambience already plays
}

void Link_Script::Option_Display_Apply() {
  DisplaySettings& d = engine().display();
  d.fullscreen = Option_Fullscreen != 0;
  d.window = {Option_Window_X, Option_Window_Y, Option_Window_Width, Option_Window_Height};
  d.target_frame_rate = Option_Frame_Cap;
  d.vsync = Option_VSync != 0;
  d.render_scale = static_cast<float>(Option_Render_Scale) / 100.0f;
}

void Link_Script::Option_Window_Read() {
  const DisplaySettings& d = engine().display();
  Option_Fullscreen = d.fullscreen ? 1 : 0;
  Option_Window_X = d.window.x;
  Option_Window_Y = d.window.y;
  Option_Window_Width = d.window.width;
  Option_Window_Height = d.window.height;
  hold_desktop_options(*this);
}

float Link_Script::Flash_Strength() const { return Option_Reduced_Flashes ? kReducedFlashStrength : 1.0f; }

void Link_Script::tick() {
  // The window's place is kept once the player has let it rest a moment, not at every step of
  // a drag, so the next start opens it where it was left.
  const DisplaySettings& d = engine().display();
  const bool fullscreen = d.fullscreen;
  if (d.window == Window_Seen && fullscreen == Fullscreen_Seen) {
    if (Window_Rest_Time < 0) return;
    Window_Rest_Time += engine().real_delta_time();
    if (Window_Rest_Time < kWindowRestSeconds) return;
    Window_Rest_Time = -1;
    const int before[] = {Option_Fullscreen, Option_Window_X, Option_Window_Y, Option_Window_Width, Option_Window_Height};
    Option_Window_Read();
    const int now[] = {Option_Fullscreen, Option_Window_X, Option_Window_Y, Option_Window_Width, Option_Window_Height};
    if (std::equal(std::begin(before), std::end(before), std::begin(now))) return;
    SAVE_Script& save = SAVE_Script::of(engine());
    if (!save.Save_Data_Readable()) return;
    for (size_t i = 0; i < std::size(kWindowKeys); ++i) save.Save_Set_Data(kWindowKeys[i], now[i]);
    save.Save_Data();
    return;
  }
  Window_Seen = d.window;
  Fullscreen_Seen = fullscreen;
  Window_Rest_Time = 0;
}

}  // namespace ud
