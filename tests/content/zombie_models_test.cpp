// Tests of the zombie kinds: the kinds' table and its numbers, and each kind's model with the
// nodes and clips the zombie and its animator look up, posed as the clips pose it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/matrix.h"
#include "platform/model.h"

namespace ud {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(UD_SOURCE_DIR) / "assets";

// Opened as binary because the .glb models go through here as well, and text mode would alter
// their bytes on platforms that translate line ends. A file that cannot be opened comes back as an
// empty string; the callers add the path to the message when decoding fails.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reports a failure without stopping, since gtest's fatal checks work only in functions returning
// void. The caller gets a null value and has to assert on what it needs, as the tests do with the
// number of kinds.
Json read_json(const fs::path& path) {
  auto doc = Json::parse(read_file(path));
  EXPECT_TRUE(doc.ok()) << path << ": " << doc.reason();
  return doc.ok() ? *doc : Json();
}

Json kinds_table() { return read_json(kAssets / "config" / "zombie_kinds.json").get("Kinds"); }

// The table's entry with this name, or null.
Json kind_named(const std::string& name) {
  // The table is read and parsed anew on each call, so no test depends on what another one loaded.
  const Json kinds = kinds_table();
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds.at(i).get("Name").as_string() == name) return kinds.at(i);
  return {};
}

// The file a resource path names: "models/zombie_walker" is assets/models/zombie_walker.glb.
fs::path model_file(const Json& kind) { return kAssets / (kind.get("Model").as_string() + ".glb"); }

// A model that fails to decode is reported with its path and replaced by an empty one, so the
// lookups by name that follow fail in their own checks. The stem passed along is the file name
// without folder and extension, such as "zombie_walker".
Model load(const fs::path& file) {
  auto m = decode_model(read_file(file), file.stem().string());
  EXPECT_TRUE(m.ok()) << file << ": " << m.reason();
  return m.ok() ? *m : Model{};
}

// ---- Posing a model as an animator would: keys blended linearly, rotations spherically.

Vec3 sample(const std::vector<float>& times, const std::vector<Vec3>& v, float t) {
  // Before the first key the first value holds, and after the last key the last one. There must be
  // at least one key, the times must ascend and `v` must have a value for every time.
  if (t <= times.front()) return v.front();
  for (size_t i = 1; i < times.size(); ++i)
    if (t <= times[i]) {
      // The share of the way from the former key to this one: with keys at 0, 1 and 2 s, t = 1.5
      // stops at the third key with u = 0.5, an even mix. Two keys at the same time would divide
      // by zero, so u is then 1 and the later value counts.
      const float u = times[i] > times[i - 1] ? (t - times[i - 1]) / (times[i] - times[i - 1]) : 1;
      return v[i - 1] * (1 - u) + v[i] * u;
    }
  return v.back();
}
Quat sample(const std::vector<float>& times, const std::vector<Quat>& q, float t) {
  if (t <= times.front()) return q.front();
  for (size_t i = 1; i < times.size(); ++i)
    if (t <= times[i]) {
      const float u = times[i] > times[i - 1] ? (t - times[i - 1]) / (times[i] - times[i - 1]) : 1;
      // Slerp keeps the result a unit rotation and turns at an even rate between the keys; mixing
      // the four components linearly, as is done for vectors, would do neither.
      return Quat::slerp(q[i - 1], q[i], u);
    }
  return q.back();
}

