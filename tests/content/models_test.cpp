// Tests of the shipped models: the level's named places where the game expects them, its
// barrels and collision geometry, and the files in assets/models/ agreeing with make-models.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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


TEST(ShippedModels, AreWhatMakeModelsWrites) {
  // The process id gives each run its own directory, so two test processes at once don't overwrite
  // each other's output.
  const fs::path out = fs::temp_directory_path() / ("ud_make_models_" + std::to_string(getpid()));
  fs::remove_all(out);
  std::string log;
  ASSERT_EQ(test::run_command({std::string(UD_BINARY_DIR) + "/make-models", out.string()}, log), 0) << log;
  const fs::path shipped = fs::path(UD_SOURCE_DIR) / "assets" / "models";
  std::set<std::string> made, kept;
  for (const auto& e : fs::directory_iterator(out)) made.insert(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(shipped))
    if (e.path().extension() == ".glb") kept.insert(e.path().filename().string());
  // All files the program made are compared with just the .glb files that are shipped. Other files
  // may lie beside the models, but a missing or left-over model fails.
  EXPECT_EQ(kept, made) << "run build/make-models to bring assets/models/ up to date";
  // The comparison is wrapped in EXPECT_TRUE so that a difference prints the name and not the
  // binary contents of both files.
  for (const std::string& name : made)
    EXPECT_TRUE(read_file(out / name) == read_file(shipped / name)) << name << " differs from what make-models writes now";
  fs::remove_all(out);
}

}  // namespace
}  // namespace ud
