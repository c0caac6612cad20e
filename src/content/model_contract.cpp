// The model contract: each rule here is something the scene or a component looks up or assumes
// when it builds from a model (node names, clips, hit boxes, where the points stand, sizes).
#include "content/model_contract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "actors/weapon_script.h"
#include "content/weapon_models.h"
#include "platform/codec.h"
#include "platform/matrix.h"

namespace ud::content {

namespace {

constexpr const char* kZombieKindsPath = "config/zombie_kinds.json";
// The position in this list is also the index into ModelNeeds::states, and each word serves both
// as the key under "States" in the zombie table and as the start of the clip names. Reordering or
// renaming one changes all three uses.
constexpr std::array<const char*, 5> kStatePrefixes = {"walk", "attack", "damage", "Flashbang_damage", "die"};

// Three significant digits keep the report lines short: 12.345 prints as 12.3.
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", static_cast<double>(v));
  return buf;
}
std::string point(Vec3 p) { return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")"; }

struct Box {
  // The corners start inside out, so the first point added becomes both of them. As add() widens
  // all three axes together, comparing x alone is enough to tell that nothing was added.
  Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
  bool empty() const { return low.x > high.x; }
  void add(Vec3 p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  Vec3 size() const { return empty() ? Vec3{} : high - low; }
  // The margin widens the box on all six sides, so even a flat box, such as level ground, accepts
  // points a little above or below it.
  bool contains(Vec3 p, float margin) const {
    return p.x >= low.x - margin && p.x <= high.x + margin && p.y >= low.y - margin && p.y <= high.y + margin &&
           p.z >= low.z - margin && p.z <= high.z + margin;
  }
};

// The model at rest, as an instance of it stands before any clip plays.
class Rest {
 public:
  // All nodes are placed up front, so the queries below are plain lookups. Only a reference to the
  // model is kept: it must outlive this object and its node list must not change meanwhile.
  explicit Rest(const Model& m) : m_(m), world_(m.nodes.size()), done_(m.nodes.size()) {
    for (size_t i = 0; i < m.nodes.size(); ++i) place(i, 0);
  }
  const Mat4& world(size_t i) const { return world_[i]; }
  // The index comes from the node's address, so `n` must be an element of this model's own node
  // list; a copy of a node would give a meaningless index.
  Vec3 position(const ModelNode& n) const { return world_[static_cast<size_t>(&n - m_.nodes.data())].transform_point({}); }
  // Every vertex of the meshes, or of those `only` accepts.
  Box bounds(const std::function<bool(const ModelNode&)>& only = {}) const {
    Box box;
    for (size_t i = 0; i < m_.nodes.size(); ++i) {
      const ModelNode& n = m_.nodes[i];
      // Nodes without a mesh, with a mesh index out of range or with an empty mesh slot add
      // nothing, so a model made only of those gives an empty box.
      if (n.mesh < 0 || static_cast<size_t>(n.mesh) >= m_.meshes.size() || !m_.meshes[static_cast<size_t>(n.mesh)]) continue;
      if (only && !only(n)) continue;
      // A skin index out of range counts as no skin, and the vertices then follow their node.
      const Skin* skin = n.skin >= 0 && static_cast<size_t>(n.skin) < m_.skins.size() ? &m_.skins[static_cast<size_t>(n.skin)] : nullptr;
      for (const MeshPart& part : m_.meshes[static_cast<size_t>(n.mesh)]->parts)
        for (size_t v = 0; v < part.positions.size(); ++v)
          // A skinned vertex goes where its joints take it, not where its node stands: the bind pose
          // an artist models in is seldom the pose the model rests in.
          box.add(skin ? skinned_position(*skin, world_, part, v) : world_[i].transform_point(part.positions[v]));
    }
    return box;
  }