// World placement of every node with `clip` at `t` seconds (the rest pose without a clip).
std::vector<Mat4> posed(const Model& m, const AnimationClip* clip, float t) {
  // The three lists start as the rest pose and the clip then overwrites what it animates, so a
  // node or property without a channel keeps its resting value.
  std::vector<Vec3> position, scale;
  std::vector<Quat> rotation;
  for (const ModelNode& n : m.nodes) {
    position.push_back(n.translation);
    rotation.push_back(n.rotation);
    scale.push_back(n.scale);
  }
  if (clip)
    for (const AnimationChannel& c : clip->channels) {
      // A channel names its node by position in `m.nodes`, which is also the order of the three
      // lists.
      const auto i = static_cast<size_t>(c.node);
      if (c.path == ChannelPath::Rotation) rotation[i] = sample(c.times, c.rotations, t);
      else if (c.path == ChannelPath::Translation) position[i] = sample(c.times, c.vectors, t);
      else scale[i] = sample(c.times, c.vectors, t);
    }
  std::vector<Mat4> world(m.nodes.size());
  // Parents come before their children in our files, but do not rely on it.
  std::vector<bool> done(m.nodes.size());
  // A lambda cannot call itself by name, so it receives itself as `self`. `done` makes sure each
  // node is worked out once, however many children ask for it. The returned reference stays valid
  // because `world` has its full size from the start. The parents must not form a cycle, or the
  // recursion would never end.
  auto place = [&](auto&& self, size_t i) -> const Mat4& {
    if (!done[i]) {
      const Mat4 local = Mat4::trs(position[i], rotation[i], scale[i]);
      const int parent = m.nodes[i].parent;
      // The local placement applies first and the parent's on top of it, so the order of the
      // product matters. With an unturned, unscaled parent at height 1, a child 0.5 below it ends
      // at height 0.5.
      world[i] = parent < 0 ? local : self(self, static_cast<size_t>(parent)) * local;
      done[i] = true;
    }
    return world[i];
  };
  for (size_t i = 0; i < m.nodes.size(); ++i) place(place, i);
  return world;
}

struct Box {
  // The box starts inside out, so the first point added becomes both corners. A box that never got
  // a point keeps low above high, which is how FaceForwardStandingOnTheGround notices a model
  // without eyes.
  Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  void add(Vec3 p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  Vec3 size() const { return high - low; }
  // Points on a face count as inside.
  bool contains(Vec3 p) const {
    return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z;
  }
};

// A vertex of a part where the pose puts it: moved by its joints when the mesh is skinned.
Vec3 placed(const Model& m, const std::vector<Mat4>& world, size_t node, const MeshPart& part, size_t v) {
  if (m.nodes[node].skin < 0) return world[node].transform_point(part.positions[v]);
  return skinned_position(m.skins[static_cast<size_t>(m.nodes[node].skin)], world, part, v);
}

// Every vertex of the model's meshes in the pose; `only` limits it to parts of one material.
Box bounds(const Model& m, const std::vector<Mat4>& world, const std::string& only = "") {
  Box box;
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    if (m.nodes[i].mesh < 0) continue;
    for (const MeshPart& part : m.meshes[static_cast<size_t>(m.nodes[i].mesh)]->parts)
      if (only.empty() || part.material.name == only)
        for (size_t v = 0; v < part.positions.size(); ++v) box.add(placed(m, world, i, part, v));
  }
  return box;
}

// The node's own origin carried into the world. The first node of that name wins, so this relies
// on names being unique, which HaveTheBonesHitPointsAndLookAtPoint checks. An unknown name fails
// the test but still returns the zero point, so the caller runs on.
Vec3 node_position(const Model& m, const std::vector<Mat4>& world, const std::string& name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return world[i].transform_point({});
  ADD_FAILURE() << "no node " << name;
  return {};
}

// All key times of a clip, in order.
std::vector<float> key_times(const AnimationClip& clip) {
  // The set sorts the times and merges those that several channels share, so a clip with many
  // bones keyed together is posed once per moment instead of once per channel.
  std::set<float> times;
  for (const AnimationChannel& c : clip.channels) times.insert(c.times.begin(), c.times.end());
  return {times.begin(), times.end()};
}

