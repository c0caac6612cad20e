// The free-gold panel: gold once an hour on the wall-clock store's timer, and a one-off reward
// for each of the maker's other apps that is installed on the device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "services/real_time_script.h"

namespace ud {

/// One install reward's row; its parts are shown one at a time by the panel.
class FREE_COIN_GAME_Script : public Component {
 public:
  /// Shown while the app is not installed (the row then leads to the store).
  SceneObject* Install_OJ = nullptr;
  Text* Install_Reword_Text = nullptr;
  /// Shown while the app is installed and its reward not yet taken.
  SceneObject* Get_OJ = nullptr;
  Text* Get_Reword_Text = nullptr;
  /// Shown once the reward has been taken.
  SceneObject* Complete_OJ = nullptr;
};

class FREE_COIN_UI_Script : public Component {
 public:
  /// "GET", or the minutes and seconds left of the wait.
  Text* Time_Free_Coin_TimeText = nullptr;
  /// The rows' caption, and the note shown in its place when a store page cannot be opened.
  SceneObject* Install_Caption_OJ = nullptr;
  SceneObject* Store_Fail_OJ = nullptr;
  /// Row i belongs to Bundle_ID[i]; at least as many rows as identifiers.
  std::vector<FREE_COIN_GAME_Script*> Free_Coin_Game_Script;
  /// When the timed gold can be taken again: the stored moment plus one hour.
  DateTime Save_DateTime;
  /// The clock's drift in ticks measured when Save_DateTime was computed.
  int64_t DateTime_Range = 0;
  /// The package identifiers of the maker's other apps; each is also its reward's store key.
  std::array<std::string, 3> Bundle_ID{"com.undeaddays.nightwatch", "com.undeaddays.deadroad",
                                       "com.undeaddays.lastbunker"};
  int Time_Free_Coin = 100;
  std::array<int, 3> Bundle_ID_Reword{10000, 10000, 10000};

  /// Registers the button protocol's two messages.
  FREE_COIN_UI_Script();

  /// Opens the panel with its timer and rows brought up to date.
  void Free_Coin_Init();
  /// Computes the deadline and the drift from the stored moment.
  void Time_Free_Coin_Init();
  /// Shows "GET" or the countdown, and ends the wait once the deadline is reached.
  void Time_Free_Coin_Operation();
  /// Shows each row as not installed, ready or taken.
  void Bundle_ID_Check();
  /// A press on row `Index`: the reward when the app is there, else its store page.
  void Bundle_ID_Button_Init(int Index);
  void Panel_View(bool View_Check);
  /// Shows the note that the store page could not be opened in place of the rows' caption.
  void Store_Fail_View(bool View_Check);
  void Button_Down_Event(const std::string& Button_OJ_Name);
  void Button_Up_Event(const std::string& Button_OJ_Name);

 protected:
  void tick() override;
  void on_app_pause(bool paused) override;

 private:
  // The clocks at the last frame, to notice the wall clock set while the panel is open.
  DateTime Last_Now;
  int64_t Last_Boot_Ms = 0;
  bool Clock_Watched = false;
  bool Corrected_Now_Warned = false;
};

}  // namespace ud
