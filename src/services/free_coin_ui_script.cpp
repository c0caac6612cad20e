// The free-gold panel: the hourly gold with its countdown, and the install rewards' rows.
#include "services/free_coin_ui_script.h"

#include <cstdlib>

#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/input.h"

namespace ud {

namespace {

constexpr const char* kTimeKey = "Time_Free_Gold";
constexpr const char* kRowButton = "Karbix_Game_";

void show(SceneObject* o, bool shown) {
  if (o) o->set_active(shown);
}

}  // namespace

FREE_COIN_UI_Script::FREE_COIN_UI_Script() {
  handle("Button_Down_Event", [this](const std::string& name) { Button_Down_Event(name); });
  handle("Button_Up_Event", [this](const std::string& name) { Button_Up_Event(name); });
}

void FREE_COIN_UI_Script::Store_Fail_View(bool View_Check) {
  show(Store_Fail_OJ, View_Check);
  show(Install_Caption_OJ, !View_Check);
}

void FREE_COIN_UI_Script::Free_Coin_Init() {
  Store_Fail_View(false);
  Time_Free_Coin_Init();
  Bundle_ID_Check();
  Panel_View(true);
}

void FREE_COIN_UI_Script::Time_Free_Coin_Init() {
  REAL_TIME_Script& clock = REAL_TIME_Script::of(engine());
  Save_DateTime = clock.Load_DateTime(kTimeKey);
  Save_DateTime.Ticks += date_time::kTicksPerHour;
  DateTime_Range = clock.Load_DateTime_Range(kTimeKey);
  Clock_Watched = false;
}

void FREE_COIN_UI_Script::Time_Free_Coin_Operation() {
  Link_Script& link = Link_Script::of(engine());
  if (link.Time_FreeGold_State == 0) {
    if (Time_Free_Coin_TimeText) Time_Free_Coin_TimeText->text = "GET";
    return;
  }
  REAL_TIME_Script& clock = REAL_TIME_Script::of(engine());
  // The clock set while the panel stays open (from the background, or on a desktop at any time)
  // moves the wall clock away from the since-boot clock: the drift is measured again, so a
  // clock set forward cannot end the wait early.
  DateTime now = clock.Now();
  int64_t boot_ms = clock.ElapsedRealTime();
  if (Clock_Watched) {
    int64_t wall_moved = now.Ticks - Last_Now.Ticks;
    int64_t boot_moved = (boot_ms - Last_Boot_Ms) * date_time::kTicksPerMillisecond;
    if (std::llabs(wall_moved - boot_moved) > date_time::kTicksPerSecond) Time_Free_Coin_Init();
  }
  Last_Now = now;
  Last_Boot_Ms = boot_ms;
  Clock_Watched = true;

  // The packed forms subtract as 64-bit integers, wrapping as the stored form does.
  auto corrected_bits = static_cast<int64_t>(static_cast<uint64_t>(clock.Packed_Now()) -
                                             static_cast<uint64_t>(DateTime_Range));
  std::optional<DateTime> corrected = clock.Unpack(corrected_bits);
  if (!corrected) {
    // Only a stored moment at the very start of the calendar gets here; the wait goes on.
    if (!Corrected_Now_Warned && !link.Serive_ON)
      log_warning("free gold: the clock corrected by its drift is not a date");
    Corrected_Now_Warned = true;
    return;
  }
  if (Save_DateTime.Ticks > corrected->Ticks) {
    int64_t left = Save_DateTime.Ticks - corrected->Ticks;
    // Minutes and seconds of what is left; hours are not shown.
    int64_t minutes = left / date_time::kTicksPerMinute % 60;
    int64_t seconds = left / date_time::kTicksPerSecond % 60;
    if (Time_Free_Coin_TimeText)
      Time_Free_Coin_TimeText->text = link.String_Format(STRING_FORMAT::INTEGER_ZERO_1, minutes) + ":" +
                                      link.String_Format(STRING_FORMAT::INTEGER_ZERO_1, seconds);
  } else {
    link.Time_FreeGold_State = 0;
    link.Player_Data_Save();
  }
}

void FREE_COIN_UI_Script::Bundle_ID_Check() {
  for (FREE_COIN_GAME_Script* row : Free_Coin_Game_Script) {
    if (!row) continue;
    show(row->Install_OJ, false);
    show(row->Get_OJ, false);
    show(row->Complete_OJ, false);
  }
  Link_Script& link = Link_Script::of(engine());
  SAVE_Script& save = SAVE_Script::of(engine());
  for (size_t i = 0; i < Bundle_ID.size(); ++i) {
    FREE_COIN_GAME_Script* row = i < Free_Coin_Game_Script.size() ? Free_Coin_Game_Script[i] : nullptr;
    if (!row) {
      log_error("free gold: no row for " + Bundle_ID[i]);
      continue;
    }
    if (save.Load_INT_Data(Bundle_ID[i]) != 0) {
      show(row->Complete_OJ, true);
      continue;
    }
    std::string reward = "x" + link.String_Format(STRING_FORMAT::INTEGER_COMMA, Bundle_ID_Reword[i]);
    if (link.App_Install_Check(Bundle_ID[i])) {
      show(row->Get_OJ, true);
      if (row->Get_Reword_Text) row->Get_Reword_Text->text = reward;
    } else {
      show(row->Install_OJ, true);
      if (row->Install_Reword_Text) row->Install_Reword_Text->text = reward;
    }
  }
}

void FREE_COIN_UI_Script::Bundle_ID_Button_Init(int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Bundle_ID.size()) return;
  const std::string& id = Bundle_ID[static_cast<size_t>(Index)];
  Link_Script& link = Link_Script::of(engine());
  SAVE_Script& save = SAVE_Script::of(engine());
  if (save.Load_INT_Data(id) != 0) return;
  if (link.App_Install_Check(id)) {
    link.Add_Gold(Bundle_ID_Reword[static_cast<size_t>(Index)]);
    // The taken mark goes to storage in the same flush as the gold, so no crash between two
    // writes can pay the reward twice.
    save.Save_Set_Data(id, 100);
    link.Player_Data_Save();
    Bundle_ID_Check();
  } else {
    // Without a store to go to, the press would do nothing that the player could see.
    Store_Fail_View(!link.Open_URL("market://details?id=" + id));
  }
}

