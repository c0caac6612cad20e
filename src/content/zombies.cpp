// The zombie kinds as object templates "3_Zombie/<kind>", made from the kinds' table
// (assets/config/zombie_kinds.json) and each kind's model, with the off-screen arrow and the
// weak-point marker templates.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "actors/zombie_script.h"
#include "content/shapes.h"
#include "content/templates.h"
#include "content/view_effects.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/codec.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace ud::content {

namespace {

// Turns the rows of a JSON table into zombie objects. Rows are read and checked into Kind values,
// and registration gives the engine one factory per usable kind, so a model is loaded and dressed
// with colliders, navigation, animator and script only when its template is built. The start-up
// check and the radius query read the table afresh through the same reader, so they accept exactly
// the rows that registration accepts. The check differs in strictness: registration logs a bad row
// and goes on, while a bad row that a day table names makes the check return an error.
constexpr const char* kKindsPath = "config/zombie_kinds.json";
constexpr const char* kWhere = "zombie kinds: ";

// The animator's state prefixes, in the order of the zombie's id arrays.
constexpr std::array<const char*, 5> kPrefixes = {"walk", "attack", "damage", "Flashbang_damage", "die"};

// One checked row of the table. The key that day tables and template paths use is `index`, not the
// row's position, so rows may stand in any order and leave gaps.
struct Kind {
  int index = 0;
  std::string name;
  std::string model;
  float max_hp = 0, now_hp = 0, power = 0, speed = 0, atk_delay = 0, atk_distance = 1;
  float stopping_distance = 0, agent_radius = 0;
  // How many animator states each prefix has, in the order of kPrefixes; a prefix the row does not
  // give keeps the number set here.
  std::array<int, 5> states{3, 3, 2, 2, 3};
};

// One row of the table, or the reason it is unusable.
Result<Kind> read_kind(const Json& row) {
  Kind k;
  if (!row.get("Index").is_integer() || row.get("Index").as_integer() < 0)
    return Result<Kind>::Error("\"Index\" must be a whole number of at least 0");
  k.index = static_cast<int>(row.get("Index").as_integer());
  k.name = row.get("Name").as_string();
  k.model = row.get("Model").as_string();
  if (k.model.empty()) return Result<Kind>::Error("\"Model\" must name a model resource");
  struct Number {
    const char* key;
    float* field;
    double low;
  };
  for (const Number& n : {Number{"MAX_HP", &k.max_hp, 1}, Number{"NOW_HP", &k.now_hp, 1}, Number{"Power", &k.power, 0},
                          Number{"Speed", &k.speed, 0.01}, Number{"Atk_Delay", &k.atk_delay, 0},
                          Number{"Atk_Distance", &k.atk_distance, 0.01},
                          Number{"Stopping_Distance", &k.stopping_distance, 0.01},
                          Number{"Agent_Radius", &k.agent_radius, 0.1}}) {
    const Json v = row.get(n.key);
    // Written as a negated >= so that a value that compares false with everything is refused too.
    // The limit itself passes: a Speed of 0.01 is accepted and 0 is not. There is no upper limit.
    if (!v.is_number() || !(v.as_number() >= n.low))
      return Result<Kind>::Error("\"" + std::string(n.key) + "\" must be a number of at least " +
                                 std::to_string(n.low));
    *n.field = static_cast<float>(v.as_number());
  }
  const Json states = row.get("States");
  for (size_t i = 0; i < kPrefixes.size(); ++i) {
    // A row that lists only "walk": 2 ends with 2, 3, 2, 2, 3.
    if (!states.contains(kPrefixes[i])) continue;
    const Json v = states.get(kPrefixes[i]);
    if (!v.is_integer() || v.as_integer() < 1 || v.as_integer() > 9)
      return Result<Kind>::Error("\"States\" \"" + std::string(kPrefixes[i]) + "\" must be 1 to 9");
    k.states[i] = static_cast<int>(v.as_integer());
  }
  // The attack hook knows the landing times of exactly three attack states.
  if (k.states[1] != 3) return Result<Kind>::Error("\"States\" \"attack\" must be 3");
  return k;
}

std::vector<Kind> read_kinds(Engine& e) {
  std::vector<Kind> kinds;
  auto text = e.read_text(kKindsPath);
  if (!text) {
    log_error(std::string(kWhere) + "cannot read " + kKindsPath + " (" + text.reason() + "); no zombie can be made");
    return kinds;
  }
  auto doc = Json::parse(*text);
  // The parse result is tested first because its value may be read only after success; the message
  // adds the parser's reason only when parsing failed.
  if (!doc || !doc->get("Kinds").is_array()) {
    log_error(std::string(kWhere) + kKindsPath + " must hold an object with the array \"Kinds\"" +
              (doc ? std::string() : " (" + doc.reason() + ")"));
    return kinds;
  }
  const Json rows = doc->get("Kinds");
  for (size_t i = 0; i < rows.size(); ++i) {
    auto kind = read_kind(rows.at(i));
    // A refused row does not stop the rest, so the result can be shorter than the table and a
    // position in it says nothing about the kind's index.
    if (kind)
      kinds.push_back(*kind);
    else
      log_error(std::string(kWhere) + "row " + std::to_string(i) + " is left out: " + kind.reason());
  }
  return kinds;
}

// Depth first, in sibling order, so the hit points keep the model's order.
void collect_hit_points(SceneObject& o, std::vector<SceneObject*>& out) {
  for (SceneObject* c : o.children()) {
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // search goes on below a match, so nested hit points are collected as well, after their
    // parent.
    if (c->name().rfind("Hit_Point_", 0) == 0) out.push_back(c);
    collect_hit_points(*c, out);
  }
}

SceneObject& build_zombie(Engine& e, const Kind& k) {
  auto model = load_model(e, k.model);
  // The factory has to return an object even when the model cannot be loaded. It then returns a
  // bare one, named Zombie_4_Missing for kind 4, without collider, agent, animator or
  // ZOMBIE_Script, so callers cannot count on the script being there.
  if (!model) {
    log_error(std::string(kWhere) + k.name + ": " + model.reason());
    return e.create("Zombie_" + std::to_string(k.index) + "_Missing");
  }
  SceneObject& root = instantiate_model(e, *model);
  std::vector<SceneObject*> hits;
  collect_hit_points(root, hits);
  // A unit box: the hit point's scale is the box's full size (the models' convention).
  for (SceneObject* h : hits) h->add<BoxCollider>(Vec3{1, 1, 1});

  auto& agent = root.add<NavMeshAgent>();
  agent.speed = k.speed;
  agent.stopping_distance = k.stopping_distance;
  agent.radius = k.agent_radius;
  agent.acceleration = 8;
  agent.angular_speed = 240;
  agent.avoidance = NavAvoidance::Low;

  auto& animator = root.add<StateAnimator>(*model);
  for (size_t p = 0; p < kPrefixes.size(); ++p)
    for (int i = 1; i <= k.states[p]; ++i) {
      // States are numbered from 1: three walks become walk1, walk2 and walk3. The default counts
      // give 13 states in all.
      const std::string state = kPrefixes[p] + std::to_string(i);
      // Walks loop; attacks, flinches and falls hold their last pose.
      animator.add_state(state, {.clip = "", .loop = p == 0});
      // Position 1 is "attack" in kPrefixes, as position 0 is "walk" for the loop flag above;
      // reordering the prefixes would move both the hook and the looping to other states.
      if (p == 1) animator.add_hook<ANIMATOR_Script>(state).State_Machine = STATE_MACHINE::ATTACK_STATE;
    }

  auto& z = root.add<ZOMBIE_Script>();
  z.MAX_HP = k.max_hp;
  z.NOW_HP = k.now_hp;
  z.Power = k.power;
  z.Speed = k.speed;
  z.Atk_Delay = k.atk_delay;
  z.Atk_Distance = k.atk_distance;
  // Keeps the order of collect_hit_points, so a hit point's place in this list follows from the
  // model's node order.
  for (SceneObject* h : hits) z.Hit_Point.emplace_back(h);
  z.LookAt_OJ.reset(root.find_descendant("LookAt_OJ"));
  // One slot for each state added to the animator above. The numbers 0 to 4 follow kPrefixes, so
  // the two have to change together.
  z.Zombie_Walk.resize(static_cast<size_t>(k.states[0]));
  z.Zombie_Attack.resize(static_cast<size_t>(k.states[1]));
  z.Zombie_Damage.resize(static_cast<size_t>(k.states[2]));
  z.Zombie_Flashbang_Damage.resize(static_cast<size_t>(k.states[3]));
  z.Zombie_Die.resize(static_cast<size_t>(k.states[4]));
  if (hits.empty()) log_error(std::string(kWhere) + k.name + ": the model has no Hit_Point_ nodes");
  return root;
}

// The off-screen arrow: a red marker that the zombie's roll turns towards it, carried to the
// screen's edge on that side, clear of the buttons and the status.
SceneObject& enemy_arrow(Engine& e) {
  SceneObject& o = e.create("EnemyArrow");
  auto& rect = o.add<UIRect>();
  // Taller than wide because the picture points up at roll 0. Edge_Arrow_View reads this size to
  // keep the turned arrow inside the screen, so a new size needs no change there.
  rect.size = {34, 64};
  o.add<Edge_Arrow_View>();
  auto& image = o.add<Image>();
  image.color = {0.9f, 0.12f, 0.08f, 1};
  image.corner_radius = 12;
  // Handed out hidden; it is drawn only after something activates it.
  o.set_active(false);
  return o;
}

// The weak-point marker: a glowing unit cube that, under the weak point, takes its box's size.
SceneObject& weak_point_marker(Engine& e) {
  SceneObject& o = e.create("Effect_Weekpointview");
  Material glow_material;
  glow_material.name = "Weak_Point_Glow";
  glow_material.base_color = {1, 0.85f, 0.1f, 0.45f};
  glow_material.emissive = {0.9f, 0.7f, 0.05f};
  glow_material.double_sided = true;
  // Half extents of 0.55 make a cube 1.1 across, so around a unit hit box it stands out 0.05 on
  // each side and their faces do not coincide.
  auto mesh = box_mesh("Weak_Point_Marker", glow_material, {0.55f, 0.55f, 0.55f});
  o.add<MeshRenderer>().mesh = std::move(mesh);
  // Gold sparks drift up off the box, left behind as the zombie walks, so the spot reads as
  // a target from down the street.
  auto& glow = o.add<ParticleEffect>();
  glow.loop = true;
  glow.play_on_enable = true;
  ParticleSettings sparks;
  sparks.rate = 14;
  sparks.lifetime = 0.7f;
  sparks.speed = 0.6f;
  sparks.speed_spread = 0.6f;
  sparks.cone_angle = 180;
  sparks.gravity = -0.8f;
  sparks.start_size = 0.09f;
  sparks.end_size = 0.02f;
  sparks.start_color = {1, 0.9f, 0.35f, 0.9f};
  sparks.end_color = {1, 0.45f, 0.05f, 0};
  // At 14 sparks a second living 0.7 s each, about 10 are alive at once, well below this cap.
  sparks.max_particles = 32;
  glow.set_settings(sparks);
  return o;
}

}  // namespace

