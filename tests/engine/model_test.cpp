// Tests of the model reader and writer: bad files refused with their reasons, glTF's right-handed
// frame converted, a model round-tripped, models as cached templates, and the validator hook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model.h"
#include "support/program.h"

// Checks decode_model and encode_model on .glb bytes built in memory, then load_model, load_models
// and Engine::instantiate on files in a temporary directory. The refused files come largely from
// base.json and its binary chunk, altered by a JSON patch or by overwriting bytes, and a table
// pairs each with a piece of the error it must give. toy() is the model for the writer: it is
// encoded and read back, spoiled in one way at a time, and saved to disk before each template
// test. The byte offsets used in the table rest on the layout written by base_bin, so the two have
// to change together.
extern char** environ;

namespace ud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Ends in a slash because file names are appended to it directly.
const std::string kFixtures = std::string(UD_SOURCE_DIR) + "/tests/engine/fixtures/models/";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing base.json shows up later, as an exception from json::parse in base_glb.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies the value in the machine's own byte order. The .glb format is little-endian, so the
// result is right on a little-endian host.
void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
template <class T>
void put(std::string& out, std::initializer_list<T> values) {
  // The callers name T themselves: put<float>(b, {0, 1}) writes two floats, where a deduced type
  // would be int and would write the wrong bit patterns.
  for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The binary chunk that base.json describes: a triangle (0,0,0) (1,0,0) (0,1,0), counter-clockwise
// seen from +z; key times 0 and 1; translations (0,0,5) and (0,0,9); indices 0 1 2 (uint16, padded).
std::string base_bin() {
  std::string b;
  // Nine floats at bytes 0 to 35. The offsets here are used by the bad files: byte 0 is the first
  // vertex's x and byte 4 its y.
  put<float>(b, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Bytes 36 to 43, so the second key time stands at byte 40.
  put<float>(b, {0, 1});
  // Bytes 44 to 67; byte 44 is the x of the first key's translation.
  put<float>(b, {0, 0, 5, 0, 0, 9});
  // Bytes 68 to 75, with the third index at byte 72. The fourth value is the padding that brings
  // the chunk to 76 bytes, a multiple of four, which glb relies on since it pads the JSON but not
  // the binary part.
  put<uint16_t>(b, {0, 1, 2, 0});
  return b;
}

// A .glb: header, the JSON chunk (space padded), and the BIN chunk unless `bin` is empty.
std::string glb(const std::string& json_text, const std::string& bin) {
  // A chunk has to end on a four-byte boundary, and spaces after the JSON text do not change its
  // meaning.
  std::string j = json_text;
  while (j.size() % 4) j += ' ';
  std::string out = "glTF";
  put32(out, 2);
  // The total counts the 12-byte header, 8 bytes of length and type for the JSON chunk, the padded
  // text, and the same 8 bytes plus data for the binary chunk if there is one.
  put32(out, static_cast<uint32_t>(12 + 8 + j.size() + (bin.empty() ? 0 : 8 + bin.size())));
  put32(out, static_cast<uint32_t>(j.size()));
  out += "JSON" + j;
  if (!bin.empty()) {
    put32(out, static_cast<uint32_t>(bin.size()));
    // The explicit length of 4 keeps the zero byte that ends the chunk type; built from a plain
    // literal, the string would stop after three characters.
    out += std::string("BIN\0", 4) + bin;
  }
  return out;
}

std::string base_glb(const json& patch = json::array()) {
  // patch works on the parsed document and returns a changed copy, so the fixture on disk stays as
  // it is. The default, an empty array of operations, gives the unaltered model. A "replace" whose
  // path does not exist throws, which is why members that base.json lacks are put in with "add".
  return glb(json::parse(read_file(kFixtures + "base.json")).patch(patch).dump(), base_bin());
}

// ---------------------------------------------------------------------------------------------
// Bad files

struct BadFile {
  // Becomes the end of the test's name, so it must be unique in the table and hold letters, digits
  // or underscores alone.
  std::string name;
  // Called inside the test rather than when the table is built, so a fixture that cannot be read
  // fails the tests that use it and not the registration of the whole suite.
  std::function<std::string()> bytes;
  std::string reason;  // a part of the error's text
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of a
// dump of the struct's bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// One JSON patch operation on base.json.
std::function<std::string()> patched(const std::string& path, json value, const std::string& op = "replace") {
  // Captures by value, since the lambda runs long after the arguments are gone. The outer
  // json::array makes a list of one operation, as a JSON patch must be a list.
  return [=] { return base_glb(json::array({{{"op", op}, {"path", path}, {"value", value}}})); };
}

// base.json with one float of the binary chunk (at byte `at`) replaced.
std::function<std::string()> binary_float(size_t at, float value) {
  return [=] {
    std::string b = base_bin();
    // The position must leave room for four bytes in the chunk's 76, so 72 is the highest allowed.
    // memcpy puts NaN and other bit patterns in unchanged, which JSON could not carry.
    std::memcpy(b.data() + at, &value, 4);
    return glb(read_file(kFixtures + "base.json"), b);
  };
}

// Builds the table on the first call and hands out the same one afterwards. Each entry breaks one
// thing, so that the expected text can come from one check; a new entry should leave the rest of
// the file valid, or an earlier check may answer first.
const std::vector<BadFile>& bad_files() {
  static const std::vector<BadFile> all = {
      {"Empty", [] { return std::string(); }, "Too short data size"},
      {"Truncated", [] { return base_glb().substr(0, 100); }, "truncated: the header says"},
      {"WrongMagic", [] { return "glTf" + base_glb().substr(4); }, "wrong magic"},
      {"NotJson", [] { return glb("{\"asset\": ", base_bin()); }, "parse error"},
      {"BinChunkMissing", [] { return glb(read_file(kFixtures + "base.json"), ""); }, "empty BIN chunk"},
      {"OutsideBuffer", patched("/buffers/0/uri", "street.bin", "add"), "a .glb must carry its own buffers"},
      {"BufferIndex", patched("/bufferViews/0/buffer", 4), "buffer 4 does not exist"},
      {"BufferViewIndex", patched("/accessors/0/bufferView", 7), "bufferView 7 does not exist"},
      {"BufferViewPastBuffer", patched("/bufferViews/2/byteLength", 400), "bufferView 2 runs past the end of buffer 0"},
      {"AccessorPastBufferView", patched("/accessors/0/count", 4), "accessor 0 (4 elements from byte 0) runs past"},
      {"AccessorWithoutDataTooLong",
       [] {
         // With no bufferView there are no stored bytes to measure the count against, so the
         // ordinary check against the end of the view cannot catch this one. The count needs a
         // bound of its own before anything is allocated for it.
         return base_glb(json::array({{{"op", "remove"}, {"path", "/accessors/0/bufferView"}},
                                      {{"op", "replace"}, {"path", "/accessors/0/count"}, {"value", 1000000000000}}}));
       },
       "has no data but claims 1000000000000 elements"},
      {"AccessorIndex", patched("/meshes/0/primitives/0/attributes/POSITION", 9), "accessor 9 does not exist"},
      {"IndicesAccessorIndex", patched("/meshes/0/primitives/0/indices", 9), "accessor out of bounds"},
      {"VertexIndex",
       [] {
         std::string b = base_bin();
         const uint16_t seven = 7;
         // Overwrites the third index, turning 0 1 2 into 0 1 7 where the mesh has 3 vertices. The
         // accessor itself stays within its view, so the fault can be found only by looking at the
         // values.
         std::memcpy(b.data() + 72, &seven, 2);
         return glb(read_file(kFixtures + "base.json"), b);
       },
       "index 7 is out of range (3 vertices)"},
      {"NotTriangles", patched("/meshes/0/primitives/0/mode", 1, "add"), "not a triangle list"},
      {"MeshIndex", patched("/nodes/1/mesh", 3), "node 1: mesh 3 does not exist"},
      {"ChildIndex", patched("/nodes/0/children/0", 5), "node 0: child node 5 does not exist"},
      {"SceneNodeIndex", patched("/scenes/0/nodes/0", 8), "node 8 does not exist"},
      {"HierarchyLoop", patched("/nodes/1/children", json::array({0}), "add"), "has a loop"},
      {"ShortTranslation", patched("/nodes/0/translation", json::array({1, 2})), "translation needs 3 numbers"},
      {"ChannelNodeIndex", patched("/animations/0/channels/0/target/node", 6), "channel 0: node 6 does not exist"},
      {"SamplerIndex", patched("/animations/0/channels/0/sampler", 3), "sampler 3 does not exist"},
      {"CubicSplineWithoutTangents", patched("/animations/0/samplers/0/interpolation", "CUBICSPLINE"),
       "a cubic spline needs 3 values a key (2 for 2 keys)"},
      {"RequiredExtension", patched("/extensionsRequired", json::array({"EXT_meshopt_compression"}), "add"),
       "requires the extension EXT_meshopt_compression"},
      {"AlphaMode",
       [] {
         // The operations run in order: the first makes a list of one material, the second points
         // the primitive at its index 0.
         return base_glb(json::array({{{"op", "add"}, {"path", "/materials"}, {"value", json::array({{{"alphaMode", "DITHER"}}})}},
                                      {{"op", "add"}, {"path", "/meshes/0/primitives/0/material"}, {"value", 0}}}));
       },
       "alphaMode \"DITHER\""},
      {"JointsWithoutWeights", patched("/meshes/0/primitives/0/attributes/JOINTS_0", 0, "add"),
       "JOINTS_0 and WEIGHTS_0 come together"},
      {"KeyCountsDiffer", patched("/accessors/2/count", 1), "1 values for 2 key times"},
      // Values that parse but that no scene can hold.
      {"PositionNotANumber", binary_float(0, std::nanf("")), "mesh 0 \"\" vertex 0: position (nan"},
      {"PositionHuge", binary_float(4, 3e38f), "vertex 0: position (0, 3e+38, -0) lies beyond 10000 units"},
      {"TranslationFar", patched("/nodes/0/translation", json::array({1e30, 0, 0})), "node 0 \"Root\": translation"},
      {"ScaleZero", patched("/nodes/1/scale", json::array({1, 0, 1}), "add"), "node 1 \"Tri\": scale (1, 0, 1) flattens"},
      {"QuaternionZero", patched("/nodes/1/rotation", json::array({0, 0, 0, 0}), "add"), "is not a unit quaternion (length 0)"},
      {"QuaternionLong", patched("/nodes/1/rotation", json::array({0, 0, 0, 2}), "add"), "(length 2)"},
      {"KeyValueNotANumber", binary_float(44, std::nanf("")), "clip \"Slide\" channel 0 (node \"Root\") key 0: translation (nan"},
      {"KeyTimesEqual", binary_float(40, 0), "key 1: key time 0 does not come after 0"},
      {"ClipNamedTwice",
       [] { return base_glb(json::array({{{"op", "copy"}, {"from", "/animations/0"}, {"path", "/animations/1"}}})); },
       "two clips are named \"Slide\""},
      // tinygltf's JSON reader recursed once per level and ran off the stack.
      {"JsonChunkNestedDeep",
       [] {
         json doc = json::parse(read_file(kFixtures + "base.json"));
         std::string text = doc.dump();
         // Removes the closing brace so that one more member can be appended as text; the brace is
         // put back at the end.
         text.pop_back();
         // The brackets balance, so the text is well-formed JSON and depth is its one fault: 60000
         // arrays inside the top object, against a limit of 100 levels.
         return glb(text + ",\"extras\":" + std::string(60000, '[') + std::string(60000, ']') + "}", base_bin());
       },
       "its JSON chunk: JSON nests deeper than 100 levels at line 1"},
  };
  return all;
}

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

// Runs once for each entry of bad_files. It asks for a failed result, for the entry's text
// somewhere in the reason, and for the model's name in front, so that a message in a log tells
// which file it is about.
TEST_P(BadFileTest, IsRefusedWithItsReason) {
  const auto result = decode_model(GetParam().bytes(), "bad");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.reason().find(GetParam().reason), std::string::npos) << result.reason();
  // rfind with position 0 can match at the very start alone, so this tests for a prefix without
  // searching the rest.
  EXPECT_EQ(result.reason().rfind("model \"bad\": ", 0), 0u) << result.reason();
}

INSTANTIATE_TEST_SUITE_P(Models, BadFileTest, ::testing::ValuesIn(bad_files()),
                         [](const auto& info) { return info.param.name; });

TEST(ModelLimits, AModelMayStateATighterBound) {
  // The slide's second key stands at z 9 (mirrored to -9): within the default bound, not within 8.
  EXPECT_TRUE(decode_model(base_glb(), "m").ok());
  const auto tight = decode_model(base_glb(), "m", {.max_coordinate = 8});
  ASSERT_FALSE(tight.ok());
  // The node's own translation and key 0 both stand at z -5 and pass the bound of 8; key 1 at -9
  // is the one that breaks it.
  EXPECT_NE(tight.reason().find("key 1: translation (0, 0, -9) lies beyond 8 units"), std::string::npos) << tight.reason();
}

// ---------------------------------------------------------------------------------------------
// The frame conversion

void expect_near(Vec3 a, Vec3 b) {
  // Compared with a small tolerance because the values pass through square roots and rotation
  // products, which do not give exact decimals.
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(ModelFrame, RightHandedFileIsMirroredInZ) {
  auto m = decode_model(base_glb(), "tri");
  ASSERT_TRUE(m.ok()) << m.reason();
  // An ASSERT, since the lines below index into the nodes and would read out of bounds if the tree
  // were not as expected.
  ASSERT_EQ(m->roots, std::vector<int>{0});
  EXPECT_EQ(m->nodes[0].name, "Root");
  EXPECT_EQ(m->nodes[0].children, std::vector<int>{1});
  EXPECT_EQ(m->nodes[1].parent, 0);
  // Root stands at z 5 in the file; mirroring changes the sign of z and leaves x and y.
  expect_near(m->nodes[0].translation, {0, 0, -5});

  const MeshPart& p = m->meshes.at(0)->parts.at(0);
  // The file has no normals: they are made flat, facing the viewer (+z there, -z here), and the
  // winding is flipped so that the cross-product rule still finds the front.
  ASSERT_EQ(p.indices.size(), 3u);
  // The corners are fetched through the indices, so this sees the winding and not just the order
  // of the stored vertices.
  const Vec3 a = p.positions[p.indices[0]], b = p.positions[p.indices[1]], c = p.positions[p.indices[2]];
  // With the file's order kept, (1,0,0) x (0,1,0) would give (0,0,1). Swapping two corners of the
  // triangle turns that to (0,0,-1), in line with the normals.
  expect_near(Vec3::cross(b - a, c - a).normalized(), {0, 0, -1});
  for (Vec3 n : p.normals) expect_near(n, {0, 0, -1});
  EXPECT_TRUE(p.colors.empty());

  const AnimationChannel& ch = m->clips.at(0).channels.at(0);
  EXPECT_EQ(m->clips[0].name, "Slide");
  EXPECT_EQ(ch.times, (std::vector<float>{0, 1}));
  ASSERT_EQ(ch.vectors.size(), 2u);
  // Key values are mirrored like the node's own placement: 9 becomes -9. If just one of the two
  // were converted, the node would jump as soon as the clip played.
  expect_near(ch.vectors[1], {0, 0, -9});
  EXPECT_FLOAT_EQ(m->clips[0].length(), 1);
}

TEST(ModelFrame, RotationsAndMatricesTurnTheSameWayRound) {
  // glTF: 90 degrees about +y takes +z (toward the viewer) to +x. Mirrored, the engine's -z
  // must go to +x as well, whether the file gives a quaternion or a matrix.
  const float s = std::sqrt(0.5f);
  // glTF lists a matrix column by column. The third column, (2,0,0), is where +z goes, and every
  // axis column has length 2, which is the scale that must come out; the last column is the
  // translation.
  const json matrix = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, 2, 3, 1};  // R_y(90) scaled 2, moved (1,2,3)
  auto m = decode_model(base_glb(json::array({
                            {{"op", "add"}, {"path", "/nodes/0/rotation"}, {"value", {0, s, 0, s}}},
                            {{"op", "add"}, {"path", "/nodes/1/matrix"}, {"value", matrix}},
                        })),
                        "turned");
  ASSERT_TRUE(m.ok()) << m.reason();
  // The quaternion (0, s, 0, s) is 90 degrees about y, as s is both the sine and the cosine of the
  // half angle, 45 degrees.
  expect_near(m->nodes[0].rotation * Vec3{0, 0, -1}, {1, 0, 0});
  const ModelNode& n = m->nodes[1];
  expect_near(n.rotation * Vec3{0, 0, -1}, {1, 0, 0});
  // The mirror must not leak into the scale: a negative factor here would mean the matrix was
  // split up without converting its rotation.
  expect_near(n.scale, {2, 2, 2});
  expect_near(n.translation, {1, 2, -3});
}

// ---------------------------------------------------------------------------------------------
// Writer and reader

Model toy() {
  // A chain of three nodes, Body, Arm and Hand, with a mesh, a tag and a static collider on Arm
  // and a clip of two channels. The values differ from node to node so that a swapped or dropped
  // field shows up. Each call builds a fresh model, so a test may alter its own.
  Model m;
  m.name = "toy";
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Quad";
  MeshPart part;
  part.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  part.normals.assign(4, Vec3{0, 0, -1});
  part.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  // Both triangles give a cross product toward -z, the direction of the normals above. An encoder
  // that did not flip the winding would leave the two at odds in the file.
  part.indices = {0, 1, 2, 0, 2, 3};
  part.material.name = "Lit";
  part.material.base_color = {0.8f, 0.6f, 0.4f, 1};
  part.material.emissive = {1, 0.75f, 0.3f};
  part.material.metallic = 0.25f;
  part.material.roughness = 0.5f;
  mesh->parts.push_back(part);
  m.meshes.push_back(mesh);

  m.nodes.resize(3);
  // A parent of -1 marks a root and a mesh of -1 a node without one. Each link is stated twice, in
  // the child's parent and in the parent's children, and encode_model refuses a model where the
  // two disagree.
  m.nodes[0] = {"Body", -1, {1}, {1, 2, 3}, Quat::euler({0, 30, 0}), {1, 1, 1}, -1, "", false};
  // The scale differs by axis, so the placement test further down can tell whether a parent's
  // scale reaches its child.
  m.nodes[1] = {"Arm", 0, {2}, {0.5f, 0, -0.25f}, Quat::euler({10, 0, 20}), {1, 2, 1}, 0, "Barrel", true};
  m.nodes[2] = {"Hand", 1, {}, {0, -1, 0}, {}, {0.5f, 0.5f, 0.5f}, -1, "", false};
  m.roots = {0};

  AnimationClip wave;
  wave.name = "Wave";
  // A rotation channel leaves the vectors empty and fills the rotations, one for each key time;
  // the translation channel below does the reverse.
  AnimationChannel turn{1, ChannelPath::Rotation, Interpolation::Linear, {0, 0.5f, 1}, {},
                        {Quat{}, Quat::euler({0, 0, 45}), Quat::euler({0, 0, 90})}};
  AnimationChannel hop{2, ChannelPath::Translation, Interpolation::Step, {0, 0.25f}, {{0, -1, 0}, {0, -1, 2}}, {}};
  wave.channels = {turn, hop};
  m.clips.push_back(wave);
  return m;
}

// Compares with exact equality rather than a tolerance. Mirroring changes signs and nothing else,
// so doing it twice gives back the same floats, and the numbers written as JSON must keep enough
// digits for that.
TEST(ModelRoundTrip, NamesHierarchyPlacementsMeshAndClipComeBack) {
  const Model original = toy();
  auto bytes = encode_model(original);
  ASSERT_TRUE(bytes.ok()) << bytes.reason();
  auto back = decode_model(*bytes, "toy");
  ASSERT_TRUE(back.ok()) << back.reason();

  ASSERT_EQ(back->nodes.size(), 3u);
  EXPECT_EQ(back->roots, original.roots);
  for (size_t i = 0; i < 3; ++i) {
    const ModelNode &a = original.nodes[i], &b = back->nodes[i];
    // Adds the node's name to any failure in this turn of the loop, which would otherwise not say
    // which of the three nodes it was.
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.parent, a.parent);
    EXPECT_EQ(b.children, a.children);
    EXPECT_EQ(b.translation, a.translation);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.mesh, a.mesh);
    EXPECT_EQ(b.tag, a.tag);
    EXPECT_EQ(b.static_collider, a.static_collider);
  }
  const MeshPart &a = original.meshes[0]->parts[0], &b = back->meshes.at(0)->parts.at(0);
  EXPECT_EQ(back->meshes[0]->name, "Quad");
  EXPECT_EQ(b.positions, a.positions);
  EXPECT_EQ(b.normals, a.normals);
  EXPECT_EQ(b.colors, a.colors);
  EXPECT_EQ(b.indices, a.indices);
  EXPECT_EQ(b.material, a.material);

  ASSERT_EQ(back->clips.size(), 1u);
  const AnimationClip& clip = back->clips[0];
  EXPECT_EQ(clip.name, "Wave");
  ASSERT_EQ(clip.channels.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const AnimationChannel &x = original.clips[0].channels[i], &y = clip.channels[i];
    EXPECT_EQ(y.node, x.node);
    EXPECT_EQ(y.path, x.path);
    EXPECT_EQ(y.interpolation, x.interpolation);
    EXPECT_EQ(y.times, x.times);
    EXPECT_EQ(y.vectors, x.vectors);
    EXPECT_EQ(y.rotations, x.rotations);
  }
  EXPECT_FLOAT_EQ(clip.length(), 1);
}