 private:
  // Parents may come after their children in the list, so each node first places its parent, and
  // done_ keeps a finished node from being worked out again. `depth` counts the parents climbed: a
  // chain without a loop has fewer parents than the model has nodes, so reaching that number ends
  // the recursion.
  const Mat4& place(size_t i, size_t depth) {
    if (!done_[i]) {
      const ModelNode& n = m_.nodes[i];
      const Mat4 local = Mat4::trs(n.translation, n.rotation, n.scale);
      // A parent index past the end, or a loop, is left at the local placement.
      const bool has_parent = n.parent >= 0 && static_cast<size_t>(n.parent) < m_.nodes.size() && depth < m_.nodes.size();
      // The parent goes on the left, so a point is first moved by the node's own placement and
      // then by its parent's.
      world_[i] = has_parent ? place(static_cast<size_t>(n.parent), depth + 1) * local : local;
      done_[i] = true;
    }
    return world_[i];
  }
  const Model& m_;
  std::vector<Mat4> world_;
  std::vector<bool> done_;
};

// Collects the lines of one check.
class Report {
 public:
  explicit Report(const Model& m) : m_(m) {}
  void add(std::string line) { lines_.push_back(std::move(line)); }
  // The node the game finds by this name (the first), reported when missing or not alone.
  const ModelNode* need_node(const std::string& name, const std::string& why) {
    const ModelNode* n = m_.find_node(name);
    if (!n) {
      add("missing node " + name + ": " + why);
      return nullptr;
    }
    // A duplicate is reported but the first node is still returned, so the caller can go on to
    // check where it stands.
    if (std::count_if(m_.nodes.begin(), m_.nodes.end(), [&](const ModelNode& o) { return o.name == name; }) > 1)
      add("node " + name + " is not alone: the game takes the first of that name");
    return n;
  }
  const AnimationClip* need_clip(const std::string& name, const std::string& why) {
    const AnimationClip* c = m_.find_clip(name);
    if (!c) add("missing clip " + name + ": " + why);
    return c;
  }
  // Moves the lines out, so it is called once, after the last check.
  std::vector<std::string> take() { return std::move(lines_); }

