// A skinned, textured character as Blender exports it (tests/engine/fixtures/models/character.glb,
// made by tools/blender/make_fixture_character.py): read, posed by its clips, its joint palette
// and its hit boxes following the joints; what the reader refuses or only warns about; and
// cubic-spline keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/model.h"
#include "platform/physics.h"

namespace ud {
namespace {

namespace fs = std::filesystem;
const std::string kFixtures = std::string(UD_SOURCE_DIR) + "/tests/engine/fixtures/models/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Model character() {
  auto m = decode_model(read_file(kFixtures + "character.glb"), "character");
  EXPECT_TRUE(m.ok()) << m.reason();
  return m.ok() ? std::move(*m) : Model{};
}

bool near(const Mat4& a, const Mat4& b, float tolerance = 1e-4f) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.m[i] - b.m[i]) > tolerance) return false;
  return true;
}

TEST(SkinnedModel, BlenderExportIsReadWithItsSkinUvsAndTexture) {
  const Model m = character();
  ASSERT_EQ(m.skins.size(), 1u);
  const Skin& skin = m.skins[0];
  ASSERT_EQ(skin.joints.size(), 3u);
  EXPECT_EQ(m.nodes[static_cast<size_t>(skin.joints[0])].name, "Hips");
  EXPECT_EQ(skin.inverse_bind.size(), 3u);
  const ModelNode* body = m.find_node("Body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->skin, 0);
  const MeshPart& part = m.meshes[static_cast<size_t>(body->mesh)]->parts.at(0);
  EXPECT_EQ(part.uvs.size(), part.positions.size());
  EXPECT_EQ(part.joints.size(), part.positions.size());
  ASSERT_EQ(part.weights.size(), part.positions.size());
  for (size_t i = 0; i < part.weights.size(); ++i)
    EXPECT_NEAR(part.weights[i][0] + part.weights[i][1] + part.weights[i][2] + part.weights[i][3], 1, 1e-5f);
  // The top of the head moves with the Head joint alone.
  size_t top = 0;
  for (size_t i = 0; i < part.positions.size(); ++i)
    if (part.positions[i].y > part.positions[top].y) top = i;
  EXPECT_NEAR(part.positions[top].y, 1.7f, 1e-4f);
  EXPECT_EQ(m.nodes[static_cast<size_t>(skin.joints[part.joints[top][0]])].name, "Head");

  const auto& texture = part.material.base_color_texture;
  ASSERT_TRUE(texture && texture->image);
  const TextureImage& image = *texture->image;
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 32);
  // Rows from the top: the head's pale band, a light stripe every 8 columns; the legs' dark red
  // at the bottom.
  auto expect_texel = [&](int x, int y, std::array<int, 4> want) {
    const auto t = image.texel(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(t[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 2) << x << "," << y;
  };
  expect_texel(1, 0, {204, 191, 153, 255});
  expect_texel(0, 0, {242, 242, 230, 255});
  expect_texel(1, 31, {115, 20, 15, 255});
  // Blender's "Closest" interpolation.
  EXPECT_EQ(texture->sampler.mag_filter, TextureSampler::Filter::Nearest);
  EXPECT_EQ(texture->sampler.min_filter, TextureSampler::Filter::Nearest);
  EXPECT_EQ(texture->sampler.wrap_s, TextureSampler::Wrap::Repeat);

  for (const char* clip : {"Idle", "Lean", "Nod"}) EXPECT_TRUE(m.find_clip(clip)) << clip;
}

class SkinnedInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ud_skinned_" + std::to_string(getpid()));
    fs::create_directories(dir / "models");
    fs::copy_file(kFixtures + "character.glb", dir / "models" / "character.glb", fs::copy_options::overwrite_existing);
  }
  void TearDown() override { fs::remove_all(dir); }
  EngineConfig config() const {
    EngineConfig c;
    c.assets_dir = dir.string();
    return c;
  }
  fs::path dir;
};