TEST(ModelRoundTrip, TheFileItselfIsRightHanded) {
  // A symmetric mistake (no conversion either way) would survive a round trip; the JSON shows it.
  auto bytes = encode_model(toy());
  ASSERT_TRUE(bytes.ok()) << bytes.reason();
  uint32_t json_length;
  // The first 12 bytes are the file header; the JSON chunk's length follows at 12 and its type at
  // 16, so the text begins at byte 20.
  std::memcpy(&json_length, bytes->data() + 12, 4);
  const json doc = json::parse(bytes->substr(20, json_length));
  // The engine's (1, 2, 3) must stand in the file with z negated.
  EXPECT_EQ(doc["nodes"][0]["translation"], json({1, 2, -3}));
  const Quat q = Quat::euler({0, 30, 0});
  const json& r = doc["nodes"][0]["rotation"];
  EXPECT_NEAR(r[0].get<float>(), -q.x, 1e-6f);
  // Mirroring in z negates a quaternion's x and y and keeps z and w. This turn is about y alone,
  // so y, about 0.259 in size, is the part whose sign shows whether the conversion was made.
  EXPECT_NEAR(r[1].get<float>(), -q.y, 1e-6f);
  EXPECT_NEAR(r[3].get<float>(), q.w, 1e-6f);
  EXPECT_EQ(doc["nodes"][1]["extras"], json({{"tag", "Barrel"}, {"collider", "static"}}));
  EXPECT_EQ(doc["animations"][0]["samplers"][1]["interpolation"], "STEP");
}