void register_zombie_templates(Engine& engine) {
  // The lambda copies the kind, because the vector being walked is gone when the loop ends, while
  // the factory runs later.
  for (const Kind& k : read_kinds(engine))
    engine.register_template("3_Zombie/" + std::to_string(k.index), [k](Engine& e) -> SceneObject& {
      return build_zombie(e, k);
    });
  engine.register_template("1_GamePlay_Prefab/EnemyArrow", enemy_arrow);
  engine.register_template("10_Effect_Prefab/Effect_Weekpointview", weak_point_marker);
}

// Works in two passes: first every index in the tables is matched to a usable row, then the models
// are loaded together and checked. An unknown kind is therefore reported before any model is
// loaded, and only the first fault is returned. The table pointers are dereferenced untested, so
// none may be null.
Status load_reachable_zombies(Engine& engine, const std::vector<const std::vector<int>*>& day_tables) {
  const std::vector<Kind> kinds = read_kinds(engine);
  // Points into `kinds`, which is const and lives to the end of the function, so the pointers stay
  // valid.
  std::vector<const Kind*> reachable;
  for (const std::vector<int>* table : day_tables)
    for (int index : *table) {
      auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.index == index; });
      if (kind == kinds.end())
        return Status::Error(std::string(kKindsPath) + ": no usable row for zombie kind " + std::to_string(index) +
                             ", which a day table names");
      // Each kind is kept once, in order of first mention: tables {1, 2, 1} and {2, 3} give 1, 2,
      // 3.
      if (std::find(reachable.begin(), reachable.end(), &*kind) == reachable.end()) reachable.push_back(&*kind);
    }
  std::vector<std::string> paths;
  for (const Kind* k : reachable) paths.push_back(k->model);
  // The results are read by the same position as `paths` and `reachable`, so the three must stay
  // in step.
  auto models = load_models(engine, paths);
  for (size_t i = 0; i < reachable.size(); ++i) {
    const std::string where = std::string(kKindsPath) + ": zombie kind " + std::to_string(reachable[i]->index) + " (" +
                              reachable[i]->name + "): ";
    if (!models[i]) return Status::Error(where + models[i].reason());
    bool hit_point = false;
    // Uses the same name prefix as collect_hit_points; a change to one must be made in the other,
    // or a model could pass here and be built without colliders.
    for (const ModelNode& n : (*models[i])->nodes) hit_point = hit_point || n.name.rfind("Hit_Point_", 0) == 0;
    if (!hit_point) return Status::Error(where + paths[i] + " has no Hit_Point_ node to be shot at");
  }
  return Status::Ok();
}

float widest_zombie_radius(Engine& engine) {
  float widest = 0;
  for (const Kind& k : read_kinds(engine)) widest = std::max(widest, k.agent_radius);
  // Usable rows have a radius of at least 0.1, so 0 here means there was no usable row. Otherwise
  // the largest counts, whether or not a day uses that kind: radii 0.3 and 0.6 give 0.6.
  return widest > 0 ? widest : NavBuildSettings{}.agent_radius;
}

}  // namespace ud::content