 private:
  const Model& m_;
  std::vector<std::string> lines_;
};

// Three stages: the named nodes, the collision geometry, then the distances between the points.
// The last stage measures from Player_Point and is skipped without it.
void check_level(const Model& m, Report& r) {
  const Rest rest(m);
  const ModelNode* player = r.need_node("Player_Point", "the camera stands 1.6 m above it");
  const ModelNode* goal = r.need_node("Death_Point_OJ", "the zombies walk to it and attack from there");
  const ModelNode* look = r.need_node("Zombie_LookAt_OJ", "the off-screen arrows read their bearing from it");
  std::vector<const ModelNode*> respawns;
  // Counts the way the scene does: with points 1, 2 and 4 in the model, two are collected and the
  // 4 is left to the loop further down.
  for (int i = 1;; ++i) {
    const ModelNode* p = m.find_node("Respawn_Point_" + std::to_string(i));
    if (!p) break;
    respawns.push_back(p);
  }
  if (respawns.empty()) r.add("missing node Respawn_Point_1: zombies come out of Respawn_Point_1, _2, ... and there is none");
  // The scene counts up from 1 and stops at the first gap.
  for (const ModelNode& n : m.nodes)
    if (n.name.rfind("Respawn_Point_", 0) == 0) {
      // 14 is the length of "Respawn_Point_"; what follows must be the number.
      const std::string number = n.name.substr(14);
      // The tests run in this order so that std::stoi sees only digits, at most five of them, and
      // cannot throw. A leading zero is refused because the lookup asks for "1", not "01". With
      // two points in order, "2" counts, while "4", "02" and "2b" are reported.
      const bool counted = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                           number[0] != '0' && number.size() < 6 &&
                           std::stoi(number) <= static_cast<int>(respawns.size());
      if (!counted)
        r.add("node " + n.name + " is never used: respawn points are Respawn_Point_1, _2, ... without a gap (" +
              std::to_string(respawns.size()) + " found in order)");
    }

  const Box solid = rest.bounds([](const ModelNode& n) { return n.static_collider; });
  if (solid.empty()) {
    r.add("no node with a mesh has the extras \"collider\": \"static\": the ground, walls and the navigation mesh are built from those");
  } else {
    const Vec3 size = solid.size();
    // Height has only an upper limit, since flat ground is rightly 0 m high.
    if (size.x < 5 || size.z < 5 || size.x > 2000 || size.z > 2000 || size.y > 500)
      r.add("the collision geometry is " + point(size) + " m: a level is 5 to 2000 m across and at most 500 m high (units are metres)");
  }
  for (const ModelNode& n : m.nodes)
    if (n.tag == "Barrel" && !(n.mesh >= 0 && n.static_collider))
      r.add("node " + n.name + " is tagged Barrel without a static collider mesh: a splash finds barrels by their colliders");

  // Its absence is already in the report, and without it there is nothing to measure the other
  // points from.
  if (!player) return;
  const Vec3 spot = rest.position(*player);
  auto on_ground = [&](const ModelNode& n) {
    const Vec3 p = rest.position(n);
    // This tests the overall box of the colliders, with 0.5 m to spare. Without any colliders it
    // is skipped, as that has been reported once already. High walls make the box tall, so the
    // height against Player_Point is compared separately below.
    if (!solid.empty() && !solid.contains(p, 0.5f))
      r.add("node " + n.name + " at " + point(p) + " lies outside the collision geometry: no ground to stand on there");
    if (std::abs(p.y - spot.y) > 3)
      r.add("node " + n.name + " is " + num(p.y - spot.y) + " m above Player_Point: it should stand on the same ground (+Y is up)");
  };
  if (goal) {
    on_ground(*goal);
    const Vec3 to = rest.position(*goal) - spot;
    const float flat = std::hypot(to.x, to.z);
    // Distance is taken on the ground plane, and the sign of z tells front from back: an offset of
    // (1, 0, 2) is about 2.24 m away and passes, while (0, 0, -2) is near enough but behind the
    // player and is reported.
    if (flat < 0.5f || flat > 5 || to.z <= 0)
      r.add("node Death_Point_OJ is " + point(to) + " m from Player_Point: it must be 0.5 to 5 m in front of it (+z)");
  }
  if (look && (rest.position(*look) - spot).length() > 1)
    r.add("node Zombie_LookAt_OJ is " + num((rest.position(*look) - spot).length()) +
          " m from Player_Point: the arrows' bearings are read from where the player stands");
  for (const ModelNode* p : respawns) {
    on_ground(*p);
    const Vec3 to = rest.position(*p) - spot;
    const float flat = std::hypot(to.x, to.z);
    // Only the distance counts here, not the direction: a point at (12, 0, 16) from the player is
    // 20 m away and passes.
    if (flat < 5 || flat > 150) r.add("node " + p->name + " is " + num(flat) + " m from Player_Point: respawn points lie 5 to 150 m away");
  }
}

void check_zombie(const Model& m, const ModelNeeds& needs, Report& r) {
  const Rest rest(m);
  // State clips: the animator plays them by name; the blow of an attack lands 0.7 s into
  // attack1 and attack2 and 1.0 s into attack3; a hit reaction lasts 2 s and the body is
  // removed 3 s after its death, which would cut longer clips off.
  for (size_t p = 0; p < kStatePrefixes.size(); ++p)
    for (int i = 1; i <= needs.states[p]; ++i) {
      // Clip numbers start at 1: a count of 3 for "walk" asks for walk1, walk2 and walk3, and a
      // count of 0 asks for none.
      const std::string name = kStatePrefixes[p] + std::to_string(i);
      const AnimationClip* c = r.need_clip(name, "the zombie's animator plays it as its state " + name);
      if (!c) continue;
      const float length = c->length();
      const std::string_view prefix = kStatePrefixes[p];
      // The limits for a state without a timing rule, such as walk; the lines below narrow one end
      // for the others. For a clip of 0.9 s, attack1 passes because its blow lands at 0.7 s, but
      // attack3 is reported because its blow lands at 1.0 s.
      float low = 0.05f, high = 10;
      std::string why = "a state needs a clip that runs";
      if (prefix == "attack") low = i == 3 ? 1.0f : 0.7f, why = "the blow lands " + num(low) + " s into it";
      if (prefix == "damage" || prefix == "Flashbang_damage") high = 2, why = "a hit reaction lasts 2 s";
      if (prefix == "die") high = 3, why = "the body is removed 3 s after death";
      if (length < low || length > high)
        r.add("clip " + name + " lasts " + num(length) + " s: it must last " + num(low) + " to " + num(high) + " s (" + why + ")");
    }
  // The navigation agent moves the zombie's top object; a clip that moves a root node would walk
  // the body away from its agent and its hit boxes' owner.
  for (const AnimationClip& c : m.clips)
    for (const AnimationChannel& ch : c.channels)
      if (ch.path == ChannelPath::Translation && ch.node >= 0 && static_cast<size_t>(ch.node) < m.nodes.size() &&
          m.nodes[static_cast<size_t>(ch.node)].parent < 0) {
        r.add("clip " + c.name + " moves the root node " + m.nodes[static_cast<size_t>(ch.node)].name +
              ": the navigation agent places the zombie; move the hips instead");
        // Leaves the channel loop only: one line per clip is enough, and the next clip is still
        // checked.
        break;
      }

  // Measured in the rest pose over all meshes, skinned ones included; the hit points and LookAt_OJ
  // are compared with this same box below.
  const Box body = rest.bounds();
  if (body.empty()) {
    r.add("no mesh: nothing of the zombie would be seen");
  } else {
    const Vec3 size = body.size();
    // The absolute value catches both a body floating above the ground and one sunk into it.
    if (std::abs(body.low.y) > 0.1f)
      r.add("the body's lowest point is at y = " + num(body.low.y) + " m: the feet stand on y = 0 at the origin (+Y up)");
    if (size.y < 0.3f || size.y > 3 || size.x > 3 || size.z > 3)
      r.add("the body is " + point(size) + " m: a zombie is 0.3 to 3 m high and at most 3 m across (units are metres)");
  }

  // Counts equal names so that a repeated one gives a single line after the loop, however often it
  // occurs.
  std::map<std::string, int> hit_names;
  for (const ModelNode& n : m.nodes) {
    if (n.name.rfind("Hit_Point_", 0) != 0) continue;
    ++hit_names[n.name];
    // On death every hit point is hidden, and with it whatever hangs below it.
    if (n.mesh >= 0) r.add("node " + n.name + " has a mesh: hit points are hidden at death, so put meshes on the bones");
    if (!n.children.empty()) r.add("node " + n.name + " has children: hit points are hidden at death, and their children with them");
    // The hit box is the unit cube of the node's own space: its scale is the box's size.
    const Vec3 s = n.scale;
    // This reads the node's own scale, without that of its parents. The smallest and largest axis
    // are enough to judge all three: (0.2, 0.3, 0.01) is reported for its last axis, and a
    // negative scale fails the lower limit.
    if (std::min({s.x, s.y, s.z}) < 0.02f || std::max({s.x, s.y, s.z}) > 2)
      r.add("node " + n.name + " has the scale " + point(s) + ": its scale is its hit box's size, 0.02 to 2 m along each axis");
    // Only the centre of the hit box is tested, with 0.1 m to spare, so a box may reach beyond the
    // body.
    if (!body.empty() && !body.contains(rest.position(n), 0.1f))
      r.add("node " + n.name + " at " + point(rest.position(n)) + " lies off the body: a shot there would hit thin air");
  }
  if (hit_names.empty()) r.add("missing node Hit_Point_ (any Hit_Point_<Part>): shots hit a zombie only on its hit points");
  for (const auto& [name, count] : hit_names)
    if (count > 1) r.add("node " + name + " is not alone: the weak point is told apart from the others by its name");
  // need_node reports a missing node itself; the position is checked only when there is both a
  // node and a body to compare it with.
  if (const ModelNode* look = r.need_node("LookAt_OJ", "the off-screen arrow tracks it"); look && !body.empty() &&
      !body.contains(rest.position(*look), 0.1f))
    r.add("node LookAt_OJ at " + point(rest.position(*look)) + " lies off the body: the arrow should point at the zombie");
}

// Weapons and the thrown item: the clips the firing cycle and the throw play, at the table's
// lengths, the muzzle at the table's point, and a size that fits in front of the camera.
void check_held(const Model& m, const ModelNeeds& needs, Report& r) {
  const Rest rest(m);
  // The names and lengths come from the weapon table's row, so clips the model has beyond those
  // are not looked at.
  for (const auto& [name, length] : needs.clips) {
    const AnimationClip* c = r.need_clip(name, "the weapon table lists it and the game plays it by name");
    // A frame at 100 frames a second either way: exports are sampled on frames.
    if (c && std::abs(c->length() - length) > 0.01f)
      r.add("clip " + name + " lasts " + num(c->length()) + " s: the weapon table says " + num(length) +
            " s (change both together: the rate of fire follows the clip)");
  }
  if (const ModelNode* muzzle = r.need_node(kMuzzleNode, "shots and traces start at it")) {
    const Vec3 at = rest.position(*muzzle);
    // The straight-line distance between the two points, so small errors on several axes add up:
    // 0.008 m off on both x and y is about 0.011 m and is reported.
    if ((at - needs.muzzle).length() > 0.01f)
      r.add("node " + std::string(kMuzzleNode) + " is at " + point(at) + ": the weapon table's Shot_Start_Position is " +
            point(needs.muzzle) + " (keep them together within 1 cm)");
  }
  const Box body = rest.bounds();
  if (body.empty()) {
    r.add("no mesh: nothing would be seen in the hand");
    // An empty box has size zero and holds no origin, so going on would add two misleading lines
    // for the one cause.
    return;
  }
  const Vec3 size = body.size();
  // Only the longest side is judged, whichever axis it lies on, so a thin model passes.
  if (std::max({size.x, size.y, size.z}) > 2.5f || std::max({size.x, size.y, size.z}) < 0.05f)
    r.add("the model is " + point(size) + " m: a held model is 0.05 to 2.5 m long (units are metres)");
  // The empty braces are the origin, the point of the grip.
  if (!body.contains({}, 0.3f))
    r.add("the model lies " + point(body.low) + " to " + point(body.high) +
          " m: the origin is where the right hand holds it, so it must lie within 0.3 m of its meshes");
}

const char* kind_word(ModelKind k) {
  switch (k) {
    case ModelKind::Level: return "level";
    case ModelKind::Zombie: return "zombie";
    case ModelKind::Weapon: return "weapon";
    case ModelKind::Item: break;
  }
  // Item breaks out of the switch to end up here, so the function returns a word on every path.
  return "item";
}

}  // namespace

std::optional<ModelKind> model_kind_named(std::string_view word) {
  // Compares with the words of kind_word, so the two cannot drift apart, but a new kind has to be
  // added to this list as well. The match is exact, including case.
  for (ModelKind k : {ModelKind::Level, ModelKind::Zombie, ModelKind::Weapon, ModelKind::Item})
    if (word == kind_word(k)) return k;
  return std::nullopt;
}

// Gathers what the game's tables demand of the model called `name`, for check_model to hold
// against the model itself. A level has no table and needs only its kind; zombies read the zombie
// kinds, weapons and items share the weapon table.
Result<ModelNeeds> model_needs(const Engine& engine, ModelKind kind, std::string_view name) {
  ModelNeeds needs;
  needs.kind = kind;
  if (kind == ModelKind::Level) return needs;
  if (kind == ModelKind::Zombie) {
    auto text = engine.read_text(kZombieKindsPath);
    if (!text) return Result<ModelNeeds>::Error(text.reason());
    auto doc = Json::parse(*text);
    if (!doc) return Result<ModelNeeds>::Error(std::string(kZombieKindsPath) + ": " + doc.reason());
    const Json kinds = doc->get("Kinds");
    for (size_t i = 0; i < kinds.size(); ++i) {
      // The table stores the resource path, while `name` is the bare model name.
      if (kinds.at(i).get("Model").as_string() != "models/" + std::string(name)) continue;
      const Json states = kinds.at(i).get("States");
      // Counts are held to 0 to 9, so a 12 is taken as 9 and a -1 as 0. A state that is missing or
      // not an integer leaves its count untouched.
      for (size_t p = 0; p < kStatePrefixes.size(); ++p)
        if (states.get(kStatePrefixes[p]).is_integer())
          needs.states[p] = static_cast<int>(std::clamp<int64_t>(states.get(kStatePrefixes[p]).as_integer(), 0, 9));
    }
    // A name that no kind lists is no error here, unlike for weapons: the body and hit points can
    // be checked without the table.
    return needs;
  }
  auto text = engine.read_text(kWeaponModelsPath);
  if (!text) return Result<ModelNeeds>::Error(text.reason());
  // The rows read are used even if the table stopped early; its status matters only when the
  // wanted row is not among them.
  const WeaponModelTable table = parse_weapon_models(*text);
  for (const WeaponModelRow& row : table.rows) {
    if (row.model != name) continue;
    const bool thrown = Weapon_Kind_Of(row.weapon_type) == WEAPON_KIND::Grenade;
    // Both sides are yes-or-no, so this catches a mismatch either way: a grenade checked as a
    // weapon gives true against false, a gun checked as an item false against true.
    if (thrown != (kind == ModelKind::Item))
      return Result<ModelNeeds>::Error("the weapon table's row " + row.name + " (type " + row.weapon_type + ") makes " +
                                       std::string(name) + " " + (thrown ? "a thrown item: check it --as item" : "a weapon: check it --as weapon"));
    needs.clips = row.clips;
    needs.muzzle = row.shot_start_position;
    return needs;
  }
  std::string why = "no row of the weapon table (" + std::string(kWeaponModelsPath) + ".json) has \"Model\": \"" +
                    std::string(name) + "\": the game loads weapon models by the names it lists";
  // Without this the message would blame a missing row when the row may simply stand after the
  // point where reading stopped.
  if (!table.status) why += " (the table stops early: " + table.status.reason() + ")";
  return Result<ModelNeeds>::Error(why);
}

// An empty result means no rule was broken. `needs` must come from the same kind of model, because
// its kind alone picks the rules.
std::vector<std::string> check_model(const Model& model, const ModelNeeds& needs) {
  Report r(model);
  switch (needs.kind) {
    case ModelKind::Level: check_level(model, r); break;
    case ModelKind::Zombie: check_zombie(model, needs, r); break;
    case ModelKind::Weapon:
    case ModelKind::Item: check_held(model, needs, r); break;
  }
  return r.take();
}

}  // namespace ud::content