void FREE_COIN_UI_Script::Panel_View(bool View_Check) { object().set_active(View_Check); }

void FREE_COIN_UI_Script::Button_Down_Event(const std::string& Button_OJ_Name) {
  Link_Script& link = Link_Script::of(engine());
  if (Button_OJ_Name == "FreeCoin_Exit_Button") {
    Panel_View(false);
  } else if (Button_OJ_Name == "Time_Free_Coin_Button" && link.Time_FreeGold_State == 0) {
    // The moment is stored before the gold: a crash between the two writes then leaves the gold
    // to take again rather than a second payment once the old moment's hour is over.
    REAL_TIME_Script::of(engine()).Save_DateTime(kTimeKey);
    link.Time_FreeGold_State = 1;
    link.Add_Gold(Time_Free_Coin);
    link.Player_Data_Save();
    Time_Free_Coin_Init();
  }
  for (size_t i = 0; i < Bundle_ID.size(); ++i) {
    if (Button_OJ_Name == kRowButton + std::to_string(i + 1)) {
      Bundle_ID_Button_Init(static_cast<int>(i));
      break;
    }
  }
}

void FREE_COIN_UI_Script::Button_Up_Event(const std::string&) {}

void FREE_COIN_UI_Script::tick() {
  Time_Free_Coin_Operation();
  if (engine().input().back_key_down()) Button_Down_Event("FreeCoin_Exit_Button");
}

void FREE_COIN_UI_Script::on_app_pause(bool paused) {
  // Back from the store page: an app installed meanwhile now shows its reward.
  if (!paused) Bundle_ID_Check();
}

}  // namespace ud
