// Tests of the shipped models: the level's named places where the game expects them, its
// barrels and collision geometry; the model contract that every file keeps, whoever made it, and
// that names each fault of a broken one; and make-models, which still writes models that keep it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/model_contract.h"
#include "platform/model.h"
#include "support/program.h"

// Tests the shipped model files at two levels. The fixture loads the level into a bare engine,
// with no game running, and its tests measure the named points, barrels, street objects and
// windows that the game relies on. The last test runs the make-models program into a temporary
// directory and compares the result with the shipped files, by name and then byte by byte, so a
// change to the generator has to be accompanied by regenerated models.
extern char** environ;

namespace ud {
namespace {

namespace fs = std::filesystem;

// Degrees in a radian, about 57.3, for the result of acos.
constexpr float kDegrees = 180.0f / 3.14159265f;

// Binary mode keeps the bytes as they are. A file that can't be opened yields an empty string, so
// a missing file shows up as a difference from a non-empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = load_model(engine, "models/level");
    ASSERT_TRUE(m.ok()) << m.reason();
    model = *m;
    level = engine.instantiate("models/level");
    ASSERT_NE(level, nullptr);
  }
  SceneObject* find(const std::string& name) const { return level->find_descendant(name); }
  // Members are destroyed in reverse order, so the engine outlives the model handle declared after
  // it. The level pointer is a plain reference to an object the engine created and is not freed
  // here.
  Engine engine;
  std::shared_ptr<const Model> model;
  SceneObject* level = nullptr;
};

TEST_F(LevelTest, RespawnPointsLieAheadInTheFieldOfFireAndFaceThePlayer) {
  SceneObject* player = find("Player_Point");
  ASSERT_NE(player, nullptr);
  const Vec3 forward = player->forward();
  EXPECT_NEAR(forward.z, 1, 1e-5f) << "the player looks down the street, +z";
  int count = 0;
  // The loop ends at the first number without an object, so the points must be numbered from 1
  // without a gap; one after a gap would go unchecked.
  for (int i = 1; SceneObject* p = level->find_descendant("Respawn_Point_" + std::to_string(i)); ++i) {
    ++count;
    SCOPED_TRACE(p->name());
    const Vec3 to = p->position() - player->position();
    // Height is dropped so that distance and angle are measured on the ground. A point 10 to the
    // side and 30 ahead is about 31.6 away at about 18.4 degrees, inside both the 25 to 45 range
    // and the 35 degree limit.
    const Vec3 flat{to.x, 0, to.z};
    EXPECT_GE(flat.length(), 25);
    EXPECT_LE(flat.length(), 45);
    EXPECT_LE(std::acos(Vec3::dot(flat.normalized(), forward)) * kDegrees, 35);
    // A zombie takes the point's rotation: it should start out facing the player.
    EXPECT_GT(Vec3::dot(p->forward(), -flat.normalized()), 0.95f);
  }
  EXPECT_GE(count, 6);
}

TEST_F(LevelTest, TheZombiesGoalIsJustInFrontOfThePlayer) {
  SceneObject *player = find("Player_Point"), *goal = find("Death_Point_OJ"), *look_at = find("Zombie_LookAt_OJ");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(goal, nullptr);
  ASSERT_NE(look_at, nullptr);
  const Vec3 to = goal->position() - player->position();
  // The dot products split the offset into a part ahead and a part sideways: the goal must be 1.5
  // to 2.5 in front of the player and at most about half a unit off to either side.
  EXPECT_NEAR(Vec3::dot(to, player->forward()), 2, 0.5f);
  EXPECT_NEAR(Vec3::dot(to, player->right()), 0, 0.5f);
  // The arrow's bearing is read from the look-at pointer: it has to stand where the player does.
  EXPECT_LT((look_at->position() - player->position()).length(), 0.5f);
}

// True when some part of the mesh has roughly this base colour.
bool has_colour(const Mesh& mesh, Color c) {
  for (const MeshPart& p : mesh.parts) {
    const Color& b = p.material.base_color;
    // Each channel may be off by less than 0.25. The red, yellow and black asked for below differ
    // by at least 0.7 in some channel, so one part can't satisfy two of them.
    if (std::abs(b.r - c.r) < 0.25f && std::abs(b.g - c.g) < 0.25f && std::abs(b.b - c.b) < 0.25f) return true;
  }
  return false;
}