// Each name is appended to "Hit_Point_" to give the node's name. The parts are not the bones:
// "Belly" is only a hit point, while hips, spine, neck, hands and feet have no hit point of their
// own.
const std::vector<std::string> kHitParts = {"Head",       "Chest",      "Belly",      "UpperArm_L", "UpperArm_R", "LowerArm_L",
                                            "LowerArm_R", "UpperLeg_L", "UpperLeg_R", "LowerLeg_L", "LowerLeg_R"};
// The model must have a node for each of these, and every state clip must turn each one.
const std::vector<std::string> kBones = {"Hips",       "Spine",      "Chest",      "Neck",       "Head",   "UpperArm_L",
                                         "LowerArm_L", "Hand_L",     "UpperArm_R", "LowerArm_R", "Hand_R", "UpperLeg_L",
                                         "LowerLeg_L", "Foot_L",     "UpperLeg_R", "LowerLeg_R", "Foot_R"};

// The state arrays the zombie fills by name, with the clip lengths that make sense for them: a
// blow lands 0.7 s into attack1 and attack2 and 1.0 s into attack3, so those must last longer.
struct StateSet {
  // Clip names are the prefix followed by a number from 1, as in "walk1". The prefix is also the
  // key under "States" in the kinds' table, where the number of clips stands.
  std::string prefix;
  int count;
  float shortest, longest;
};
const std::vector<StateSet> kStates = {{"walk", 3, 0.5f, 3}, {"attack", 3, 0.75f, 2},     {"damage", 2, 0.3f, 0.9f},
                                       {"Flashbang_damage", 2, 1, 2.2f}, {"die", 3, 1, 2.2f}};

class ZombieKinds : public ::testing::Test {
 protected:
  // Runs anew before every test of the fixture, so each gets freshly decoded models. A fatal
  // failure here keeps the test body from running, so the tests may loop over the models without
  // checking that their files exist.
  void SetUp() override {
    const Json kinds = kinds_table();
    ASSERT_GE(kinds.size(), 5u);
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::string name = kinds.at(i).get("Name").as_string();
      const fs::path file = model_file(kinds.at(i));
      ASSERT_TRUE(fs::is_regular_file(file)) << name << ": " << file;
      models[name] = load(file);
    }
  }
  std::map<std::string, Model> models;
};

TEST(ZombieKindsTable, EveryKindHasItsNumbersInRange) {
  const Json kinds = kinds_table();
  ASSERT_GE(kinds.size(), 5u);
  std::set<int64_t> numbers;
  std::set<std::string> names;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Json k = kinds.at(i);
    const std::string name = k.get("Name").as_string();
    SCOPED_TRACE(name);
    // Fatal because the next lines read the value as an integer.
    ASSERT_TRUE(k.get("Index").is_integer());
    EXPECT_GE(k.get("Index").as_integer(), 0);
    EXPECT_TRUE(numbers.insert(k.get("Index").as_integer()).second) << "two kinds with one number";
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_TRUE(fs::is_regular_file(model_file(k))) << k.get("Model").as_string();
    struct Range {
      const char* key;
      double low, high;
    };
    // Both ends of each range are allowed. The ranges are checked one by one, which is not enough
    // for the two distances: a Stopping_Distance of 2 and an Atk_Distance of 3 each pass, but
    // their product of 6 is far over the 1.5 allowed below.
    for (const Range& r : {Range{"MAX_HP", 10, 2000}, Range{"NOW_HP", 1, 2000}, Range{"Power", 0.5, 50},
                           Range{"Speed", 0.3, 6}, Range{"Atk_Delay", 0.3, 6}, Range{"Atk_Distance", 0.5, 3},
                           Range{"Stopping_Distance", 0.2, 2}, Range{"Agent_Radius", 0.15, 1}}) {
      ASSERT_TRUE(k.get(r.key).is_number()) << r.key;
      EXPECT_GE(k.get(r.key).as_number(), r.low) << r.key;
      EXPECT_LE(k.get(r.key).as_number(), r.high) << r.key;
    }
    // Nothing sets the starting health from the full one: they have to agree here.
    EXPECT_EQ(k.get("NOW_HP").as_number(), k.get("MAX_HP").as_number());
    // A zombie stopping beyond its reach of the player's spot would attack thin air.
    EXPECT_LE(k.get("Stopping_Distance").as_number() * k.get("Atk_Distance").as_number(), 1.5);
    for (const StateSet& s : kStates) {
      const Json n = k.get("States").get(s.prefix);
      ASSERT_TRUE(n.is_integer()) << s.prefix;
      // The attack hook knows the landing times of three attack states, no more.
      if (s.prefix == "attack") {
        EXPECT_EQ(n.as_integer(), 3);
      } else {
        EXPECT_GE(n.as_integer(), 1) << s.prefix;
      }
    }
  }
}

