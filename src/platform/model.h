// Models: meshes, node hierarchies, materials and animation clips from glTF 2.0 binary files
// (.glb), instantiated as object templates, and the mesh renderer component they give objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <array>

#include "platform/engine.h"
#include "platform/matrix.h"

namespace ud {

// Coordinates. glTF is right-handed (y up, +z toward the viewer); the engine is y up, z forward,
// left-handed. The reader mirrors z and the writer mirrors it back, so a model exported from a 3D
// editor looks the same way round here:
//   position and normal (x, y, z)  ->  (x, y, -z)
//   rotation (x, y, z, w)          ->  (-x, -y, z, w)
//   scale                          unchanged
//   triangle (a, b, c)             ->  (a, c, b)
// After the conversion (v1 - v0) x (v2 - v0) points out of a triangle's front face, as the
// navigation mesh and the colliders expect; seen on screen, front faces wind clockwise.
//
// Node extras (custom properties in a 3D editor) that the reader understands:
//   "tag": "Barrel"        the scene object's tag
//   "collider": "static"   the node's mesh is static collision geometry: the physics' static
//                          triangle-mesh colliders and the navigation mesh are built from it
// Other extras are ignored.

/// How a texture is read between and beyond its texels.
struct TextureSampler {
  enum class Wrap { Repeat, ClampToEdge, MirroredRepeat };
  enum class Filter { Nearest, Linear };
  Wrap wrap_s = Wrap::Repeat;
  Wrap wrap_t = Wrap::Repeat;
  /// Enlarged texels.
  Filter mag_filter = Filter::Linear;
  /// Shrunk texels; with mipmaps, also between the mip levels (trilinear when Linear).
  Filter min_filter = Filter::Linear;
  /// A chain of halved copies is made on the GPU and read from when the texture is shrunk.
  bool mipmaps = true;
  bool operator==(const TextureSampler&) const = default;
};

/// A decoded picture: 8-bit RGBA, rows from the top (where glTF's v = 0 is).
struct TextureImage {
  std::string name;
  int width = 0;
  int height = 0;
  /// width * height * 4 bytes; colour channels in sRGB, as the file has them.
  std::vector<uint8_t> rgba;
  /// The texel at column x (0..width-1), row y from the top; (0, 0, 0, 0) outside.
  std::array<uint8_t, 4> texel(int x, int y) const;
};

/// A picture and how it is sampled.
struct Texture {
  std::shared_ptr<const TextureImage> image;
  TextureSampler sampler;
};

/// How a surface's alpha is used.
enum class AlphaMode {
  Opaque,  ///< alpha ignored
  Mask,    ///< drawn where alpha >= alpha_cutoff, left out elsewhere
  Blend,   ///< blended over what lies behind
};

/// How a surface is shaded (glTF's metallic-roughness material).
struct Material {
  std::string name;
  /// Linear colour, 0..1 per channel; alpha below 1 is see-through.
  Color base_color;
  /// Light the surface gives off by itself, linear, 0..1 per channel (lit windows, lamps).
  Vec3 emissive;
  /// 0 (dielectric) .. 1 (metal).
  float metallic = 0;
  /// 0 (mirror) .. 1 (matte).
  float roughness = 1;
  /// Both sides drawn (no back-face culling).
  bool double_sided = false;
  AlphaMode alpha_mode = AlphaMode::Opaque;
  /// With AlphaMode::Mask: the least alpha that is drawn.
  float alpha_cutoff = 0.5f;
  /// Multiplied with base_color, read at the part's uvs; nullptr for none.
  std::shared_ptr<const Texture> base_color_texture;
  /// True when the surface is blended: AlphaMode::Blend, or a base alpha below 1 on a material
  /// made in code (Opaque with alpha < 1, which the model writer saves as BLEND).
  bool see_through() const { return alpha_mode == AlphaMode::Blend || (alpha_mode == AlphaMode::Opaque && base_color.a < 1); }
  bool operator==(const Material&) const = default;
};

/// One piece of a mesh drawn with one material: an indexed triangle list. The arrays are
/// tightly packed floats (Vec3 is 3 floats, Color 4), ready for a vertex buffer.
struct MeshPart {
  /// Vertex positions in the mesh's own space, in world units.
  std::vector<Vec3> positions;
  /// Unit normals, one per position (computed flat when the file has none).
  std::vector<Vec3> normals;
  /// Vertex colours (linear, 0..1), one per position, multiplied with the base colour; empty
  /// when the part is the material's colour alone.
  std::vector<Color> colors;
  /// Texture coordinates (TEXCOORD_0), one per position, (0, 0) the image's top left; empty
  /// without them.
  std::vector<Vec2> uvs = {};
  /// For a skinned mesh: up to four joints per position (indices into its skin's joints) and
  /// their weights, which sum to 1; both empty for a rigid mesh.
  std::vector<std::array<uint16_t, 4>> joints = {};
  std::vector<std::array<float, 4>> weights = {};
  /// Three per triangle, each below positions.size().
  std::vector<uint32_t> indices;
  /// A coarser level of detail over the same vertices (three per triangle, each below
  /// positions.size()), drawn when the part is small on the screen; empty when it has none.
  std::vector<uint32_t> reduced_indices = {};
  Material material;
};

/// A mesh: the parts one renderer draws.
struct Mesh {
  std::string name;
  std::vector<MeshPart> parts;
  /// Number of triangles over all parts.
  size_t triangle_count() const;
};

/// A node of a model; it becomes one scene object when the model is instantiated.
struct ModelNode {
  std::string name;
  /// Index of the parent in Model::nodes, -1 for a root of the model.
  int parent = -1;
  /// Indices of the children in Model::nodes, in file order.
  std::vector<int> children;
  /// Local placement relative to the parent (a node matrix is decomposed into these).
  Vec3 translation;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  /// Index in Model::meshes, -1 for none.
  int mesh = -1;
  /// From the extras "tag"; empty leaves the object untagged.
  std::string tag;
  /// From the extras "collider": "static".
  bool static_collider = false;
  /// Index in Model::skins when the mesh is skinned, -1 for none. A skinned mesh is placed by
  /// its joints alone: this node's own placement does not move it.
  int skin = -1;
};

/// What one animation channel moves.
enum class ChannelPath { Translation, Rotation, Scale };
/// How values between two keys are found: straight lines (rotations: spherical), held, or a
/// cubic Hermite spline through the keys with their in and out tangents.
enum class Interpolation { Linear, Step, CubicSpline };

/// The keys of one node property over time.
struct AnimationChannel {
  /// Index in Model::nodes.
  int node = 0;
  ChannelPath path = ChannelPath::Translation;
  Interpolation interpolation = Interpolation::Linear;
  /// Key times in seconds, >= 0 and non-decreasing.
  std::vector<float> times;
  /// One value per key for Translation (engine coordinates) and Scale; empty for Rotation.
  std::vector<Vec3> vectors;
  /// One unit quaternion per key for Rotation (engine coordinates); empty otherwise.
  std::vector<Quat> rotations;
  /// With CubicSpline: two tangents per key, in then out (per second, in the values' units),
  /// in vector_tangents for Translation and Scale or rotation_tangents for Rotation.
  std::vector<Vec3> vector_tangents = {};
  std::vector<Quat> rotation_tangents = {};
};

/// The joints that deform a skinned mesh and the matrices that take the mesh from its bind pose
/// into each joint's space.
struct Skin {
  std::string name;
  /// Indices in Model::nodes, at most kMaxJoints.
  std::vector<int> joints;
  /// One per joint (engine coordinates); identity when the file gives none.
  std::vector<Mat4> inverse_bind;
  /// The skeleton's root node in Model::nodes, -1 when the file does not say.
  int skeleton = -1;
  /// The most joints a skin may have: the vertex shader's joint palette holds this many.
  static constexpr size_t kMaxJoints = 64;
};

/// Where vertex `v` of a skinned part stands when the skin's joints stand at `node_world` (world
/// placements indexed as Model::nodes): the blend of its joints' placements of it by their
/// weights. Weights that do not sum to 1 are scaled to; joints out of range are left out; a vertex
/// with no usable joint stays at its own position.
Vec3 skinned_position(const Skin& skin, const std::vector<Mat4>& node_world, const MeshPart& part, size_t v);

/// A named node animation ("Idle", "Fire"...), kept with its model for the animators.
struct AnimationClip {
  std::string name;
  std::vector<AnimationChannel> channels;
  /// The last key time over all channels, in seconds; 0 for a clip without keys.
  float length() const;
};

/// A whole model file: nodes (a forest, roots in order), meshes, clips. Immutable once loaded and
/// shared by every instance.
struct Model {
  /// The file name without folder and extension, e.g. "level".
  std::string name;
  std::vector<ModelNode> nodes;
  /// The nodes of the file's scene that have no parent, in order.
  std::vector<int> roots;
  std::vector<std::shared_ptr<const Mesh>> meshes;
  std::vector<Skin> skins;
  std::vector<AnimationClip> clips;
  /// What the file has that the reader left aside (an extension it uses, an attribute, a
  /// feature), one line each, said once when the file is loaded.
  std::vector<std::string> warnings;