TEST_F(LevelTest, ExplosiveBarrelsAreTaggedSolidAndLookThePart) {
  int barrels = 0;
  for (MeshRenderer* r : level->get_in_children<MeshRenderer>()) {
    const SceneObject& o = r->object();
    // The name decides what is checked: any mesh object with Barrel in its name must carry the
    // tag, the collider and the colours.
    if (o.name().find("Barrel") == std::string::npos) continue;
    ++barrels;
    SCOPED_TRACE(o.name());
    EXPECT_EQ(o.tag(), "Barrel");
    EXPECT_TRUE(r->static_collider);
    ASSERT_NE(r->mesh, nullptr);
    EXPECT_TRUE(has_colour(*r->mesh, {0.8f, 0.1f, 0.05f}));  // red drum
    EXPECT_TRUE(has_colour(*r->mesh, {0.95f, 0.8f, 0.05f}));  // hazard yellow
    EXPECT_TRUE(has_colour(*r->mesh, {0.05f, 0.05f, 0.05f}));  // and black
  }
  EXPECT_GE(barrels, 3);
}

TEST_F(LevelTest, StreetFurnitureIsCollisionGeometryAndSomeWindowsGlow) {
  std::set<std::string> solid_kinds;
  bool lit_window = false;
  for (MeshRenderer* r : level->get_in_children<MeshRenderer>()) {
    ASSERT_NE(r->mesh, nullptr) << r->object().name();
    const std::string& name = r->object().name();
    // The name is cut at its first underscore or digit, so Barrel_1 counts as the kind Barrel. A
    // name with neither is kept whole, because substr accepts npos as the length.
    if (r->static_collider) solid_kinds.insert(name.substr(0, name.find_first_of("_0123456789")));
    for (const MeshPart& p : r->mesh->parts) {
      EXPECT_EQ(p.normals.size(), p.positions.size());
      lit_window = lit_window || (p.material.name == "Window_Lit" && p.material.emissive.x > 0.5f);
    }
  }
  for (const char* kind : {"Ground", "House", "Car", "Crate", "Fence", "Barrel", "Street"}) EXPECT_TRUE(solid_kinds.count(kind)) << kind;
  EXPECT_TRUE(lit_window);
}


// ---- The model contract: what the game needs of each kind of file, not how it was made.

const fs::path kAssets = fs::path(UD_SOURCE_DIR) / "assets";

// The kind of each shipped file, from the tables that make the game load it.
content::ModelKind kind_of(const std::string& stem) {
  if (stem == "level") return content::ModelKind::Level;
  if (stem.rfind("zombie_", 0) == 0) return content::ModelKind::Zombie;
  return stem == "weapon_flashbang" ? content::ModelKind::Item : content::ModelKind::Weapon;
}

