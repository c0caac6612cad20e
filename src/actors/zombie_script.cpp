// The zombie's behaviour: creation and spawn-time set-up, the move and attack state machine, hits,
// reactions, death and removal, the off-screen arrow, and the attack states' hook.
#include "actors/zombie_script.h"

#include <algorithm>

#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/camera.h"

namespace ud {

namespace {
// Runs a zombie from spawn to removal as two nested state machines: the move state picks the
// behaviour of each tick, and its STOP state runs the attack state. An attack passes through three
// places: Attack_Operation starts the animation, the animator hook marks the landing, and
// Attack_Operation then takes the player's health. Hits and flashbangs cut in by writing the move
// state from outside the tick. Death and outside requests share one removal countdown. on_create
// must come before Zombie_Init, which uses the agent and game controller found there.
constexpr float kDieDelay = 3.0f;      // seconds dead before removal is scheduled
constexpr float kRemoveDelay = 0.1f;   // seconds from scheduling to removal
constexpr float kWeakPointWait = 2.0f; // the flinch after a weak-point hit

// Landing times of the blows of attack states 1, 2 and 3, seconds into the state.
constexpr float kLanding12 = 0.7f;
constexpr float kLanding3 = 1.0f;

// The vector's size decides how many ids are made, numbered from 1: size 3 with "walk" gives
// walk1, walk2 and walk3.
void fill_ids(std::vector<int>& ids, const std::string& prefix) {
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = StateAnimator::string_to_hash(prefix + std::to_string(i + 1));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The attack states' hook

void ANIMATOR_Script::on_state_enter(StateAnimator&, const StateInfo&) { Ani_Playing_Time = 0; }

void ANIMATOR_Script::on_state_update(StateAnimator&, const StateInfo& info) {
  Ani_Playing_Time += info.delta_time;
  if (State_Machine != STATE_MACHINE::ATTACK_STATE) return;
  ZOMBIE_Script* z = Zombie_Script.get();
  // The template may size the array differently, and entries 0 to 2 are read below.
  if (!z || z->Zombie_Attack.size() < 3) return;
  // The id Play_Random stored when the attack began tells which landing time applies.
  const int played = z->Zombie_Attack_Index;
  float landing;
  if (played == z->Zombie_Attack[0] || played == z->Zombie_Attack[1])
    landing = kLanding12;
  else if (played == z->Zombie_Attack[2])
    landing = kLanding3;
  else
    return;
  // Requiring ATK_START makes the blow count once, although the elapsed time stays past the
  // landing for the rest of the state.
  if (Ani_Playing_Time >= landing && z->Zombie_Atk_State == ATK_STATE::ATK_START)
    z->Zombie_Atk_State = ATK_STATE::ATK_TRIGGER;
}

// ---------------------------------------------------------------------------------------------
// Creation and spawn

void ZOMBIE_Script::on_create() {
  GamePlay_Script.reset(GAMEPLAY_Script::Find(engine()));
  Navi_Mesh.reset(object().get<NavMeshAgent>());
  StateAnimator* animator = object().get<StateAnimator>();
  Char_Animator.reset(animator);
  Animator_Script = animator ? animator->hooks<ANIMATOR_Script>() : std::vector<ANIMATOR_Script*>{};
  // Without this link a hook finds no zombie and its attacks would not land.
  for (ANIMATOR_Script* hook : Animator_Script) hook->Zombie_Script.reset(this);
  fill_ids(Zombie_Walk, "walk");
  fill_ids(Zombie_Attack, "attack");
  fill_ids(Zombie_Damage, "damage");
  fill_ids(Zombie_Flashbang_Damage, "Flashbang_damage");
  fill_ids(Zombie_Die, "die");
  Zombie_Move_State = ZOMBIE_MOVE_STATE::IDLE;
  Atk_Time = 0;
}

void ZOMBIE_Script::Zombie_Init() {
  Zombie_Walk_Index = Zombie_Attack_Index = Zombie_Damage_Index = Zombie_Flashbang_Damage_Index = Zombie_Die_Index = 0;
  Random& random = engine().random();
  NavMeshAgent* agent = Navi_Mesh.get();
  if (agent) {
    agent->set_enabled(false);
    // The zombie copies the agent's position itself while it walks; the agent still turns it.
    agent->update_position = false;
    agent->update_rotation = true;
    agent->speed = Speed;
  }
  GAMEPLAY_Script* game = GamePlay_Script.get();
  if (game && !game->Respawn_Pos_OJ.empty()) {
    const int pick = random.range(0, static_cast<int>(game->Respawn_Pos_OJ.size()));
    if (SceneObject* point = game->Respawn_Pos_OJ[static_cast<size_t>(pick)].get()) {
      object().set_position(point->position());
      object().set_rotation(point->rotation());
    }
  }
  if (agent) agent->set_enabled(true);
  Destroy_Time = 0;
  if (!Hit_Point.empty()) {
    Weak_Point_Index = random.range(0, static_cast<int>(Hit_Point.size()));
    SceneObject* weak = Hit_Point[static_cast<size_t>(Weak_Point_Index)].get();
    Weak_Point_Name = weak ? weak->name() : std::string();
    // The player aims at the weak point, so it shows; it goes with the body parts at death.
    Weak_Point_View_Effect();
  }
  if (SceneObject* arrow = Link_Script::of(engine()).Prefab_Load("1_GamePlay_Prefab/", "EnemyArrow")) {
    // Drawn beneath every other part of the UI.
    arrow->set_first_sibling();
    Arrow_UI_OJ.reset(arrow);
    Image* image = arrow->get<Image>();
    if (!image) {
      auto images = arrow->get_in_children<Image>(true);
      image = images.empty() ? nullptr : images.front();
    }
    Arrow_UI_Img.reset(image);
  }
}

void ZOMBIE_Script::Weak_Point_View_Effect() {
  // Also covers a zombie without hit points, where index 0 is already out of range.
  if (Weak_Point_Index < 0 || static_cast<size_t>(Weak_Point_Index) >= Hit_Point.size()) return;
  SceneObject* weak = Hit_Point[static_cast<size_t>(Weak_Point_Index)].get();
  if (!weak) return;
  if (SceneObject* marker = engine().instantiate("10_Effect_Prefab/Effect_Weekpointview")) {
    marker->set_parent(weak, false);
    // Zero offset from its new parent puts the marker on the weak point and lets it move along.
    marker->set_local_position({});
  }
}

// ---------------------------------------------------------------------------------------------
// The frame

void ZOMBIE_Script::Play_Random(const std::vector<int>& ids, int& last) {
  // An empty list leaves both the running animation and the remembered id as they were.
  if (ids.empty()) return;
  last = ids[static_cast<size_t>(engine().random().range(0, static_cast<int>(ids.size())))];
  if (StateAnimator* a = Char_Animator.get()) a->play(last);
}

bool ZOMBIE_Script::Destroy_Operation(float dt) {
  if (!OJ_Destroy_Check) return false;
  OJ_Destroy_Time += dt;
  // Counted from the tick after scheduling, as both places that schedule removal reset the time to
  // 0.
  if (!(OJ_Destroy_Time > kRemoveDelay)) return false;
  if (SceneObject* arrow = Arrow_UI_OJ.get()) arrow->destroy();
  if (GAMEPLAY_Script* game = GamePlay_Script.get()) {
    // The entry under this id is ours unless a later zombie took the id.
    auto it = game->Zombie_Script.find(ID_Count);
    // An entry whose zombie no longer exists is dropped too.
    if (it != game->Zombie_Script.end() && (it->second == this || !it->second)) game->Zombie_Script.erase(it);
  }
  object().destroy();
  return true;
}

void ZOMBIE_Script::tick() {
  const float dt = engine().delta_time();
  // Comes before the play check, so a scheduled removal also completes outside GAME_PLAY. On true
  // the object has been destroyed, and nothing more may run on it.
  if (Destroy_Operation(dt)) return;
  GAMEPLAY_Script* game = GamePlay_Script.get();
  // Walking, attacks, flinches and the wait after death all stand still outside GAME_PLAY. The
  // check also lets the operations below use GamePlay_Script without testing it again.
  if (!game || game->GamePlay_State != GAME_STATE::GAME_PLAY) return;
  Move_Operation(dt);
}

void ZOMBIE_Script::Move_Operation(float dt) {
  NavMeshAgent* agent = Navi_Mesh.get();
  // One state is handled per tick, and a change takes effect on the next. The usual path is IDLE,
  // MOVE_INIT, MOVE, STOP; a reaction goes WAIT_INIT, WAIT and back to MOVE_INIT; DIE has no way
  // out.
  switch (Zombie_Move_State) {
    case ZOMBIE_MOVE_STATE::IDLE: Zombie_Move_State = ZOMBIE_MOVE_STATE::MOVE_INIT; break;
    case ZOMBIE_MOVE_STATE::MOVE_INIT:
      Play_Random(Zombie_Walk, Zombie_Walk_Index);
      if (agent) {
        agent->resume();
        if (SceneObject* goal = GamePlay_Script->Death_Point_OJ.get()) (void)agent->set_destination(goal->position());
      }
      Zombie_Move_State = ZOMBIE_MOVE_STATE::MOVE;
      break;
    case ZOMBIE_MOVE_STATE::MOVE:
      if (!agent) break;
      // With a stopping distance of 2 and a factor of 1.5, the zombie halts once less than 3 units
      // remain.
      if (agent->remaining_distance() < agent->stopping_distance * Atk_Distance) {
        agent->stop();
        Zombie_Move_State = ZOMBIE_MOVE_STATE::STOP;
        // Clears what is left of an attack that a flinch cut short, which would otherwise still be
        // in ATK_START.
        Zombie_Atk_State = ATK_STATE::IDLE;
        // So the first attack starts on the next tick.
        Atk_Time = Atk_Delay;
      } else {
        object().set_position(agent->next_position());
      }
      break;
    case ZOMBIE_MOVE_STATE::STOP: Attack_Operation(dt); break;
    case ZOMBIE_MOVE_STATE::WAIT_INIT:
      if (agent && agent->enabled()) agent->stop();
      if (Wait_Motion_Index != 0)
        Play_Random(Zombie_Flashbang_Damage, Zombie_Flashbang_Damage_Index);
      else
        Play_Random(Zombie_Damage, Zombie_Damage_Index);
      Zombie_Move_State = ZOMBIE_MOVE_STATE::WAIT;
      break;
    case ZOMBIE_MOVE_STATE::WAIT:
      Wait_Time += dt;
      if (Wait_Time >= Wait_Time_MAX) {
        Wait_Motion_Index = 0;
        Wait_Time = 0;
        // Goes back through walking even when already at reach, so the path is set anew and the
        // attack timer is refilled on arrival.
        Zombie_Move_State = ZOMBIE_MOVE_STATE::MOVE_INIT;
      }
      break;
    case ZOMBIE_MOVE_STATE::DIE:
      Destroy_Time += dt;
      // The check keeps later ticks, or an earlier OJ_Destroy, from having the countdown
      // restarted.
      if (Destroy_Time >= kDieDelay && !OJ_Destroy_Check) {
        OJ_Destroy_Time = 0;
        OJ_Destroy_Check = true;
      }
      break;
  }
}

void ZOMBIE_Script::Attack_Operation(float dt) {
  // The delay is counted in IDLE only, after the blow. With Atk_Delay 2 and a landing time of 0.7,
  // blows come roughly 2.7 seconds apart.
  switch (Zombie_Atk_State) {
    case ATK_STATE::ATK_TRIGGER:
      GamePlay_Script->Player_HP_Minus(Power);
      Zombie_Atk_State = ATK_STATE::IDLE;
      break;
    case ATK_STATE::IDLE:
      Atk_Time += dt;
      if (Atk_Time >= Atk_Delay) {
        Atk_Time = 0;
        Play_Random(Zombie_Attack, Zombie_Attack_Index);
        Zombie_Atk_State = ATK_STATE::ATK_START;
      }
      break;
    case ATK_STATE::ATK_START: break;  // the attack state's hook moves it on
  }
}

void ZOMBIE_Script::late_tick() {
  // Runs ahead of the state checks, so the arrow is also updated while walking, after death and
  // outside GAME_PLAY.
  Arrow_Operation();
  GAMEPLAY_Script* game = GamePlay_Script.get();
  if (!game || game->GamePlay_State != GAME_STATE::GAME_PLAY || Zombie_Move_State != ZOMBIE_MOVE_STATE::STOP)
    return;
  Camera* camera = game->Camera_Script ? game->Camera_Script->Camera_Component : nullptr;
  if (!camera) return;
  // Faces the player, upright: only the turn about the vertical axis is kept.
  const Vec3 to = camera->object().position() - object().position();
  const float yaw = Quat::look_rotation(to).to_euler().y;
  object().set_rotation(Quat::euler({0, yaw, 0}));
}

// ---------------------------------------------------------------------------------------------
// The off-screen arrow

float ZOMBIE_Script::Arrow_Angle(float r) {
  // Squeezes the bearing to 27 degrees either side of 90 or 270, so the arrow stays near sideways:
  // 0 gives 63, 90 gives 90, 180 gives 243 and 360 gives 297.
  return r < 180 ? 90 + (90 - r) * -0.3f : 270 + (r - 270) * 0.3f;
}

// A depth of 4 gives 0.6; depths behind the camera are negative and clamp to 1.
float ZOMBIE_Script::Arrow_Alpha(float z) { return std::clamp((10 - z) * 0.1f, 0.0f, 1.0f); }

bool ZOMBIE_Script::On_Screen(Vec3 p, float width, float height) {
  // Behind the camera the projection mirrors through the centre: such a point is not on screen.
  return p.z >= 0 && p.x > 0 && p.y > 0 && p.x < width && p.y < height;
}

void ZOMBIE_Script::Arrow_Operation() {
  SceneObject* arrow = Arrow_UI_OJ.get();
  if (!arrow) return;
  GAMEPLAY_Script* game = GamePlay_Script.get();
  SceneObject* look_at = LookAt_OJ.get();
  Camera* camera = game && game->Camera_Script ? game->Camera_Script->Camera_Component : nullptr;
  bool show = NOW_HP > 0 && look_at && camera;
  Vec3 p;
  if (show) {
    // Read once a frame, between the crowd's moves: kept, it would only make the next move walk
    // the body to mark it stale again.
    p = camera->world_to_screen_point(look_at->peek_position());
    const DisplaySettings& screen = engine().display();
    show = !On_Screen(p, static_cast<float>(screen.width), static_cast<float>(screen.height));
  }
  // Shown or hidden once a frame: the hide-then-show of the rule is one change at most.
  if (arrow->active_self() != show) arrow->set_active(show);
  if (!show) return;
  if (Image* image = Arrow_UI_Img.get()) image->color.a = Arrow_Alpha(p.z);
  float r = 0;
  if (SceneObject* pointer = game->Zombie_LookAt_OJ.get()) {
    pointer->set_rotation(Quat::look_rotation(object().position() - pointer->position()));
    r = pointer->local_euler().y;
  }
  arrow->set_local_euler({0, 0, -Arrow_Angle(r)});
}

// ---------------------------------------------------------------------------------------------
// Hits, reactions, removal, stopping

void ZOMBIE_Script::Zombi_Hit_Operation(float Damage, Vec3, Vec3, bool Weak_Point_Check, const std::string&) {
  if (Zombie_Move_State == ZOMBIE_MOVE_STATE::DIE) return;
  if (Weak_Point_Check && NOW_HP > 0) {
    Wait_Time = 0;
    Wait_Time_MAX = kWeakPointWait;
    Wait_Motion_Index = 0;
    Zombie_Move_State = ZOMBIE_MOVE_STATE::WAIT_INIT;
  }
  const float taken = Damage == Kill_Outright_Damage ? NOW_HP : Damage;
  NOW_HP -= taken;
  if (NOW_HP > 0) return;
  NOW_HP = 0;
  if (NavMeshAgent* agent = Navi_Mesh.get()) agent->set_enabled(false);
  Zombie_Move_State = ZOMBIE_MOVE_STATE::DIE;
  Play_Random(Zombie_Die, Zombie_Die_Index);
  // No later shot may hit a body that is falling.
  for (Ref<SceneObject>& part : Hit_Point)
    if (SceneObject* o = part.get()) o->set_active(false);
  if (GAMEPLAY_Script* game = GamePlay_Script.get()) game->Zombie_Kill_Init(Weak_Point_Check);
}

void ZOMBIE_Script::Wait_Init(float _Wait_Time_MAX, int _Wait_Motion_Index) {
  if (NOW_HP <= 0 || Zombie_Move_State == ZOMBIE_MOVE_STATE::DIE) return;
  Wait_Time_MAX = _Wait_Time_MAX;
  // A new reaction replaces a running one, even a longer one: 0.5 seconds into a 2 second wait, a
  // call with 1 ends it 1 second from now.
  Wait_Time = 0;
  Wait_Motion_Index = _Wait_Motion_Index;
  Zombie_Move_State = ZOMBIE_MOVE_STATE::WAIT_INIT;
}

void ZOMBIE_Script::OJ_Destroy() {
  // Repeated calls must not reset the time, or calling this each frame would put off the removal
  // for good.
  if (OJ_Destroy_Check) return;
  OJ_Destroy_Time = 0;
  OJ_Destroy_Check = true;
}

void ZOMBIE_Script::Zombie_Stop_Init(bool Stop_Check) {
  NavMeshAgent* agent = Navi_Mesh.get();
  if (!agent || !agent->enabled()) return;
  if (Stop_Check) {
    agent->stop();
  } else if (Zombie_Move_State == ZOMBIE_MOVE_STATE::MOVE) {
    // Only a walk goes on. A zombie that stands (attacking, flinching, stunned) keeps its agent
    // still, or the agent would walk off alone and the next walk step would jump the body there.
    agent->resume();
  }
}

}  // namespace ud