TEST(ZombieKindsTable, KindsPlayTheirParts) {
  const Json walker = kind_named("Walker"), runner = kind_named("Runner"), brute = kind_named("Brute"),
             crawler = kind_named("Crawler");
  // kind_named gives null for an unknown name, so renaming one of these four kinds in the table
  // stops the test here.
  ASSERT_FALSE(walker.is_null() || runner.is_null() || brute.is_null() || crawler.is_null());
  auto n = [](const Json& k, const char* key) { return k.get(key).as_number(); };
  // The numbers are tied to the walker's instead of fixed: if the walker's speed is 1, the runner
  // must exceed 1.8. Retuning the walker can therefore fail the checks of the other kinds.
  EXPECT_GT(n(runner, "Speed"), 1.8 * n(walker, "Speed"));
  EXPECT_LT(n(runner, "MAX_HP"), n(walker, "MAX_HP"));
  EXPECT_LT(n(brute, "Speed"), n(walker, "Speed"));
  EXPECT_GT(n(brute, "MAX_HP"), 2 * n(walker, "MAX_HP"));
  EXPECT_GT(n(brute, "Power"), n(walker, "Power"));
  EXPECT_GT(n(brute, "Agent_Radius"), n(walker, "Agent_Radius"));
  EXPECT_LT(n(crawler, "Speed"), n(walker, "Speed"));

  // A walker takes 20 to 30 s from a respawn point of the level to the zombies' goal.
  const Model level = load(kAssets / "models" / "level.glb");
  const auto world = posed(level, nullptr, 0);
  const Vec3 goal = node_position(level, world, "Death_Point_OJ");
  float total = 0;
  int points = 0;
  for (size_t i = 0; i < level.nodes.size(); ++i)
    if (level.nodes[i].name.rfind("Respawn_Point_", 0) == 0) {
      // This is the straight line in space, height included, not the path round obstacles.
      total += (world[i].transform_point({}) - goal).length();
      ++points;
    }
  // Guards the division below when the level has no respawn point.
  ASSERT_GT(points, 0);
  // The average distance over the walker's speed: 25 units at speed 1 give 25 s and pass, while at
  // speed 1.5 they give under 17 s and fail. Since it is an average, a single point may lie
  // outside the 20 to 30 s.
  const double seconds = total / static_cast<float>(points) / n(walker, "Speed");
  EXPECT_GE(seconds, 20);
  EXPECT_LE(seconds, 30);
}

TEST(ZombieKindsTable, DayTablesDrawOnlyKindsItHas) {
  const Json kinds = kinds_table();
  std::set<int64_t> numbers;
  // The day tables refer to kinds by their "Index" value, not by their place in the list, so the
  // values are what has to be collected.
  for (size_t i = 0; i < kinds.size(); ++i) numbers.insert(kinds.at(i).get("Index").as_integer());
  const Json days = read_json(kAssets / "config" / "game_settings.json").get("Day_Tables");
  ASSERT_EQ(days.keys().size(), 10u);
  for (const std::string& key : days.keys())
    for (size_t i = 0; i < days.get(key).size(); ++i)
      EXPECT_TRUE(numbers.count(days.get(key).at(i).as_integer())) << key << " draws kind " << days.get(key).at(i).as_integer();
}