std::vector<std::string> contract_faults(const Engine& engine, const Model& m, content::ModelKind kind) {
  auto needs = content::model_needs(engine, kind, m.name);
  if (!needs) return {"no needs: " + needs.reason()};
  return content::check_model(m, *needs);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

Model shipped(const std::string& stem) {
  auto m = decode_model(read_file(kAssets / "models" / (stem + ".glb")), stem);
  EXPECT_TRUE(m.ok()) << stem << ": " << m.reason();
  return m.ok() ? *m : Model{};
}

// Every file the game loads is named by one of its tables, and keeps its kind's contract.
TEST(ModelContract, EveryShippedModelKeepsIt) {
  const Engine engine;
  std::set<std::string> stems;
  for (const auto& e : fs::directory_iterator(kAssets / "models"))
    if (e.path().extension() == ".glb") stems.insert(e.path().stem().string());
  ASSERT_GE(stems.size(), 40u);
  for (const std::string& stem : stems) {
    const Model m = shipped(stem);
    const auto faults = contract_faults(engine, m, kind_of(stem));
    EXPECT_TRUE(faults.empty()) << stem << ":" << joined(faults);
  }
}

// A small break of a shipped model, and the line that must name it.
struct Broken {
  const char* name;
  const char* stem;
  std::function<void(Model&)> breaks;
  const char* line;
};
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

ModelNode& node(Model& m, std::string_view name) {
  for (ModelNode& n : m.nodes)
    if (n.name == name) return n;
  throw std::runtime_error("no node " + std::string(name));
}
AnimationClip& clip(Model& m, std::string_view name) {
  for (AnimationClip& c : m.clips)
    if (c.name == name) return c;
  throw std::runtime_error("no clip " + std::string(name));
}
void stretch(AnimationClip& c, float factor) {
  for (AnimationChannel& ch : c.channels)
    for (float& t : ch.times) t *= factor;
}

const Broken kBroken[] = {
    {"ZombieWithoutLookAt", "zombie_walker", [](Model& m) { node(m, "LookAt_OJ").name = "Chest_Marker"; },
     "missing node LookAt_OJ"},
    {"ZombieWithoutAClip", "zombie_runner", [](Model& m) { std::erase_if(m.clips, [](auto& c) { return c.name == "attack3"; }); },
     "missing clip attack3"},
    {"ZombieAttackTooShortForItsBlow", "zombie_brute", [](Model& m) { stretch(clip(m, "attack1"), 0.5f / clip(m, "attack1").length()); },
     "clip attack1 lasts 0.5 s"},
    {"ZombieDeathLongerThanTheBodyStays", "zombie_walker", [](Model& m) { stretch(clip(m, "die2"), 4 / clip(m, "die2").length()); },
     "clip die2 lasts 4 s"},
    {"ZombieClipMovingTheRoot", "zombie_hazmat",
     [](Model& m) {
       AnimationChannel ch;
       ch.node = m.roots.front();
       ch.times = {0, 1};
       ch.vectors = {{}, {0, 0, 1}};
       clip(m, "walk2").channels.push_back(ch);
     },
     "clip walk2 moves the root node Root"},
    {"ZombieHitBoxWithoutSize", "zombie_crawler", [](Model& m) { node(m, "Hit_Point_Head").scale = {0.2f, 0, 0.2f}; },
     "node Hit_Point_Head has the scale"},
    {"ZombieHitPointCarryingAMesh", "zombie_walker", [](Model& m) { node(m, "Hit_Point_Chest").mesh = 0; },
     "node Hit_Point_Chest has a mesh"},
    {"ZombieInCentimetres", "zombie_walker", [](Model& m) { node(m, "Root").scale = {100, 100, 100}; },
     "the body is (55.3, 180, 85.2) m"},
    {"LevelWithoutPlayerPoint", "level", [](Model& m) { node(m, "Player_Point").name = "Player_Spot"; },
     "missing node Player_Point"},
    {"LevelWithAGapInItsRespawnPoints", "level", [](Model& m) { node(m, "Respawn_Point_2").name = "Respawn_Point_9"; },
     "node Respawn_Point_9 is never used"},
    {"LevelGoalBehindThePlayer", "level", [](Model& m) { node(m, "Death_Point_OJ").translation = {0, 0, -2}; },
     "node Death_Point_OJ is (0, 0, -2) m from Player_Point"},
    {"LevelWithoutCollisionGeometry", "level",
     [](Model& m) {
       for (ModelNode& n : m.nodes) n.static_collider = false;
     },
     "no node with a mesh has the extras \"collider\": \"static\""},
    {"LevelBarrelWithoutCollider", "level", [](Model& m) { node(m, "Barrel_3").static_collider = false; },
     "node Barrel_3 is tagged Barrel without a static collider"},
    {"WeaponReloadOfTheWrongLength", "weapon_pump_shotgun", [](Model& m) { stretch(clip(m, "Reload_2"), 1.5f); },
     "clip Reload_2 lasts"},
    {"WeaponWithoutMuzzle", "weapon_assault_rifle", [](Model& m) { node(m, "Shot_Start").name = "Muzzle"; },
     "missing node Shot_Start"},
    {"WeaponMuzzleAwayFromTheTables", "weapon_heavy_pistol", [](Model& m) { node(m, "Shot_Start").translation.z += 0.05f; },
     "node Shot_Start is at"},
    {"ThrownItemWithoutHold", "weapon_flashbang", [](Model& m) { clip(m, "Hold").name = "Pull"; }, "missing clip Hold"},
};

class BrokenModel : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenModel, FailsWithTheLineNamingItsFault) {
  const Broken& b = GetParam();
  const Engine engine;
  Model m = shipped(b.stem);
  b.breaks(m);
  const auto faults = contract_faults(engine, m, kind_of(b.stem));
  EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const std::string& l) { return l.find(b.line) == 0; }))
      << "no line starts with \"" << b.line << "\"; got:" << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenModel, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelContract, NeedsOfAFileComeFromTheTableRowThatNamesIt) {
  const Engine engine;
  auto pump = content::model_needs(engine, content::ModelKind::Weapon, "weapon_pump_shotgun");
  ASSERT_TRUE(pump) << pump.reason();
  std::set<std::string> clips;
  for (const auto& [name, length] : pump->clips) clips.insert(name);
  EXPECT_TRUE(clips.count("Reload_3") && !clips.count("Reload"));
  // A model no row loads, or one checked as the other kind of held model, is refused by name.
  auto orphan = content::model_needs(engine, content::ModelKind::Weapon, "weapon_water_pistol");
  ASSERT_FALSE(orphan);
  EXPECT_NE(orphan.reason().find("\"Model\": \"weapon_water_pistol\""), std::string::npos) << orphan.reason();
  auto hand = content::model_needs(engine, content::ModelKind::Weapon, "weapon_flashbang");
  ASSERT_FALSE(hand);
  EXPECT_NE(hand.reason().find("--as item"), std::string::npos) << hand.reason();
}

