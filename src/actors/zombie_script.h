// One zombie: it walks the navigation mesh to the player, attacks at reach in step with its
// animator's attack states, flinches, dies and removes itself; an arrow shows it while off screen.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/ui.h"

namespace ud {

class GAMEPLAY_Script;
class ZOMBIE_Script;

enum class ZOMBIE_MOVE_STATE { IDLE = 0, MOVE_INIT = 1, MOVE = 2, STOP = 3, WAIT_INIT = 4, WAIT = 5, DIE = 6 };
enum class ATK_STATE { IDLE = 0, ATK_START = 1, ATK_TRIGGER = 2 };
enum class STATE_MACHINE { IDLE_STATE = 0, MOVE_STATE = 1, ATTACK_STATE = 2 };

/// The hook on a zombie's attack states: it tells the zombie when the blow lands.
class ANIMATOR_Script : public StateHook {
 public:
  /// Kind of the state it sits on; only ATTACK_STATE acts.
  STATE_MACHINE State_Machine = STATE_MACHINE::IDLE_STATE;
  /// The owning zombie, set by the zombie when it is made.
  Ref<ZOMBIE_Script> Zombie_Script;
  /// Game seconds since the state was entered.
  float Ani_Playing_Time = 0;

  void on_state_enter(StateAnimator&, const StateInfo&) override;
  void on_state_update(StateAnimator&, const StateInfo& info) override;
};

class ZOMBIE_Script : public Component {
 public:
  // Set by the spawner before Zombie_Init.
  std::string Name;
  /// Its key in the controller's zombie map.
  int ID_Count = 0;
  /// The kind: its template is "3_Zombie/" + Index.
  int Index = 0;
  /// The play day it was made on.
  int Level = 0;

  // Configured by the kind's template.
  float NOW_HP = 0;
  float MAX_HP = 0;
  /// Health the player loses per landed blow.
  float Power = 0;
  /// Walking speed, world units per second.
  float Speed = 0;
  /// Seconds from a landed blow to the next attack.
  float Atk_Delay = 0;
  /// Attack reach as a factor of the agent's stopping distance.
  float Atk_Distance = 1;
  /// The body parts that can be hit, each a named collider object below the zombie's root.
  std::vector<Ref<SceneObject>> Hit_Point;
  /// The point of the body the off-screen arrow tracks.
  Ref<SceneObject> LookAt_OJ;

  // Found or computed when the zombie is made.
  Ref<GAMEPLAY_Script> GamePlay_Script;
  ZOMBIE_MOVE_STATE Zombie_Move_State = ZOMBIE_MOVE_STATE::IDLE;
  /// State ids of "walk1".., "attack1".. (three), "damage1"..,"Flashbang_damage1"..,"die1"..;
  /// the template may give other lengths.
  std::vector<int> Zombie_Walk = std::vector<int>(3);
  std::vector<int> Zombie_Attack = std::vector<int>(3);
  std::vector<int> Zombie_Damage = std::vector<int>(2);
  std::vector<int> Zombie_Flashbang_Damage = std::vector<int>(2);
  std::vector<int> Zombie_Die = std::vector<int>(3);
  /// The state id last played from each array (0 after spawn).
  int Zombie_Walk_Index = 0;
  int Zombie_Attack_Index = 0;
  int Zombie_Damage_Index = 0;
  int Zombie_Flashbang_Damage_Index = 0;
  int Zombie_Die_Index = 0;
  Ref<NavMeshAgent> Navi_Mesh;
  Ref<StateAnimator> Char_Animator;
  /// The hooks of Char_Animator, which owns them (valid while it is there).
  std::vector<ANIMATOR_Script*> Animator_Script;

  // Kept up by the zombie.
  ATK_STATE Zombie_Atk_State = ATK_STATE::IDLE;
  float Atk_Time = 0;
  float Wait_Time = 0;
  float Wait_Time_MAX = 0;
  /// 0: the damage states; otherwise the flashbang states.
  int Wait_Motion_Index = 0;
  int Weak_Point_Index = 0;
  /// The weak point's object name; hit detection compares the hit collider's name with it.
  std::string Weak_Point_Name;
  float Destroy_Time = 0;
  bool OJ_Destroy_Check = false;
  float OJ_Destroy_Time = 0;
  Ref<SceneObject> Arrow_UI_OJ;
  Ref<Image> Arrow_UI_Img;

  /// Places the zombie at a random respawn point and readies it; the spawner calls it once.
  void Zombie_Init();
  /// The damage that takes whatever health is left (the exploding barrel's kill of all).
  static constexpr float Kill_Outright_Damage = -100;
  /// A hit of `Damage` health (Kill_Outright_Damage: all that is left); only a weak-point hit
  /// interrupts. The shot's
  /// two points and the weapon word do not change the zombie.
  void Zombi_Hit_Operation(float Damage, Vec3 _Ragdoll_Start_Pos, Vec3 _Ragdoll_Target_Pos, bool Weak_Point_Check,
                           const std::string& Weapon_Kind);
  /// A hit reaction of `_Wait_Time_MAX` seconds; motion 0 flinches, any other staggers from a
  /// flashbang. Ignored once dead.
  void Wait_Init(float _Wait_Time_MAX, int _Wait_Motion_Index);
  /// Schedules removal 0.1 s of game time later; never touches the zombie map.
  void OJ_Destroy();
  /// Stops (true) or resumes (false) the agent, while it is enabled; a resume reaches only a
  /// zombie that was walking.
  void Zombie_Stop_Init(bool Stop_Check);
  /// Puts the weak-point marker on the weak point; Zombie_Init does so once the point is drawn.
  void Weak_Point_View_Effect();

  /// The arrow's roll in degrees (before the sign) for a bearing of `r` degrees (0..360).
  static float Arrow_Angle(float r);
  /// The arrow's opacity for a depth of `z` world units: 1 at the camera, 0 from 10 on.
  static float Arrow_Alpha(float z);
  /// True when a screen point (pixels, depth z) lies strictly inside a screen of that size and
  /// in front of the camera.
  static bool On_Screen(Vec3 p, float width, float height);

 protected:
  void on_create() override;
  void tick() override;
  void late_tick() override;

 private:
  // Plays a random state of `ids`, remembering it in `last`.
  void Play_Random(const std::vector<int>& ids, int& last);
  void Move_Operation(float dt);
  void Attack_Operation(float dt);
  void Arrow_Operation();
  // The removal countdown; true once the zombie is gone.
  bool Destroy_Operation(float dt);
};

}  // namespace ud