TEST_F(SkinnedInstance, ClipsPoseTheJointsAndThePaletteAndHitBoxesFollow) {
  Engine engine(config());
  auto model = load_model(engine, "models/character");
  ASSERT_TRUE(model.ok()) << model.reason();
  SceneObject* made = engine.instantiate("models/character");
  ASSERT_TRUE(made);
  SceneObject& top = *made;
  SceneObject* body = top.find_descendant("Body");
  SceneObject* head = top.find_descendant("Head");
  ASSERT_TRUE(body && head);
  auto* renderer = body->get<MeshRenderer>();
  ASSERT_TRUE(renderer && renderer->skinned());
  ASSERT_EQ(renderer->joints.size(), 3u);
  EXPECT_EQ(renderer->joints[2].get(), head);

  // In the bind pose every joint stands where its inverse bind matrix undoes: the palette is
  // the identity, and the mesh is drawn as the file has it.
  for (const Mat4& j : renderer->joint_palette()) EXPECT_TRUE(near(j, Mat4::identity()));

  // A hit box on the head, as content puts one under a joint.
  SceneObject& hit = engine.create("Head_Hit", head);
  hit.set_local_position({0, 0.25f, 0});
  hit.add<BoxCollider>(Vec3{0.4f, 0.5f, 0.4f});

  ClipPose nod;
  EXPECT_EQ(nod.bind(*(*model)->find_clip("Nod"), find_model_nodes(**model, top)), 0);
  nod.apply(0);
  const Mat4 still = renderer->joint_palette()[2];
  nod.apply(10.0f / 30);  // the nod's deepest, 0.6 radians about x
  const Mat4 nodded = renderer->joint_palette()[2];
  EXPECT_FALSE(near(still, nodded, 1e-2f));
  // The palette takes a bind-pose vertex to where the joint now carries it.
  const Vec3 crown{0, 1.7f, 0};
  const Vec3 by_palette = nodded.transform_point(crown);
  const Vec3 by_joint = head->transform_point({0, 0.5f, 0});
  EXPECT_NEAR((by_palette - by_joint).length(), 0, 1e-3f);
  EXPECT_GT((by_palette - crown).length(), 0.2f);

  // The hit box went with the head: a ray at where the box now is hits it; one at where it
  // stood in the bind pose, beside it, does not.
  const Vec3 box_now = hit.position();
  auto hit_now = engine.physics().ray_cast(box_now + Vec3{-3, 0, 0}, {1, 0, 0}, 10);
  ASSERT_TRUE(hit_now);
  EXPECT_EQ(&hit_now->collider->object(), &hit);
  const Vec3 box_bind{0, 1.45f, 0};
  EXPECT_GT((box_now - box_bind).length(), 0.1f);
  auto hit_bind = engine.physics().ray_cast(Vec3{-3, box_bind.y + 0.2f, box_bind.z + 0.25f}, {1, 0, 0}, 10);
  EXPECT_FALSE(hit_bind && &hit_bind->collider->object() == &hit);
}

TEST(SkinnedModel, RequiredExtensionRefusesTheFileWithItsName) {
  // character.glb with "KHR_draco_mesh_compression" added to extensionsUsed and
  // extensionsRequired by hand.
  auto m = decode_model(read_file(kFixtures + "character_draco_required.glb"), "draco");
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.reason().find("KHR_draco_mesh_compression"), std::string::npos) << m.reason();
}

TEST(SkinnedModel, WhatIsLeftAsideIsOneWarningLineEach) {
  std::string bytes = read_file(kFixtures + "character.glb");
  // An extension only used, not required.
  const std::string used = "\"extensionsUsed\":[\"KHR_materials_sheen\"],";
  const size_t at = bytes.find("\"asset\"");
  ASSERT_NE(at, std::string::npos);
  const size_t json_end = 20 + (static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8);
  // The JSON chunk made again with the line in, the binary chunk after it as it was.
  std::string json = bytes.substr(20, json_end - 20);
  json.insert(json.find("\"asset\""), used);
  while (json.size() % 4) json += ' ';
  std::string out = bytes.substr(0, 12);
  auto put32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put32(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json + bytes.substr(json_end);
  const uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(8 + i)] = static_cast<char>((total >> (8 * i)) & 0xff);
  auto m = decode_model(out, "sheen");
  ASSERT_TRUE(m.ok()) << m.reason();
  EXPECT_EQ(std::count(m->warnings.begin(), m->warnings.end(), "uses the extension KHR_materials_sheen, which is ignored"), 1)
      << ::testing::PrintToString(m->warnings);
  // The plain export leaves nothing aside.
  EXPECT_TRUE(character().warnings.empty()) << ::testing::PrintToString(character().warnings);
}

// Keys at 0 and 1 s from 0 to 1 (x): the tangents decide the curve between them.
struct Cubic {
  const char* name;
  float out_tangent, in_tangent;  // of the first key, of the second
  float at_quarter;
};
void PrintTo(const Cubic& c, std::ostream* os) { *os << c.name; }

class CubicSpline : public ::testing::TestWithParam<Cubic> {};

TEST_P(CubicSpline, FollowsTheHermiteCurveAndSurvivesTheFile) {
  AnimationChannel ch;
  ch.path = ChannelPath::Translation;
  ch.interpolation = Interpolation::CubicSpline;
  ch.times = {0, 1};
  ch.vectors = {{0, 0, 0}, {1, 0, 0}};
  ch.vector_tangents = {{9, 0, 0}, {GetParam().out_tangent, 0, 0}, {GetParam().in_tangent, 0, 0}, {9, 0, 0}};
  EXPECT_NEAR(sample_vector(ch, 0.25f).x, GetParam().at_quarter, 1e-5f);
  EXPECT_NEAR(sample_vector(ch, 1).x, 1, 1e-6f);

  Model m;
  m.name = "cubic";
  m.nodes.push_back({});
  m.nodes[0].name = "Root";
  m.roots = {0};
  m.clips.push_back({"Slide", {ch}});
  auto bytes = encode_model(m);
  ASSERT_TRUE(bytes.ok()) << bytes.reason();
  auto back = decode_model(*bytes, "cubic");
  ASSERT_TRUE(back.ok()) << back.reason();
  const AnimationChannel& read = back->clips.at(0).channels.at(0);
  EXPECT_EQ(read.interpolation, Interpolation::CubicSpline);
  EXPECT_NEAR(sample_vector(read, 0.25f).x, GetParam().at_quarter, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Models, CubicSpline,
                         ::testing::Values(Cubic{"FlatTangentsEaseInAndOut", 0, 0, 0.15625f},
                                           Cubic{"UnitTangentsGiveALine", 1, 1, 0.25f},
                                           Cubic{"SteepStartOvershootsTheLine", 3, 0, 0.578125f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ud