TEST_F(ZombieKinds, HaveTheBonesHitPointsAndLookAtPoint) {
  for (const auto& [kind, m] : models) {
    SCOPED_TRACE(kind);
    std::set<std::string> names;
    // Nodes are looked up by name throughout, and with two of one name a lookup could find the
    // wrong one.
    for (const ModelNode& n : m.nodes) EXPECT_TRUE(names.insert(n.name).second) << "two nodes named " << n.name;
    ASSERT_EQ(m.roots.size(), 1u) << "one root, so every hit point finds the zombie above it";
    for (const std::string& bone : kBones) EXPECT_TRUE(m.find_node(bone)) << bone;
    const auto rest = posed(m, nullptr, 0);
    const Box body = bounds(m, rest);
    for (const std::string& part : kHitParts) {
      const std::string name = "Hit_Point_" + part;
      const ModelNode* n = m.find_node(name);
      ASSERT_TRUE(n) << name;
      EXPECT_TRUE(n->children.empty()) << name << ": hiding it must hide nothing else";
      EXPECT_EQ(n->mesh, -1) << name;
      // The scale is the hit box's size.
      for (float size : {n->scale.x, n->scale.y, n->scale.z}) {
        EXPECT_GE(size, 0.05f) << name;
        EXPECT_LE(size, 1.2f) << name;
      }
      // Only the centre of the hit box has to lie within the body's box at rest; its corners may
      // stick out.
      EXPECT_TRUE(body.contains(node_position(m, rest, name))) << name << " lies off the body";
    }
    // The head's hit box is the highest of a standing zombie, the lower legs' the lowest.
    if (kind != "Crawler") {
      // The crawler is left out because it lies along the ground, where height says nothing about
      // which part is which.
      const float head = node_position(m, rest, "Hit_Point_Head").y;
      for (const std::string& part : kHitParts)
        if (part != "Head") {
          EXPECT_LT(node_position(m, rest, "Hit_Point_" + part).y, head) << part;
        }
      EXPECT_LT(node_position(m, rest, "Hit_Point_LowerLeg_L").y, node_position(m, rest, "Hit_Point_UpperLeg_L").y);
    }
    const ModelNode* look = m.find_node("LookAt_OJ");
    ASSERT_TRUE(look);
    // A root has a negative parent, which would become a huge index in the cast below.
    ASSERT_GE(look->parent, 0);
    EXPECT_EQ(m.nodes[static_cast<size_t>(look->parent)].name, "Chest");
  }
}

TEST_F(ZombieKinds, FaceForwardStandingOnTheGround) {
  for (const auto& [kind, m] : models) {
    SCOPED_TRACE(kind);
    const auto rest = posed(m, nullptr, 0);
    const Box body = bounds(m, rest), eyes = bounds(m, rest, "Zombie_Eyes");
    EXPECT_NEAR(body.low.y, 0, 0.03f) << "feet (or belly and hands) on the ground";
    // Without any part of the "Zombie_Eyes" material the box is still inside out, with low at 1e9
    // and high at -1e9, and fails here before its position is used.
    ASSERT_LT(eyes.low.x, eyes.high.x) << "glowing eyes";
    // Forward is +z: the eyes are in front of the head.
    EXPECT_GT(eyes.low.z, node_position(m, rest, "Head").z);
  }
}

