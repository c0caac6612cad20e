// The weapon models' glTF files against their table: every model holds the clips its kind plays,
// each as long as the table says (so the rate of fire is the table's), a muzzle at the table's
// point, recoil in "Fire", barrels that turn; the six guns of the list look different; and the
// weapon-table tool carries the table through export, encipher and decipher unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "content/weapon_models.h"
#include "flow/gameplay_script.h"
#include "platform/codec.h"
#include "platform/model.h"
#include "support/program.h"

using namespace ud;
using content::WeaponModelRow;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const content::WeaponModelTable& table() {
  static const content::WeaponModelTable t =
      content::parse_weapon_models(read_file(fs::path(UD_SOURCE_DIR) / "assets/110_DataFile/weapon_models.json"));
  return t;
}

Result<Model> model_of(const WeaponModelRow& r) {
  return decode_model(read_file(fs::path(UD_SOURCE_DIR) / "assets/models" / (r.model + ".glb")), r.model);
}

int node_index(const Model& m, std::string_view name) {
  const ModelNode* n = m.find_node(name);
  return n ? static_cast<int>(n - m.nodes.data()) : -1;
}

// The node's place in the model at rest: the translations up its parents (the weapon models turn
// no node at rest).
Vec3 rest_position(const Model& m, int node) {
  Vec3 p;
  for (int i = node; i >= 0; i = m.nodes[static_cast<size_t>(i)].parent) p += m.nodes[static_cast<size_t>(i)].translation;
  return p;
}

const AnimationChannel* channel(const AnimationClip& c, int node, ChannelPath path) {
  for (const auto& ch : c.channels)
    if (ch.node == node && ch.path == path) return &ch;
  return nullptr;
}

// Degrees the node turns between the clip's first and last key.
float turned(const AnimationClip& c, int node) {
  const AnimationChannel* ch = channel(c, node, ChannelPath::Rotation);
  return ch ? Quat::angle(ch->rotations.front(), ch->rotations.back()) : 0;
}

TEST(WeaponGlb, EveryModelHoldsItsKindsClipsAtTheTablesLengthsWithItsMuzzle) {
  ASSERT_TRUE(table().status) << table().status.reason();
  ASSERT_EQ(table().rows.size(), 37u);
  for (const WeaponModelRow& r : table().rows) {
    SCOPED_TRACE(r.name);
    auto m = model_of(r);
    ASSERT_TRUE(m) << m.reason();
    std::set<std::string> want, have;
    for (const std::string& c : content::weapon_clip_names(r.weapon_type)) want.insert(c);
    for (const AnimationClip& c : m->clips) {
      have.insert(c.name);
      EXPECT_NEAR(c.length(), r.clip_length(c.name), 1e-4f) << c.name;
    }
    EXPECT_EQ(have, want);
    // The round gate: a fire clip of the table's length at the table's speed, so the rate the
    // table means is the rate the game fires at.
    const AnimationClip* gate = m->find_clip(r.weapon_type == "Minigun" ? "Fire_2" : "Fire");
    ASSERT_NE(gate, nullptr);
    const float speed = r.weapon_type == "Minigun" ? 1 : r.fire_speed;
    EXPECT_NEAR(gate->length() / speed, r.clip_length(gate->name) / speed, 1e-4f);

    const int muzzle = node_index(*m, content::kMuzzleNode);
    ASSERT_GE(muzzle, 0);
    const Vec3 at = rest_position(*m, muzzle);
    EXPECT_NEAR((at - r.shot_start_position).length(), 0, 1e-4f);
    // Under the kicked node, so the shots leave from where the muzzle is drawn.
    const int weapon = node_index(*m, "Weapon");
    ASSERT_GE(weapon, 0);
    EXPECT_EQ(m->nodes[static_cast<size_t>(muzzle)].parent, weapon);
    // Recoil: the gun goes back toward the player during "Fire" (the hand throws instead).
    if (r.weapon_type != "Grenade") {
      const AnimationChannel* kick = channel(*m->find_clip("Fire"), weapon, ChannelPath::Translation);
      ASSERT_NE(kick, nullptr);
      EXPECT_TRUE(std::any_of(kick->vectors.begin(), kick->vectors.end(), [](Vec3 v) { return v.z < -0.005f; }));
    }
  }
}

TEST(WeaponGlb, RotaryGunsTurnTheirBarrelsAndTheSpinUpEndsWhereTheShotsBegin) {
  GAMEPLAY_Script gameplay;
  const WeaponModelRow& machine_gun = table().rows[static_cast<size_t>(gameplay.Use_Weapon_Index[5])];
  int miniguns = 0;
  for (const WeaponModelRow& r : table().rows) {
    if (r.weapon_type != "Minigun" && &r != &machine_gun) continue;
    SCOPED_TRACE(r.name);
    auto m = model_of(r);
    ASSERT_TRUE(m) << m.reason();
    const int barrels = node_index(*m, "Barrels");
    ASSERT_GE(barrels, 0);
    if (r.weapon_type != "Minigun") {
      EXPECT_NEAR(turned(*m->find_clip("Fire"), barrels), 60, 0.5f) << "a sixth of a turn per shot";
      continue;
    }
    ++miniguns;
    EXPECT_NEAR(turned(*m->find_clip("Fire_2"), barrels), 60, 0.5f);
    // Six barrels: a spin-up and spin-down over whole sixths leave them where the shots expect.
    for (const char* clip : {"Fire_1", "Fire_3"}) {
      const AnimationChannel* ch = channel(*m->find_clip(clip), barrels, ChannelPath::Rotation);
      ASSERT_NE(ch, nullptr) << clip;
      EXPECT_GT(ch->rotations.size(), 4u) << clip << " turns more than once";
      const float t = turned(*m->find_clip(clip), barrels);
      EXPECT_TRUE(t < 0.5f || std::abs(t - 60) < 0.5f || std::abs(t - 120) < 0.5f || std::abs(t - 180) < 0.5f) << clip << " " << t;
      for (size_t k = 1; k < ch->rotations.size(); ++k)
        EXPECT_LT(Quat::angle(ch->rotations[k - 1], ch->rotations[k]), 170) << clip << ": keys too far apart to blend the right way";
    }
  }
  EXPECT_EQ(miniguns, 2);
}

