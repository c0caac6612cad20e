// Models: their own small queries, and models as object templates (reading and writing .glb files
// are in model_read.cpp and model_write.cpp).
#include "platform/model.h"
#include "platform/physics.h"

#include "engine/core/worker_pool.h"
#include "platform/log.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace ud {

size_t Mesh::triangle_count() const {
  size_t n = 0;
  for (const MeshPart& p : parts) n += p.indices.size() / 3;
  return n;
}

Vec3 skinned_position(const Skin& skin, const std::vector<Mat4>& node_world, const MeshPart& part, size_t v) {
  if (v >= part.positions.size()) return {};
  if (v >= part.joints.size() || v >= part.weights.size()) return part.positions[v];
  Vec3 out;
  float total = 0;
  for (size_t k = 0; k < 4; ++k) {
    const float w = part.weights[v][k];
    const size_t j = part.joints[v][k];
    if (!(w > 0) || j >= skin.joints.size() || j >= skin.inverse_bind.size()) continue;
    const auto node = static_cast<size_t>(skin.joints[j]);
    if (skin.joints[j] < 0 || node >= node_world.size()) continue;
    out += (node_world[node] * skin.inverse_bind[j]).transform_point(part.positions[v]) * w;
    total += w;
  }
  return total > 0 ? out * (1 / total) : part.positions[v];
}

std::array<uint8_t, 4> TextureImage::texel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  if (at + 4 > rgba.size()) return {0, 0, 0, 0};
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

float AnimationClip::length() const {
  float end = 0;
  for (const AnimationChannel& c : channels)
    if (!c.times.empty()) end = std::max(end, c.times.back());
  return end;
}

const ModelNode* Model::find_node(std::string_view name) const {
  for (const ModelNode& n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

const AnimationClip* Model::find_clip(std::string_view name) const {
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {

// The models one engine has made templates of, by resource path; kept by that engine.
struct ModelCache {
  std::map<std::string, std::weak_ptr<const Model>, std::less<>> models;
};

// Every file decoded in this process, by its full path, with the bytes it had then: a later
// engine that reads the same bytes there shares the model instead of parsing the file again
// (tests and tools make many engines). The one state engines share: a model is immutable once
// made, and the table is only read or written under its lock, so engines on any thread may.
class DecodedFiles {
 public:
  static DecodedFiles& process() {
    static DecodedFiles d;
    return d;
  }
  /// The model decoded from exactly these bytes at this path within these limits, or nullptr.
  std::shared_ptr<const Model> find(const std::string& path, const std::string& bytes, const ModelLimits& limits) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    return it != files_.end() && it->second.bytes == bytes && it->second.limits == limits ? it->second.model
                                                                                          : nullptr;
  }
  void keep(const std::string& path, std::string bytes, const ModelLimits& limits, std::shared_ptr<const Model> model) {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(bytes), limits, std::move(model)};
  }

 private:
  struct File {
    std::string bytes;
    ModelLimits limits;
    std::shared_ptr<const Model> model;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, File> files_;
};

// Static geometry collides as drawn: every part's triangles in one collider on its node.
void add_mesh_collider(SceneObject& o, const Mesh& mesh) {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
  for (const MeshPart& p : mesh.parts) {
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), p.positions.begin(), p.positions.end());
    for (uint32_t i : p.indices) indices.push_back(base + i);
  }
  if (!indices.empty()) o.add<MeshCollider>(std::move(vertices), std::move(indices));
}

void build_node(Engine& engine, const Model& model, int index, SceneObject* parent, std::vector<SceneObject*>& made) {
  const ModelNode& n = model.nodes[static_cast<size_t>(index)];
  SceneObject& o = engine.create(n.name, parent);
  made[static_cast<size_t>(index)] = &o;
  o.set_local_position(n.translation);
  o.set_local_rotation(n.rotation);
  o.set_local_scale(n.scale);
  if (!n.tag.empty()) o.set_tag(n.tag);
  if (n.mesh >= 0) {
    auto& r = o.add<MeshRenderer>();
    r.mesh = model.meshes[static_cast<size_t>(n.mesh)];
    r.static_collider = n.static_collider;
    if (n.static_collider) add_mesh_collider(o, *r.mesh);
  }
  for (int c : n.children) build_node(engine, model, c, &o, made);
}

// Once every node is an object: each skinned renderer gets its joints' objects.
void bind_skins(const Model& model, const std::vector<SceneObject*>& made) {
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const ModelNode& n = model.nodes[i];
    if (n.skin < 0 || !made[i]) continue;
    const Skin& skin = model.skins[static_cast<size_t>(n.skin)];
    auto* r = made[i]->get<MeshRenderer>();
    if (!r) continue;
    r->joints.clear();
    for (int j : skin.joints) r->joints.emplace_back(made[static_cast<size_t>(j)]);
    r->inverse_bind = skin.inverse_bind;
  }
}

}  // namespace