TEST_F(ZombieKinds, HaveEveryStateClipAnimatingEveryBone) {
  for (const auto& [kind, m] : models) {
    const Json table = kind_named(kind);
    for (const StateSet& s : kStates)
      for (int i = 1; i <= table.get("States").get(s.prefix).as_integer(); ++i) {
        const std::string name = s.prefix + std::to_string(i);
        SCOPED_TRACE(kind + " " + name);
        const AnimationClip* clip = m.find_clip(name);
        ASSERT_TRUE(clip);
        const float landing = name == "attack3" ? 1.0f : 0.7f;
        // Attacks are held to 0.2 s beyond their landing time instead of to `shortest`: at least
        // 0.9 s for attack1 and attack2, and 1.2 s for attack3. The other states use their own
        // lower limit.
        EXPECT_GE(clip->length(), s.prefix == "attack" ? landing + 0.2f : s.shortest);
        EXPECT_LE(clip->length(), s.longest);
        // Every bone turns in every clip, so no clip keeps a bone where the one before left it.
        std::set<std::string> turned;
        // Only rotation channels count, so a bone that is merely moved or scaled by a clip is
        // still reported as missing.
        for (const AnimationChannel& c : clip->channels)
          if (c.path == ChannelPath::Rotation) turned.insert(m.nodes[static_cast<size_t>(c.node)].name);
        for (const std::string& bone : kBones) EXPECT_TRUE(turned.count(bone)) << bone;
      }
  }
}

TEST_F(ZombieKinds, WalksLoopAndMoveTheLegs) {
  for (const auto& [kind, m] : models)
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "walk" + std::to_string(i);
      SCOPED_TRACE(kind + " " + name);
      const AnimationClip* clip = m.find_clip(name);
      ASSERT_TRUE(clip);
      for (const AnimationChannel& c : clip->channels) {
        // Two keys that must be equal would leave the channel at a standstill, so a third is
        // needed between them for any movement.
        ASSERT_GE(c.times.size(), 3u);
        // Each channel has to run to the very end of the clip. One that ended early would hold its
        // last value there while the rest of the body walks on.
        EXPECT_EQ(c.times.back(), clip->length());
        if (c.path == ChannelPath::Rotation) {
          EXPECT_EQ(c.rotations.front(), c.rotations.back());
        } else {
          EXPECT_EQ(c.vectors.front(), c.vectors.back());
        }
      }
      // Half a cycle on, the limbs have moved: a loop of one pose would pass the test above.
      const auto start = posed(m, clip, 0), half = posed(m, clip, clip->length() / 2);
      // The crawler pulls itself along by its arms, so a hand is measured instead of a foot.
      const std::string limb = kind == "Crawler" ? "Hand_L" : "Foot_L";
      EXPECT_GT((node_position(m, start, limb) - node_position(m, half, limb)).length(), 0.08f) << limb;
    }
}

TEST_F(ZombieKinds, EveryKeyKeepsTheBodyOnTheGround) {
  for (const auto& [kind, m] : models)
    for (const AnimationClip& clip : m.clips)
      for (float t : key_times(clip)) {
        // The lowest vertex of the whole body is measured, whichever part it belongs to, so falls
        // and deaths are covered as well as walking. Only the key times are posed; what the
        // blending does between two keys is not looked at.
        const Box body = bounds(m, posed(m, &clip, t));
        EXPECT_GE(body.low.y, -0.06f) << kind << " " << clip.name << " at " << t << " s sinks into the ground";
        EXPECT_LE(body.low.y, 0.12f) << kind << " " << clip.name << " at " << t << " s floats";
      }
}

TEST_F(ZombieKinds, DeathsEndLyingOnTheGround) {
  for (const auto& [kind, m] : models)
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "die" + std::to_string(i);
      SCOPED_TRACE(kind + " " + name);
      const AnimationClip* clip = m.find_clip(name);
      ASSERT_TRUE(clip);
      // At the clip's length the sampling gives the last keys, which is the pose the body comes to
      // rest in.
      const auto start = posed(m, clip, 0), end = posed(m, clip, clip->length());
      const float head = node_position(m, end, "Head").y;
      EXPECT_LT(head, 0.6f);
      // The fixed limit of 0.6 says little about a crawler, whose head may be that low from the
      // start; the drop of at least 0.1 makes sure that it sinks too.
      EXPECT_LT(head, node_position(m, start, "Head").y - 0.1f);
      if (kind != "Crawler") {
        // A body 1.8 high at the start of the clip must end with its highest vertex below 0.81.
        EXPECT_LT(bounds(m, end).high.y, 0.45f * bounds(m, start).high.y) << "nothing left standing up";
      }
    }
}

