// The level's named points and ground, checked by name as the game looks them up.
#include "content/level_check.h"

#include <cmath>
#include <map>
#include <vector>
#include <string>

#include "platform/math.h"
#include "platform/model.h"

namespace ud::content {
namespace {

void count_names(const SceneObject& o, std::map<std::string, int, std::less<>>& counts, bool& ground) {
  for (const SceneObject* c : o.children()) {
    ++counts[c->name()];
    for (const MeshRenderer* r : c->get_all<MeshRenderer>())
      if (r->static_collider && r->mesh && r->mesh->triangle_count() > 0) ground = true;
    count_names(*c, counts, ground);
  }
}

bool within_level(Vec3 p) {
  return finite(p) && std::fabs(p.x) <= kLevelBound && std::fabs(p.y) <= kLevelBound && std::fabs(p.z) <= kLevelBound;
}

}  // namespace

Status check_level(const SceneObject& street) {
  const std::string file = std::string(kLevelModel) + ".glb: ";
  std::map<std::string, int, std::less<>> counts;
  bool ground = false;
  count_names(street, counts, ground);
  std::vector<std::string> required = {"Player_Point", "Death_Point_OJ", "Zombie_LookAt_OJ", "Respawn_Point_1"};
  // The spawner takes Respawn_Point_1, _2 ... up to the first number missing.
  for (int i = 2; counts.count("Respawn_Point_" + std::to_string(i)); ++i)
    required.push_back("Respawn_Point_" + std::to_string(i));
  for (const std::string& name : required) {
    auto it = counts.find(name);
    if (it == counts.end()) return Status::Error(file + "the node \"" + name + "\" is missing");
    // The game looks the point up by name and would take the first, whichever that is.
    if (it->second > 1)
      return Status::Error(file + "the node \"" + name + "\" stands " + std::to_string(it->second) + " times");
    const Vec3 p = street.find_descendant(name)->position();
    if (!within_level(p))
      return Status::Error(file + "the node \"" + name + "\" lies outside the level's " +
                           std::to_string(static_cast<int>(kLevelBound)) + " units");
  }
  if (!ground) return Status::Error(file + "no node holds static collision geometry (\"collider\": \"static\")");
  return Status::Ok();
}

}  // namespace ud::content