TEST(WeaponGlb, TheSixGunsOfTheListHaveBodiesOfTheirOwn) {
  GAMEPLAY_Script gameplay;
  struct Shape {
    std::string name;
    Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    std::set<std::string> nodes;
  };
  std::vector<Shape> shapes;
  for (int index : gameplay.Use_Weapon_Index) {
    const WeaponModelRow& r = table().rows[static_cast<size_t>(index)];
    auto m = model_of(r);
    ASSERT_TRUE(m) << r.name << ": " << m.reason();
    Shape s;
    s.name = r.name;
    for (size_t i = 0; i < m->nodes.size(); ++i) {
      s.nodes.insert(m->nodes[i].name);
      if (m->nodes[i].mesh < 0 || m->nodes[i].name.rfind("Hand", 0) == 0) continue;  // the gun, not the hands
      const Vec3 at = rest_position(*m, static_cast<int>(i));
      for (const MeshPart& p : m->meshes[static_cast<size_t>(m->nodes[i].mesh)]->parts)
        for (Vec3 v : p.positions) {
          const Vec3 w = at + v;
          s.low = {std::min(s.low.x, w.x), std::min(s.low.y, w.y), std::min(s.low.z, w.z)};
          s.high = {std::max(s.high.x, w.x), std::max(s.high.y, w.y), std::max(s.high.z, w.z)};
        }
    }
    // Pointing +z: longer than wide, the muzzle at the front.
    const Vec3 size = s.high - s.low;
    EXPECT_GT(size.z, size.x) << r.name;
    EXPECT_NEAR(s.high.z, r.shot_start_position.z, 0.03f) << r.name;
    shapes.push_back(s);
  }
  for (size_t a = 0; a < shapes.size(); ++a)
    for (size_t b = a + 1; b < shapes.size(); ++b) {
      const Vec3 d = (shapes[a].high - shapes[a].low) - (shapes[b].high - shapes[b].low);
      const bool other_size = std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}) > 0.02f;
      EXPECT_TRUE(other_size || shapes[a].nodes != shapes[b].nodes) << shapes[a].name << " and " << shapes[b].name << " look alike";
    }
}

TEST(WeaponTableTool, CarriesTheTableThroughExportEncipherAndDecipher) {
  const fs::path dir = fs::temp_directory_path() / ("ud_weapon_table_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string tool = std::string(UD_BINARY_DIR) + "/weapon-table";
  const std::string models = std::string(UD_SOURCE_DIR) + "/assets/110_DataFile/weapon_models.json";
  std::string log;
  ASSERT_EQ(test::run_command({tool, "export-models", models, (dir / "rows.json").string()}, log), 0) << log;
  ASSERT_EQ(test::run_command({tool, "encrypt", (dir / "rows.json").string(), (dir / "weapon").string()}, log), 0) << log;
  ASSERT_EQ(test::run_command({tool, "decrypt", (dir / "weapon").string(), (dir / "back.json").string()}, log), 0) << log;
  const std::string rows = read_file(dir / "rows.json");
  EXPECT_EQ(read_file(dir / "back.json"), rows);
  auto json = Json::parse(rows);
  ASSERT_TRUE(json) << json.reason();
  ASSERT_EQ(json->size(), table().rows.size());
  for (size_t i = 0; i < json->size(); ++i) {
    const WeaponModelRow& r = table().rows[i];
    const Json row = json->at(i);
    EXPECT_EQ(row.at(0).as_integer(-1), r.index);
    EXPECT_EQ(row.at(1).as_string(), r.name);
    EXPECT_EQ(row.at(2).as_string(), r.weapon_type);
    EXPECT_EQ(row.at(3).as_string(), r.reload_type);
  }
  // A table whose clips are not its kind's is refused and writes nothing.
  std::string broken = read_file(models);
  const size_t clip = broken.find("\"Reload\": ");
  ASSERT_NE(clip, std::string::npos);
  broken.replace(clip, 8, "\"Reloa\"");
  std::ofstream(dir / "broken.json") << broken;
  EXPECT_EQ(test::run_command({tool, "export-models", (dir / "broken.json").string(), (dir / "none.json").string()}, log), 1);
  EXPECT_NE(log.find("Auto Shotgun): \"Clips\""), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "none.json"));
  fs::remove_all(dir);
}

}  // namespace