TEST(ModelRoundTrip, InconsistentModelsAreNotWritten) {
  // Each entry pairs a change that makes toy() contradict itself with a piece of the reason
  // expected from encode_model.
  const std::vector<std::pair<std::function<void(Model&)>, std::string>> cases = {
      {[](Model& m) { m.nodes[0].mesh = 4; }, "mesh 4 does not exist"},
      {[](Model& m) { m.nodes[1].children = {7}; }, "child node 7 does not exist"},
      {[](Model& m) { m.nodes[2].parent = 0; }, "names another parent"},
      {[](Model& m) {
         auto mesh = std::make_shared<Mesh>(*m.meshes[0]);
         // A seventh index cannot form whole triangles. The value 9 is also beyond the 4 vertices,
         // but the expected reason is the one about the count.
         mesh->parts[0].indices.push_back(9);
         m.meshes[0] = mesh;
       },
       "not whole triangles"},
      {[](Model& m) { m.clips[0].channels[1].times.pop_back(); }, "differ in count"},
  };
  for (const auto& [spoil, reason] : cases) {
    // A fresh model for each case, so that one case's damage does not carry over and hide the
    // next.
    Model m = toy();
    spoil(m);
    auto bytes = encode_model(m);
    ASSERT_FALSE(bytes.ok()) << reason;
    EXPECT_NE(bytes.reason().find(reason), std::string::npos) << bytes.reason();
  }
}