// Where a ray from `from` along `dir` first meets a triangle of the posed body at least `after`
// along it, as a distance along it; a negative number when it meets none.
float first_hit(const Model& m, const std::vector<Mat4>& world, Vec3 from, Vec3 dir, float after) {
  float best = -1;
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    if (m.nodes[i].mesh < 0) continue;
    for (const MeshPart& part : m.meshes[static_cast<size_t>(m.nodes[i].mesh)]->parts)
      for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const Vec3 a = placed(m, world, i, part, part.indices[t]), b = placed(m, world, i, part, part.indices[t + 1]),
                   c = placed(m, world, i, part, part.indices[t + 2]);
        const Vec3 e1 = b - a, e2 = c - a, p = Vec3::cross(dir, e2);
        const float det = Vec3::dot(e1, p);
        if (std::abs(det) < 1e-9f) continue;
        const Vec3 s = from - a;
        const float u = Vec3::dot(s, p) / det;
        const Vec3 q = Vec3::cross(s, e1);
        const float v = Vec3::dot(dir, q) / det, d = Vec3::dot(e2, q) / det;
        if (u >= -1e-5f && v >= -1e-5f && u + v <= 1 + 1e-5f && d >= after && (best < 0 || d < best)) best = d;
      }
  }
  return best;
}

// A shot at a hit box must strike the body drawn there: rays through each box's centre, from
// the front and from the side, meet the skinned mesh inside the box, at rest and in the clips'
// poses, so the boxes follow the joints that move the skin.
TEST_F(ZombieKinds, HitBoxesAreWhereTheBodyIsDrawn) {
  for (const auto& [kind, m] : models)
    for (const char* clip_name : {"", "walk1", "attack1", "damage2"}) {
      const AnimationClip* clip = *clip_name ? m.find_clip(clip_name) : nullptr;
      for (float f : {0.0f, 0.3f, 0.7f}) {
        const auto world = posed(m, clip, clip ? clip->length() * f : 0);
        for (const std::string& part : kHitParts) {
          SCOPED_TRACE(kind + " " + clip_name + " at " + std::to_string(f) + " " + part);
          const ModelNode* n = m.find_node("Hit_Point_" + part);
          ASSERT_TRUE(n);
          const Mat4& box = world[static_cast<size_t>(n - m.nodes.data())];
          // A hair off the centre, so no ray runs exactly along an edge between two triangles.
          const Vec3 centre = box.transform_point({}) + Vec3{0.003f, 0.002f, 0.001f};
          for (Vec3 axis : {Vec3{0, 0, 1}, Vec3{1, 0, 0}}) {
            // From outside the box, along its own axis, to its centre.
            const Vec3 edge = box.transform_point(axis * 0.5f), dir = (centre - edge).normalized();
            const float half = (centre - edge).length();
            const float d = first_hit(m, world, centre - dir * (half + 0.5f), dir, 0.5f);
            EXPECT_GE(d, 0.5f) << "the ray crosses the box and misses the body";
            EXPECT_LE(d, 0.5f + 2 * half) << "the ray crosses the box and misses the body";
          }
        }
      }
    }
}

