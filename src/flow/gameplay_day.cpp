// The day: its set-up and budget, the status display, damage, kills and the kill banner, and
// the rules of a cleared day.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "actors/language_script.h"
#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/input.h"
#include "ui/text_ids.h"

namespace ud {

int GAMEPLAY_Script::Day_Budget(int day) {
  // Each step rounded to 32 bits (the build never contracts a multiply and an add), so some
  // days land just under a whole number and give one zombie less: that is the day's budget.
  volatile float d = static_cast<float>(day - 1);
  volatile float grown = d * 0.02f;
  volatile float factor = grown + 1.0f;
  volatile float budget = factor * 10.0f;
  return static_cast<int>(budget);
}

WEAPON_Script* GAMEPLAY_Script::Now_Weapon() const {
  auto it = Weapon_Script.find(Now_Weapon_Index);
  return it == Weapon_Script.end() ? nullptr : it->second;
}

void GAMEPLAY_Script::GamePlay_Init() {
  Link_Script& link = Link_Script::of(engine());
  Show_OJ(MainMenu_UI_OJ, false);
  Show_OJ(GamePlay_UI_OJ, true);
  Show_OJ(Option_UI_OJ, false);
  Show_OJ(Start_Text_OJ, false);
  Show_OJ(Clear_Text_OJ, false);
  Show_OJ(Fail_Text_OJ, false);
  Set_Text(Now_Day_UI_Text, Language_Text_With(engine(), text::kDayNumber, std::to_string(link.User_Play_Day)));
  Show_OJ(Kill_Normal_Text_OJ, false);
  Show_OJ(Kill_Weak_Point_Text_OJ, false);
  Show_OJ(Player_Damage_Effect_OJ, false);
  Show_OJ(Flashbang_Particle_OJ, false);
  Show_OJ(Help_Text_OJ, false);
  if (link.User_Play_Day == 1) Show_OJ(Help_Text_OJ, true);

  Touch_fingerId = -1;
  Touch_State = false;
  GameCamera_Rotation_First_Check = false;
  Touch_Tap_Check = 0;
  Touch_Tap_Time = 0;
  GameCamera_Before_Point_X = GameCamera_Before_Point_Y = 0;
  GameCamera_Now_Rotation_X = GameCamera_Now_Rotation_Y = 0;

  for (size_t k = 0; k < Weapon_OJ.size(); ++k) {
    int key = static_cast<int>(k);
    if (!Weapon_Script.count(key)) {
      WEAPON_Script* w = Weapon_OJ[k] ? Weapon_OJ[k]->get<WEAPON_Script>() : nullptr;
      if (!w) {
        log_error("weapon model " + std::to_string(k) + " has no weapon component");
        continue;
      }
      Weapon_Script[key] = w;
    }
    WEAPON_Script& w = *Weapon_Script[key];
    w.Index = key;
    w.Level = 1;
    w.Totoal_Bullet = 100;
    w.Magazine_NOW = 0;
    w.Weapon_Init();
  }
  Now_Weapon_Index = link.Play_Select_Weapon_Index;
  Player_Weapon_Init();
  Show_OJ(Grenade_Button_OJ, true);
  Grenade_Ani_Check = false;

  Player_HP = 100;
  Player_Score = 0;
  Normal_Kill_Count = WeakPoint_Kill_Count = 0;
  Zombie_Make_Count = Zombie_Kill_Count = 0;
  Make_Zombie_Time = 0;
  Make_Zombie_ID_Count = 0;
  Zombie_Make_MAX = Day_Budget(link.User_Play_Day);
  Restart_OJ(Start_Text_OJ);
  Player_HP_Ani = 0;
  Player_Score_Ani = 0;
}

void GAMEPLAY_Script::Player_UI_Operation() {
  Link_Script& link = Link_Script::of(engine());
  const float t = engine().delta_time() * 5;
  if (WEAPON_Script* w = Now_Weapon())
    Set_Text(Reload_UI_Text, std::to_string(w->Magazine_NOW) + "/" + std::to_string(w->Magazine_MAX));
  Set_Text(Grenade_UI_Text, "x" + std::to_string(link.User_Flashbang));
  Player_HP_Ani = lerp(Player_HP_Ani, Player_HP, t);
  if (Player_HP <= 0) Player_HP_Ani = 0;
  Set_Text(Player_HP_UI_Text,
           Language_Text_With(engine(), text::kHealth, std::to_string(round_half_even(Player_HP_Ani))));
  if (Player_HP_UI_Bar_Img) Player_HP_UI_Bar_Img->fill_amount = Player_HP_Ani / 100;
  Player_Score_Ani = lerp(Player_Score_Ani, static_cast<float>(Player_Score), t);
  Set_Text(Player_Score_UI_Text, link.String_Format(STRING_FORMAT::INTEGER_COMMA, round_half_even(Player_Score_Ani)));
  Set_Text(Zombie_Die_Count_UI_Text,
           std::to_string(Zombie_Make_MAX - Zombie_Kill_Count) + "/" + std::to_string(Zombie_Make_MAX));
}

void GAMEPLAY_Script::Player_HP_Minus(float Minus_Result) {
  if (GamePlay_State != GAME_STATE::GAME_PLAY) return;
  Player_HP -= Minus_Result;
  if (Player_HP <= 0) {
    Result_View_Time = 0;
    Player_HP = 0;
    engine().set_time_scale(0.2f);
    GamePlay_State = GAME_STATE::GAME_OVER_INIT;
  }
  Restart_OJ(Player_Damage_Effect_OJ);
  if (Camera_Script) {
    Camera_Script->Shake_Time = 0.3f;
    Camera_Script->Shake_Size = 3;
  }
  // The pad in the hands shakes with the view; the blow that kills shakes hardest and longest.
  if (Link_Script::of(engine()).Option_Rumble != 0) {
    const bool dead = Player_HP <= 0;
    engine().input().rumble(dead ? 1.0f : 0.5f, dead ? 0.6f : 0.3f);
  }
}

void GAMEPLAY_Script::Zombie_Kill_Init(bool Weak_Point_Check) {
  // A shell or an arrow still flies while the game is paused, and a barrel it sets off kills
  // every zombie: such a kill counts, and the day ends when play resumes. A kill after the day
  // was lost (or given up) or cleared counts for nothing, so no day is lost and won or paid twice.
  const bool paused = GamePlay_State == GAME_STATE::GAME_PAUSE_INIT || GamePlay_State == GAME_STATE::GAME_PAUSE;
  if (Player_HP == 0 || (GamePlay_State != GAME_STATE::GAME_PLAY && !paused)) return;
  if (Weak_Point_Check)
    WeakPoint_Kill_Count++;
  else
    Normal_Kill_Count++;
  Kill_Text_Handle.stop();
  Kill_Text_Handle = start(Kill_Text_IEnumerator(Weak_Point_Check));
  Zombie_Kill_Count++;
  // Far days would overflow the score: it stops at the largest number instead.
  const int64_t score =
      int64_t{Link_Script::of(engine()).User_Play_Day} * (int64_t{Normal_Kill_Count} + 4 * int64_t{WeakPoint_Kill_Count});
  Player_Score = static_cast<int>(std::min<int64_t>(score, std::numeric_limits<int>::max()));
  Day_Clear_Check();
}

void GAMEPLAY_Script::Day_Clear_Check() {
  if (GamePlay_State != GAME_STATE::GAME_PLAY || Zombie_Kill_Count < Zombie_Make_MAX) return;
  Result_View_Time = 0;
  engine().set_time_scale(0.2f);
  GamePlay_State = GAME_STATE::GAME_CLEAR_INIT;
}

Sequence GAMEPLAY_Script::Kill_Text_IEnumerator(bool Weak_Point_Check) {
  Show_OJ(Kill_Normal_Text_OJ, false);
  Show_OJ(Kill_Weak_Point_Text_OJ, false);
  Show_OJ(Weak_Point_Check ? Kill_Weak_Point_Text_OJ : Kill_Normal_Text_OJ, true);
  co_await WaitSeconds{1};
  Show_OJ(Kill_Normal_Text_OJ, false);
  Show_OJ(Kill_Weak_Point_Text_OJ, false);
}

void GAMEPLAY_Script::Game_Clear_Result() {
  Link_Script& link = Link_Script::of(engine());
  if (link.User_Score < Player_Score) {
    link.User_Score = Player_Score;
    Show_OJ(Result_Best_Img_OJ, true);
  } else {
    Show_OJ(Result_Best_Img_OJ, false);
  }
  // The last day there is stays the last: no wrap round to a negative day.
  if (link.User_Play_Day < std::numeric_limits<int>::max()) link.User_Play_Day++;
  if (link.User_Play_Day > link.User_MAX_Day) link.User_MAX_Day = link.User_Play_Day;
  const int64_t pay = int64_t{link.User_Play_Day} * 10;
  link.Add_Gold(pay);
  Set_Text(Result_Score_Count_Text, link.String_Format(STRING_FORMAT::INTEGER_COMMA, Player_Score));
  Set_Text(Result_Gold_Count_Text, link.String_Format(STRING_FORMAT::INTEGER_COMMA, pay));
  link.Player_Data_Save();
}

}  // namespace ud