// ---------------------------------------------------------------------------------------------
// Models as templates

class ModelTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Within one process the tests
    // use the same path one after another, so a model kept from an earlier test must not be given
    // out once the file's bytes differ.
    dir = fs::temp_directory_path() / ("ud_models_" + std::to_string(getpid()));
    fs::create_directories(dir / "models");
    ASSERT_TRUE(write_model(toy(), (dir / "models" / "toy.glb").string()).ok());
  }
  void TearDown() override { fs::remove_all(dir); }
  // Makes the temporary directory the assets directory, so that "models/toy" stands for
  // models/toy.glb inside it.
  EngineConfig config() const {
    EngineConfig c;
    c.assets_dir = dir.string();
    return c;
  }
  fs::path dir;
};

TEST_F(ModelTemplateTest, LoadsOnceAndInstantiatesByItsPath) {
  Engine engine(config());
  auto first = load_model(engine, "models/toy");
  ASSERT_TRUE(first.ok()) << first.reason();
  auto again = load_model(engine, "models/toy.glb");
  ASSERT_TRUE(again.ok());
  // The same pointer, not merely an equal model: the path with and without .glb has to lead to one
  // cached entry.
  EXPECT_EQ(first->get(), again->get());

  // Instantiating finds the template by the path that load_model was given. The object returned is
  // a parent put above the model's roots, which is why the search below starts with "Body".
  SceneObject* top = engine.instantiate("models/toy");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->name(), "toy");
  SceneObject* arm = top->find_child("Body/Arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->tag(), "Barrel");
  ASSERT_NE(arm->get<MeshRenderer>(), nullptr);
  // The renderer refers to the model's own mesh instead of a copy, so many instances share one set
  // of vertices.
  EXPECT_EQ(arm->get<MeshRenderer>()->mesh, (*first)->meshes[0]);
  EXPECT_TRUE(arm->get<MeshRenderer>()->static_collider);
  SceneObject* hand = arm->find_child("Hand");
  ASSERT_NE(hand, nullptr);
  // Hand has mesh -1 and so gets no renderer.
  EXPECT_EQ(hand->get<MeshRenderer>(), nullptr);
  // World placement through the hierarchy: Body at (1,2,3) turned 30 degrees, Arm and Hand below.
  const Vec3 expected = Vec3{1, 2, 3} + Quat::euler({0, 30, 0}) * (Vec3{0.5f, 0, -0.25f} +
                                                                    Quat::euler({10, 0, 20}) * Vec3{0, -2, 0});
  // Arm's scale of (1, 2, 1) stretches Hand's offset (0, -1, 0) to (0, -2, 0) before Arm's
  // rotation, then Arm's offset and Body's rotation and position apply. Hand's own scale plays no
  // part in where it stands.
  expect_near(hand->position(), expected);

  SceneObject* second = engine.instantiate("models/toy");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, top);
}