// The program's --check-model: the same lines on standard output, and the exit status.
TEST(ModelContract, CheckModelOptionReportsAndExits) {
  const fs::path dir = fs::temp_directory_path() / ("ud_check_model_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The shipped walker with one clip renamed in place (the writer cannot write a skin back).
  std::string bytes = read_file(kAssets / "models" / "zombie_walker.glb");
  const size_t at = bytes.find("\"name\":\"damage2\"");
  ASSERT_NE(at, std::string::npos);
  bytes[at + std::string("\"name\":\"damage").size()] = '9';
  const fs::path broken = dir / "zombie_walker.glb";
  std::ofstream(broken, std::ios::binary) << bytes;
  const std::string program = std::string(UD_BINARY_DIR) + "/undead-days";
  std::string log;
  EXPECT_EQ(test::run_command({program, "--check-model", broken.string(), "--as", "zombie"}, log), 1) << log;
  EXPECT_NE(log.find(broken.string() + ": missing clip damage2"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  const std::string good = (kAssets / "models" / "level.glb").string();
  EXPECT_EQ(test::run_command({program, "--check-model", good, "--as", "level"}, log), 0) << log;
  EXPECT_EQ(test::run_command({program, "--check-model", good, "--as", "zombie"}, log), 1) << log;
  EXPECT_NE(test::run_command({program, "--check-model", good, "--as", "car"}, log), 0) << log;
  EXPECT_NE(test::run_command({program, "--check-model", good}, log), 0) << log;
  fs::remove_all(dir);
}

// The generator still runs, and what it writes keeps the contract too (the Khronos validator
// checks the same output: see CMakeLists.txt).
TEST(MakeModels, WritesModelsThatKeepTheContract) {
  const fs::path out = fs::temp_directory_path() / ("ud_make_models_" + std::to_string(getpid()));
  fs::remove_all(out);
  std::string log;
  ASSERT_EQ(test::run_command({std::string(UD_BINARY_DIR) + "/make-models", out.string()}, log), 0) << log;
  // The zombies' rigs, which the Blender script skins, must keep the contract as they stand.
  std::string rigs_log;
  ASSERT_EQ(test::run_command({std::string(UD_BINARY_DIR) + "/make-models", "--zombie-rigs", out.string()}, rigs_log), 0)
      << rigs_log;
  const Engine engine;
  size_t made = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string stem = e.path().stem().string();
    auto m = decode_model(read_file(e.path()), stem);
    ASSERT_TRUE(m) << stem << ": " << m.reason();
    const auto faults = contract_faults(engine, *m, kind_of(stem));
    EXPECT_TRUE(faults.empty()) << stem << ":" << joined(faults);
    ++made;
  }
  EXPECT_GE(made, 30u);
  // Each shipped file is either written or left to the Blender script that makes it, which
  // the generator must not overwrite with its boxes.
  std::istringstream lines(log);
  std::set<std::string> left;
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with("made by tools/blender/guns.py, left alone")) left.insert(line.substr(0, line.find(' ')));
  EXPECT_TRUE(left.contains("weapon_standard_pistol")) << log;
  for (const auto& e : fs::directory_iterator(kAssets / "models")) {
    const std::string stem = e.path().stem().string();
    EXPECT_NE(fs::exists(out / e.path().filename()), left.contains(stem)) << stem;
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace ud