// The far level each body gets at load: far fewer triangles over the same vertices, and the
// same shape as the full body in the poses it is drawn in.
TEST_F(ZombieKinds, FarLevelKeepsTheBodysOutlineWithAFractionOfItsTriangles) {
  for (const auto& [kind, m] : models) {
    SCOPED_TRACE(kind);
    size_t full = 0, reduced = 0;
    for (const auto& mesh : m.meshes)
      for (const MeshPart& part : mesh->parts) {
        full += part.indices.size() / 3;
        reduced += (part.reduced_indices.empty() ? part.indices.size() : part.reduced_indices.size()) / 3;
        EXPECT_EQ(part.reduced_indices.size() % 3, 0u);
        for (uint32_t i : part.reduced_indices) ASSERT_LT(i, part.positions.size());
      }
    EXPECT_LT(reduced * 2, full) << full << " triangles, " << reduced << " at the far level";
    for (const char* clip_name : {"", "walk1", "die1"}) {
      const AnimationClip* clip = *clip_name ? m.find_clip(clip_name) : nullptr;
      const auto world = posed(m, clip, clip ? clip->length() * 0.6f : 0);
      Box whole, far;
      for (size_t i = 0; i < m.nodes.size(); ++i) {
        if (m.nodes[i].mesh < 0) continue;
        for (const MeshPart& part : m.meshes[static_cast<size_t>(m.nodes[i].mesh)]->parts) {
          for (uint32_t v : part.indices) whole.add(placed(m, world, i, part, v));
          for (uint32_t v : part.reduced_indices.empty() ? part.indices : part.reduced_indices)
            far.add(placed(m, world, i, part, v));
        }
      }
      SCOPED_TRACE(clip_name);
      const float tolerance = 0.02f * whole.size().length();
      EXPECT_LE((far.low - whole.low).length(), tolerance);
      EXPECT_LE((far.high - whole.high).length(), tolerance);
    }
  }
}

TEST_F(ZombieKinds, DifferInBodyAtAGlance) {
  // The outline as it stands, and the build: the chest's hit box is as broad as the shoulders.
  std::map<std::string, Vec3> size;
  std::map<std::string, float> shoulders;
  for (const auto& [kind, m] : models) {
    size[kind] = bounds(m, posed(m, nullptr, 0)).size();
    // A model without the node gets 0 instead of a read through null. The value is the node's own
    // scale, without that of its parents.
    shoulders[kind] = m.find_node("Hit_Point_Chest") ? m.find_node("Hit_Point_Chest")->scale.x : 0;
  }
  // `b` starts one after `a`, so each pair is compared once and no kind with itself; five kinds
  // make ten pairs.
  for (auto a = size.begin(); a != size.end(); ++a)
    for (auto b = std::next(a); b != size.end(); ++b) {
      const Vec3 d = a->second - b->second;
      // A difference above 0.08 along one axis is enough, since the largest of the three counts.
      EXPECT_GT(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}), 0.08f) << a->first << " and " << b->first << " have one outline";
    }
  // `at` throws for a name that is missing, and gtest reports that as a failure of this test.
  // SetUp makes sure of the number of kinds but not of these names.
  const Vec3 walker = size.at("Walker");
  EXPECT_LT(size.at("Crawler").y, walker.y * 0.5f);
  EXPECT_GT(size.at("Crawler").z, walker.z * 1.5f) << "it lies along the ground";
  EXPECT_GT(size.at("Brute").y, walker.y * 1.15f);
  EXPECT_GT(shoulders.at("Brute"), shoulders.at("Walker") * 1.5f);
  EXPECT_LT(shoulders.at("Runner"), shoulders.at("Walker") * 0.85f);
  // The crawler stays low as it goes, not only at rest.
  const Model& crawler = models.at("Crawler");
  for (int i = 1; i <= 3; ++i) {
    const AnimationClip* clip = crawler.find_clip("walk" + std::to_string(i));
    ASSERT_TRUE(clip);
    // The walker's resting height is the measure here too, but the limit is tighter than at rest:
    // beside a walker of 1.8, the crawler must stay below 0.9 at rest and below 0.81 at every key
    // of its walks.
    for (float t : key_times(*clip)) EXPECT_LT(bounds(crawler, posed(crawler, clip, t)).high.y, walker.y * 0.45f) << clip->name << " at " << t;
  }
}

}  // namespace
}  // namespace ud
