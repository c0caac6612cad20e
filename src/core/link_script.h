// The app-wide context: start-up, settings, the player's progress and options in memory, and
// the small services every screen uses (texts, number formats, panels, scene change, device).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/string_format.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace ud {

class LOADING_Panel_Script;

class Link_Script : public Component {
 public:
  // Day tables: per ten days, the zombie kinds a spawn draws from (a kind may stand twice).
  std::vector<int> Day_01_10, Day_11_20, Day_21_30, Day_31_40, Day_41_50, Day_51_60, Day_61_70,
      Day_71_80, Day_81_90, Day_91_100;
  /// The release flag: no data-version reset and no developer log lines while true.
  bool Serive_ON = true;
  std::string Game_Version = "프리팹 셋팅";
  std::string Google_Review_URL = "프리팹 셋팅";

  // Progress (saved).
  int User_Gold = 0;
  int User_MAX_Day = 0;
  int User_Score = 0;
  int User_Flashbang = 0;
  int User_Review = 0;
  std::array<int, 6> User_Gun_Buy_Check{};
  int Time_FreeGold_State = 0;
  // Options (saved).
  float Option_Sound = 0;
  float Option_Control = 0;
  float Option_Zoom_Control = 0;
  int Option_Push = 0;
  int Option_Language = 0;
  int Option_Rumble = 1;
  std::string User_ID;
  /// The day the next day of play uses; never saved.
  int User_Play_Day = 0;
  // The desktop's options (saved with the others): the window, the frame rate, the 3D
  // resolution, the view and the effects.
  int Option_Fullscreen = 0;
  /// The window's place and size while not fullscreen, in screen points; x and y at
  /// WindowPlacement::kUnplaced centre it.
  int Option_Window_X = WindowPlacement::kUnplaced;
  int Option_Window_Y = WindowPlacement::kUnplaced;
  int Option_Window_Width = 1280;
  int Option_Window_Height = 720;
  /// Frames a second at most: 30, 60 or 120; 0 for no cap.
  int Option_Frame_Cap = 60;
  int Option_VSync = 1;
  /// The 3D pass's resolution in percent of the screen's, 50..100.
  int Option_Render_Scale = 100;
  int Option_Invert_Look = 0;
  /// Dims the flashbang's white-out and the hit flash.
  int Option_Reduced_Flashes = 0;

  // Prices, unlock days and rewards.
  std::array<int, 6> Gun_Use_Price{0, 1000, 5000, 10000, 30000, 50000};
  std::array<int, 6> Gun_Unlock_Day{1, 10, 20, 40, 70, 100};
  int Flashbang_Price = 250;
  int Play_Select_Weapon_Index = 0;
  int Grenade_Index = 36;
  int Free_Gold = 500;

  /// Adds `amount` gold (may be negative), held within 0..INT_MAX: a reward never wraps the
  /// saved gold round to a debt.
  void Add_Gold(int64_t amount);

  /// The context of `engine`, on its "First_Setting_Script"; the first use runs the start-up
  /// sequence.
  static Link_Script& of(Engine& engine);

  void EventSystem_DPI_Init();
  /// The current language's text of entry `Index`; "" (and an error line) when it has none.
  std::string Text_Data(int Index);
  /// The same lookup; false, leaving `out` alone, when the entry is missing.
  bool Try_Text_Data(int Index, std::string& out);
  int Get_Language_Index();
  std::string String_Format(STRING_FORMAT format, int64_t Num) { return format_number(format, Num); }
  std::string String_Format(STRING_FORMAT format, int Num) { return format_number(format, int64_t{Num}); }
  std::string String_Format(STRING_FORMAT format, float Num) { return format_number(format, Num); }
  std::string String_Format(STRING_FORMAT format, double Num) { return format_number(format, Num); }
  SceneObject* Prefab_Load(const std::string& path, const std::string& Prefab_Name);
  void Loading_Panel_View(bool View_Check);
  void Scene_Move(const std::string& Scene_Name);
  void Common_OK_Popup_View(const std::string& Note);
  void Test_Version_Check();
  void FrameView();
  int Random(int a, int b);
  float Random(float a, float b);
  std::string Get_Device_Unique_ID();
  bool Network_Connect_Check();
  /// Opens `url` outside the game; false (the opener logs why) when it cannot be opened.
  bool Open_URL(const std::string& url);

  void Player_Data_Load();
  void Player_Data_Save();
  void Option_Data_Load();
  void Option_Data_Save();
  /// Hands the window, frame-rate and 3D-resolution options to the display settings.
  void Option_Display_Apply();
  /// Takes the window's place, size and fullscreen state as the player left them.
  void Option_Window_Read();
  /// The alpha factor of the flashbang's white-out and the hit flash: 1, or
  /// kReducedFlashStrength with reduced flashes.
  float Flash_Strength() const;
  static constexpr float kReducedFlashStrength = 0.3f;
  /// Real seconds the window must rest in a new place or size before that is saved.
  static constexpr float kWindowRestSeconds = 1;
  /// The options that steer how input turns into play, by their saved names, as a journal keeps
  /// them.
  PlayOptions Play_Options() const;
  /// Plays with a journal's options from now on, an option it lacks at its default, and saves
  /// them as the recorded run had them saved; the reason when one cannot be taken (nothing is
  /// changed then), empty when all were.
  std::string Play_Options_Apply(const PlayOptions& recorded);
  /// Why Play_Options_Apply would refuse `recorded`; empty when it would take them.
  static std::string Play_Options_Problem(const PlayOptions& recorded);

  // The ranking path (src/services/link_script_ranking.cpp).
  /// The ranking button: signs in when needed, reports the best score, opens the leaderboard.
  void GPGS_Leaderboard_Record();
  /// Signs in; runs `Callback` (if given) once signed in.
  void GPGS_Login(std::function<void()> Callback);
  /// Reports User_Score to the score leaderboard and opens the leaderboards view.
  void Leaderboard_Send_Record();

  /// Whether the app with that package identifier is installed; false when that cannot be told.
  bool App_Install_Check(const std::string& Bundle_ID);

  /// The loading progress shown during a scene change, 0..1.
  float loading_value() const { return Loading_Value; }

 protected:
  void on_create() override { Startup(); }
  void tick() override;

 private:
  void Startup();
  Sequence MoveScene(std::string Scene_Name);

  Ref<LOADING_Panel_Script> Loading_Panel_Script;
  bool Awake_Check = false;
  float Loading_Value = 0;
  int Test_Version = 101;
  Ref<SceneObject> Frame_Text_OJ;
  Text* FrameText = nullptr;
  float FrameTime = 0;
  int FrameCount = 0;
  // The window as the last frame found it, and how long it has rested there (< 0: saved).
  WindowPlacement Window_Seen;
  bool Fullscreen_Seen = false;
  float Window_Rest_Time = -1;
};

}  // namespace ud