  /// The first node with this name, or nullptr.
  const ModelNode* find_node(std::string_view name) const;
  /// The clip with this name, or nullptr.
  const AnimationClip* find_clip(std::string_view name) const;
};

/// Draws a mesh at its object's world placement (the world pass). Physics and navigation read
/// the same triangles when static_collider is on.
class MeshRenderer : public Component {
 public:
  /// The triangles to draw; nullptr draws nothing.
  std::shared_ptr<const Mesh> mesh;
  /// The mesh is static collision geometry (node extras "collider": "static").
  bool static_collider = false;
  /// For a skinned mesh: the joints' objects in the skin's order, with their inverse bind
  /// matrices (as many); both empty for a rigid mesh.
  std::vector<Ref<SceneObject>> joints;
  std::vector<Mat4> inverse_bind;
  /// True when the mesh is deformed by joints.
  bool skinned() const { return !joints.empty(); }
  /// The joint palette as the joints stand now: per joint, its world placement times its
  /// inverse bind matrix, which takes a vertex of the mesh to the world. A joint that is gone
  /// keeps the bind pose (identity). Empty for a rigid mesh.
  const std::vector<Mat4>& joint_palette() const;

 private:
  mutable std::vector<Mat4> palette_;
};

/// On the top object of a model instantiated from a shared model: that model, so that the
/// animators find its clips and nodes.
class ModelInstance : public Component {
 public:
  std::shared_ptr<const Model> model;
};

/// What a model may hold beyond what every model must (finite values, unit rotations, increasing
/// key times...).
struct ModelLimits {
  /// Largest coordinate, by magnitude, of a vertex, a node's translation or a translation key,
  /// in the model's own units; 0 takes the engine's bound for any model (10,000).
  float max_coordinate = 0;
  bool operator==(const ModelLimits&) const = default;
};

/// Fewest triangles a skinned part needs for a reduced level of detail to be made of it.
constexpr size_t kReducedMinTriangles = 256;
/// The reduced level's indices for a part: about a third of its triangles, its shape kept to
/// within about 1 % of its size, vertices shared with the full level (so joints, weights,
/// normals and texture coordinates are the full level's); empty when the part is too small or
/// would not lose at least a quarter of its triangles.
std::vector<uint32_t> reduce_part(const MeshPart& part);

/// Decodes a .glb file's bytes into a model called `name`, converting to engine coordinates.
/// Every index and byte range is checked, and every value against `limits`: a bad file is an
/// error saying what is wrong (the node, mesh or clip, and why), never a crash. Triangle lists
/// only; skins, base-colour textures (PNG, JPEG), vertex colours, alpha modes and LINEAR, STEP
/// and CUBICSPLINE clips are read; skinned parts get a reduced level (reduce_part). A file that requires an extension the reader lacks is refused
/// with its name; anything else left aside is a line of Model::warnings.
Result<Model> decode_model(const std::string& bytes, std::string name, const ModelLimits& limits = {});
/// Encodes a model as .glb bytes (converting back to glTF coordinates); an error when the model
/// is inconsistent (an index out of range, array sizes that disagree) or has what the writer
/// does not write (skins, textures, texture coordinates), rather than leave it out unsaid.
Result<std::string> encode_model(const Model& model);
/// Writes a model to a .glb file at a file-system path (for tools; the game only reads).
Status write_model(const Model& model, const std::string& file_path);

/// Reads the model resource at `path` (e.g. "models/level"; ".glb" added when there is no
/// extension) through the engine's resource reader and registers it as the object template
/// `path` without the extension, so engine.instantiate("models/level") builds it. Loaded once per
/// engine: later calls give the same model. A file is parsed once per process: another engine
/// reading the same bytes from the same place shares the model.
/// A refusal names the file ("models/level.glb: ...").
Result<std::shared_ptr<const Model>> load_model(Engine& engine, std::string_view path, const ModelLimits& limits = {});
/// load_model for each of `paths`, the files not yet loaded decoded side by side on up to 8
/// threads; one result per path, in the same order, each as load_model would give it.
std::vector<Result<std::shared_ptr<const Model>>> load_models(Engine& engine, const std::vector<std::string>& paths,
                                                              const ModelLimits& limits = {});
/// Builds the model's objects: a top object named after the model (under `parent` if given) with
/// the root nodes below it, each node an object with its name, placement and tag, a MeshRenderer
/// on each node with a mesh, and a MeshCollider of the same triangles on each static-collider node. Returns the top object. The model must be consistent, as
/// decode_model gives it (encode_model checks a model made in code).
SceneObject& instantiate_model(Engine& engine, const Model& model, SceneObject* parent = nullptr);
/// As above, and puts a ModelInstance holding `model` (not nullptr) on the top object; model
/// templates from load_model are built this way.
SceneObject& instantiate_model(Engine& engine, std::shared_ptr<const Model> model, SceneObject* parent = nullptr);

}  // namespace ud