TEST_F(ModelTemplateTest, EachEngineGetsItsOwnTemplate) {
  // Keeps the model alive after the first engine is gone, so the second one meets a model that is
  // already loaded.
  std::shared_ptr<const Model> kept;
  {
    Engine a(config());
    auto m = load_model(a, "models/toy");
    ASSERT_TRUE(m.ok()) << m.reason();
    kept = *m;
  }
  Engine b(config());  // may well sit where the first one was
  auto m = load_model(b, "models/toy");
  ASSERT_TRUE(m.ok()) << m.reason();
  // Finding the shared model is not enough: load_model must also register the template with this
  // engine, or there would be nothing to instantiate.
  EXPECT_NE(b.instantiate("models/toy"), nullptr);
}

// Engines one after another share a file's model while its bytes stay the same; a file that
// changed is read anew.
TEST_F(ModelTemplateTest, AFileIsParsedOncePerProcessUntilItChanges) {
  // Held to the end of the test so that its address cannot be reused; comparing pointers then
  // truly tells whether two loads gave the same object.
  std::shared_ptr<const Model> first;
  {
    Engine a(config());
    auto m = load_model(a, "models/toy");
    ASSERT_TRUE(m.ok()) << m.reason();
    first = *m;
  }
  {
    Engine b(config());
    auto m = load_model(b, "models/toy");
    ASSERT_TRUE(m.ok()) << m.reason();
    EXPECT_EQ(m->get(), first.get());
    EXPECT_NE(b.instantiate("models/toy"), nullptr);
  }
  Model changed = toy();
  changed.nodes[0].name = "Trunk";
  ASSERT_TRUE(write_model(changed, (dir / "models" / "toy.glb").string()).ok());
  Engine c(config());
  auto m = load_model(c, "models/toy");
  ASSERT_TRUE(m.ok()) << m.reason();
  // The path is the same as before, so a cache that looked at the path alone would return the old
  // model here.
  EXPECT_NE(m->get(), first.get());
  EXPECT_NE((*m)->find_node("Trunk"), nullptr);
  EXPECT_EQ((*m)->find_node("Body"), nullptr);
}