std::vector<Result<std::shared_ptr<const Model>>> load_models(Engine& engine, const std::vector<std::string>& paths,
                                                              const ModelLimits& limits) {
  using Loaded = Result<std::shared_ptr<const Model>>;
  std::vector<Loaded> out(paths.size(), Loaded::Error("not loaded"));
  // The files to decode: read here, decoded on the workers, taken in here again in order.
  struct Job {
    std::string key, full_path, name, bytes;
    std::vector<size_t> wanted_by;       // indices into `paths`
    std::shared_ptr<const Model> model;  // decoded earlier in this process, or now
    Result<Model> decoded = Result<Model>::Error("not decoded");
  };
  std::vector<Job> jobs;
  ModelCache& cache = engine.state<ModelCache>();
  {
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string key(paths[i]), file(paths[i]);
      const size_t slash = key.rfind('/');
      const size_t dot = key.rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) key.resize(dot);
      else file += ".glb";
      if (auto it = cache.models.find(key); it != cache.models.end())
        if (auto model = it->second.lock(); model && engine.has_template(key)) {
          out[i] = model;
          continue;
        }
      if (auto same = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; });
          same != jobs.end()) {
        same->wanted_by.push_back(i);
        continue;
      }
      auto bytes = engine.read_bytes(file);
      if (!bytes) {
        out[i] = bytes.status();
        continue;
      }
      Job& job = jobs.emplace_back();
      job.key = key;
      job.full_path = engine.assets_dir() + "/" + file;
      job.name = key.substr(slash == std::string::npos ? 0 : slash + 1);
      job.bytes = std::move(*bytes);
      job.wanted_by.push_back(i);
      // The same bytes from the same place were decoded already.
      job.model = DecodedFiles::process().find(job.full_path, job.bytes, limits);
    }
  }

  // tinygltf's JSON parse is most of a model's load, and the files are independent.
  std::vector<Job*> to_decode;
  for (Job& j : jobs)
    if (!j.model) to_decode.push_back(&j);
  const size_t threads = std::min<size_t>({to_decode.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  WorkerPool(threads > 1 ? threads - 1 : 0).run(to_decode.size(), [&](size_t k) {
    to_decode[k]->decoded = decode_model(to_decode[k]->bytes, to_decode[k]->name, limits);
  });

  for (Job& j : jobs) {
    if (!j.model) {
      if (!j.decoded) {
        // The refusal names the file it came from.
        const std::string file = j.full_path.substr(engine.assets_dir().size() + 1);
        for (size_t i : j.wanted_by) out[i] = Status::Error(file + ": " + j.decoded.reason());
        continue;
      }
      j.model = std::make_shared<Model>(std::move(*j.decoded));
      // Said here, where a file is taken in the first time in the process: once per file.
      for (const std::string& w : j.model->warnings) log_warning("model \"" + j.key + "\": " + w);
      DecodedFiles::process().keep(j.full_path, std::move(j.bytes), limits, j.model);
    }
    const std::shared_ptr<const Model>& model = j.model;
    cache.models[j.key] = model;
    // The template owns the model, so it lives as long as the engine.
    engine.register_template(j.key, [model](Engine& e) -> SceneObject& { return instantiate_model(e, model); });
    for (size_t i : j.wanted_by) out[i] = model;
  }
  return out;
}

Result<std::shared_ptr<const Model>> load_model(Engine& engine, std::string_view path, const ModelLimits& limits) {
  return std::move(load_models(engine, {std::string(path)}, limits)[0]);
}

SceneObject& instantiate_model(Engine& engine, const Model& model, SceneObject* parent) {
  Engine::Build build(engine);
  SceneObject& top = engine.create(model.name, parent);
  std::vector<SceneObject*> made(model.nodes.size(), nullptr);
  for (int r : model.roots) build_node(engine, model, r, &top, made);
  bind_skins(model, made);
  return top;
}

SceneObject& instantiate_model(Engine& engine, std::shared_ptr<const Model> model, SceneObject* parent) {
  Engine::Build build(engine);
  SceneObject& top = instantiate_model(engine, *model, parent);
  top.add<ModelInstance>().model = std::move(model);
  return top;
}

}  // namespace ud
