// Zombie waves: the spawn timer and its pace, the limit of ten standing at once, the day tables
// of kinds, and making a zombie from its kind's template.
#include <algorithm>
#include <string>

#include "actors/zombie_script.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"

namespace ud {

namespace {
// Zombies standing at once, dead ones waiting for removal included.
constexpr size_t kStandingMax = 10;

const std::vector<int>& day_table(const Link_Script& link, int d) {
  if (d <= 10) return link.Day_01_10;
  if (d <= 20) return link.Day_11_20;
  if (d <= 30) return link.Day_21_30;
  if (d <= 40) return link.Day_31_40;
  if (d <= 50) return link.Day_41_50;
  if (d <= 60) return link.Day_51_60;
  if (d <= 70) return link.Day_61_70;
  if (d <= 80) return link.Day_71_80;
  if (d <= 90) return link.Day_81_90;
  return link.Day_91_100;
}
}  // namespace

void GAMEPLAY_Script::Make_Enemy_Operation() {
  Make_Zombie_Time -= engine().delta_time();
  if (Make_Zombie_Time > 0) return;
  // In 32 bits, as the pace is tuned: 2 to 3 s on day 1, never under 0.1 s.
  const float s = static_cast<float>(Link_Script::of(engine()).User_Play_Day - 1) * 0.01f;
  Make_Zombie_Time = std::max(0.1f, engine().random().range(2 - s, 3 - s));
  size_t standing = 0;
  for (const auto& [id, zombie] : Zombie_Script) standing += zombie ? 1 : 0;
  // A turn lost to the budget or the limit waits out the interval just drawn.
  if (Zombie_Make_Count < Zombie_Make_MAX && standing < kStandingMax) {
    Zombie_Make_Count += 1;
    Make_Zombie();
  }
}

void GAMEPLAY_Script::Make_Zombie() {
  Link_Script& link = Link_Script::of(engine());
  const std::string name = std::to_string(Make_Zombie_ID_Count);
  const int d = link.User_Play_Day;
  const std::vector<int>& table = day_table(link, d);
  if (table.empty()) {
    log_error("the day table for day " + std::to_string(d) + " is empty: no zombie made");
    return;
  }
  const int kind = table[static_cast<size_t>(engine().random().range(0, static_cast<int>(table.size())))];
  SceneObject* o = Instantiate_Zombie_OJ(name, kind);
  ZOMBIE_Script* zombie = o ? o->get<ZOMBIE_Script>() : nullptr;
  if (!zombie) {
    log_error("zombie kind " + std::to_string(kind) + " has no template with a zombie on it");
    if (o) o->destroy();
    return;
  }
  Zombie_Script[Make_Zombie_ID_Count] = zombie;
  zombie->Name = name;
  zombie->ID_Count = Make_Zombie_ID_Count;
  zombie->Index = kind;
  zombie->Level = d;
  zombie->Zombie_Init();
  Make_Zombie_ID_Count += 1;
}

SceneObject* GAMEPLAY_Script::Instantiate_Zombie_OJ(const std::string& Object_Name, int Zombie_Index) {
  SceneObject* o = engine().instantiate("3_Zombie/" + std::to_string(Zombie_Index));
  if (!o) return nullptr;
  o->set_name(Object_Name);
  // The object made is the one named: a search by name could find another object of that name.
  o->set_parent(nullptr, true);
  return o;
}

}  // namespace ud