// Several at once: one result per path in order, each as load_model alone would give it.
TEST_F(ModelTemplateTest, SeveralAtOnceComeBackInOrderEachAsAloneWouldGiveIt) {
  Model other = toy();
  other.nodes[0].name = "Other_Body";
  ASSERT_TRUE(write_model(other, (dir / "models" / "other.glb").string()).ok());
  Engine engine(config());
  // Covers a good path, a missing one, another model, and the first again under its other
  // spelling. The failure in the second place must neither shift nor spoil the results after it.
  auto loaded = load_models(engine, {"models/toy", "models/nowhere", "models/other.glb", "models/toy.glb"});
  ASSERT_EQ(loaded.size(), 4u);
  ASSERT_TRUE(loaded[0].ok()) << loaded[0].reason();
  EXPECT_EQ((*loaded[0])->name, "toy");
  ASSERT_FALSE(loaded[1].ok());
  EXPECT_NE(loaded[1].reason().find("models/nowhere.glb"), std::string::npos) << loaded[1].reason();
  ASSERT_TRUE(loaded[2].ok()) << loaded[2].reason();
  // toy() calls itself "toy" and only the file was named differently, so the loaded model's name
  // has to come from the path.
  EXPECT_EQ((*loaded[2])->name, "other");
  EXPECT_NE((*loaded[2])->find_node("Other_Body"), nullptr);
  ASSERT_TRUE(loaded[3].ok());
  EXPECT_EQ(loaded[3]->get(), loaded[0]->get());
  auto alone = load_model(engine, "models/other");
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(alone->get(), loaded[2]->get());
  EXPECT_NE(engine.instantiate("models/other"), nullptr);
  // A failed load leaves no template behind under its path.
  EXPECT_FALSE(engine.has_template("models/nowhere"));
}

TEST_F(ModelTemplateTest, AMissingOrBadResourceSaysWhich) {
  Engine engine(config());
  auto missing = load_model(engine, "models/nowhere");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.reason().find("models/nowhere.glb"), std::string::npos) << missing.reason();

  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before load_model reads them. Sixty bytes hold the header and a part of the JSON, less than
  // the length the header states.
  std::ofstream(dir / "models" / "broken.glb", std::ios::binary) << base_glb().substr(0, 60);
  auto broken = load_model(engine, "models/broken");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.reason().find("model \"broken\": truncated"), std::string::npos) << broken.reason();
  EXPECT_FALSE(engine.has_template("models/broken"));
}

// ---------------------------------------------------------------------------------------------
// The validator hook that ./test runs over the shipped files


TEST_F(ModelTemplateTest, ValidatorPassesTheWritersFilesAndFailsABrokenOne) {
  const std::string script = std::string(UD_SOURCE_DIR) + "/tools/gltf-validator/validate.js";
  // The primitive points at accessor 9, which does not exist, while the container around it is
  // still well formed. The validator therefore has to look into the content to reject it.
  std::ofstream(dir / "broken.glb", std::ios::binary) << base_glb(json::array(
      {{{"op", "replace"}, {"path", "/meshes/0/primitives/0/attributes/POSITION"}, {"value", 9}}}));
  std::string out;
  // toy.glb was written by write_model in SetUp, so this holds the writer to an outside reading of
  // the format and not just to this engine's own reader. Even a warning fails it.
  ASSERT_EQ(test::run_command({"node", script, (dir / "models" / "toy.glb").string()}, out), 0) << out;
  EXPECT_NE(out.find("0 errors, 0 warnings"), std::string::npos) << out;
  ASSERT_EQ(test::run_command({"node", script, (dir / "broken.glb").string()}, out), 1) << out;
  EXPECT_NE(out.find("error"), std::string::npos) << out;
}

}  // namespace
}  // namespace ud
