// The static batch: who stands still (placements compared bit for bit each frame, so a move made
// anywhere, between frames too, is seen), and the merge of their opaque parts into cells.
#include "engine/render/world_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "engine/core/worker_pool.h"

namespace ud {

void Bounds::add(Vec3 p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

float Bounds::distance_to(Vec3 p) const {
  const Vec3 d{std::max({min.x - p.x, 0.0f, p.x - max.x}), std::max({min.y - p.y, 0.0f, p.y - max.y}),
               std::max({min.z - p.z, 0.0f, p.z - max.z})};
  return d.length();
}

Bounds Bounds::transformed(const Mat4& m) const {
  Bounds out;
  if (empty()) return out;
  for (int i = 0; i < 8; ++i)
    out.add(m.transform_point({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z}));
  return out;
}

Frustum::Frustum(const Mat4& m) {
  for (int k = 0; k < 3; ++k)
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? 1.0f : -1.0f;
      for (int c = 0; c < 4; ++c) planes[k * 2 + side][c] = m(3, c) + sign * m(k, c);
    }
}

bool Frustum::sees(const Bounds& b) const {
  if (b.empty()) return false;
  for (const auto& p : planes) {
    const float far = p[0] * (p[0] > 0 ? b.max.x : b.min.x) + p[1] * (p[1] > 0 ? b.max.y : b.min.y) +
                      p[2] * (p[2] > 0 ? b.max.z : b.min.z) + p[3];
    if (far < 0) return false;
  }
  return true;
}

uint8_t Frustum::outside(Vec3 v) const {
  uint8_t code = 0;
  for (int k = 0; k < 6; ++k) {
    const float* p = planes[k];
    if (p[0] * v.x + p[1] * v.y + p[2] * v.z + p[3] < 0) code = static_cast<uint8_t>(code | (1 << k));
  }
  return code;
}

Vec3 PixelGrid::place(Vec3 p) const {
  const Mat4& m = view_projection;
  float c[4];
  for (int r = 0; r < 4; ++r) c[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
  if (!(c[3] > 0)) return {0, 0, c[3]};
  return {(c[0] / c[3] * 0.5f + 0.5f) * width, (c[1] / c[3] * 0.5f + 0.5f) * height, c[3]};
}

bool PixelGrid::misses_every_centre(Vec3 a, Vec3 b, Vec3 c) {
  // An eighth of a pixel: corners snap to 1/16 pixel or finer, and the CPU's sums differ from
  // the vertex stage's by far less.
  constexpr float kMargin = 0.125f;
  // Near the eye, or behind it, the box of the projected corners says nothing.
  constexpr float kNear = 1e-4f;
  if (!(a.z > kNear && b.z > kNear && c.z > kNear)) return false;
  // What is not a number is left to the rasterizer, as it was.
  for (float v : {a.x, a.y, b.x, b.y, c.x, c.y})
    if (!std::isfinite(v)) return false;
  // No centre k + 0.5 in [low, high], even with the margin on both sides.
  auto none = [](float p, float q, float r) {
    const float low = std::min({p, q, r}) - kMargin, high = std::max({p, q, r}) + kMargin;
    return std::floor(high - 0.5f) < std::ceil(low - 0.5f);
  };
  return none(a.x, b.x, c.x) || none(a.y, b.y, c.y);
}

Mat4 model_matrix(const SceneObject& o) { return Mat4::trs(o.position(), o.rotation(), o.world_scale()); }

Mat4 normal_matrix(const SceneObject& o) {
  const Vec3 s = o.world_scale();
  auto inverse = [](float v) { return std::fabs(v) > 1e-8f ? 1 / v : 0.0f; };
  return Mat4::trs({}, o.rotation(), {inverse(s.x), inverse(s.y), inverse(s.z)});
}

bool StaticBatch::finite(const Placement& p) {
  float f[10];
  static_assert(sizeof f == sizeof p);
  std::memcpy(f, &p, sizeof f);
  return std::all_of(f, f + 10, [](float v) { return std::isfinite(v); });
}

bool StaticBatch::contains(const MeshRenderer& r) const {
  auto it = entries_.find(&r);
  return it != entries_.end() && it->second.member && it->second.id == r.id();
}

bool StaticBatch::update(const std::vector<const MeshRenderer*>& renderers) {
  ++round_;
  bool changed = false;
  for (const MeshRenderer* r : renderers) {
    const SceneObject& o = r->object();
    const Placement now{o.position(), o.rotation(), o.world_scale()};
    auto [it, fresh] = entries_.try_emplace(r);
    Entry& e = it->second;
    // Bit for bit; a placement that is not a number never counts as standing still.
    const bool same = !fresh && e.id == r->id() && e.mesh == r->mesh.get() &&
                      std::memcmp(&now, &e.at, sizeof now) == 0 && finite(now);
    if (!same) {
      changed = changed || e.member;
      e = Entry{r->id(), now, r->mesh.get()};
      e.still = 1;  // this call is the first it stood like this
    } else if (!e.member) {
      e.still = std::min(e.still + 1, kSettleFrames);
    }
    // The level's own geometry is static by its file, so the first frame already shows it
    // baked; once it moved it settles like anything else.
    if (!e.member && (e.still == kSettleFrames || (fresh && r->static_collider && finite(now)))) {
      e.member = true;
      // Counted as settled, so that hidden and shown again unchanged it comes back at once.
      e.still = kSettleFrames;
      changed = true;
    }
    e.seen = round_;
  }
  // One that is missing leaves the batch, but what it was is kept a while: shown again as it
  // was, it comes back at once instead of settling again.
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (e.seen == round_) {
      ++it;
      continue;
    }
    if (e.member) {
      e.member = false;
      changed = true;
    }
    if (round_ - e.seen > kForgetFrames)
      it = entries_.erase(it);
    else
      ++it;
  }
  if (changed) rebuild(renderers);
  return changed;
}

namespace {

int cell_of(float v) { return static_cast<int>(std::clamp(std::floor(v / StaticBatch::kCellSize), -1e6f, 1e6f)); }

Vec3 position_of(const BatchVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

}  // namespace

void append_vertices(const MeshPart& part, const Mat4& model, const Mat4& normals, std::vector<BatchVertex>& out) {
  const Material& m = part.material;
  const bool coloured = part.colors.size() == part.positions.size();
  out.reserve(out.size() + part.positions.size());
  for (size_t i = 0; i < part.positions.size(); ++i) {
    const Vec3 p = model.transform_point(part.positions[i]);
    const Vec3 n = normals.transform_direction(i < part.normals.size() ? part.normals[i] : Vec3{0, 1, 0});
    const Color c = coloured ? part.colors[i] : Color{1, 1, 1, 1};
    out.push_back({{p.x, p.y, p.z},
                   {n.x, n.y, n.z},
                   {m.base_color.r * c.r, m.base_color.g * c.g, m.base_color.b * c.b, m.base_color.a * c.a},
                   {m.emissive.x, m.emissive.y, m.emissive.z}});
  }
}

void append_part(const MeshPart& part, const Mat4& model, const Mat4& normals, Vec3 eye,
                 std::vector<BatchVertex>& vertices, std::vector<uint32_t>& indices, const PixelGrid* pixels) {
  const Material& m = part.material;
  const size_t count = part.positions.size();
  const bool coloured = part.colors.size() == count;
  thread_local std::vector<Vec3> world;
  thread_local std::vector<uint32_t> made;  // per corner and side: its place in `vertices`
  thread_local std::vector<Vec3> screen;     // per corner, on the pixels; z NaN until worked out
  world.resize(count);
  for (size_t i = 0; i < count; ++i) world[i] = model.transform_point(part.positions[i]);
  made.assign(count * 2, ~0u);
  if (pixels) screen.assign(count, Vec3{0, 0, std::nanf("")});
  auto placed = [&](uint32_t i) {
    Vec3& s = screen[i];
    if (std::isnan(s.z)) s = pixels->place(world[i]);
    return s;
  };
  auto corner = [&](uint32_t i, bool back) {
    uint32_t& at = made[i * 2 + (back ? 1 : 0)];
    if (at != ~0u) return at;
    const Vec3 p = world[i];
    Vec3 n = normals.transform_direction(i < part.normals.size() ? part.normals[i] : Vec3{0, 1, 0});
    if (back) n = n * -1.0f;
    const Color c = coloured ? part.colors[i] : Color{1, 1, 1, 1};
    vertices.push_back({{p.x, p.y, p.z},
                        {n.x, n.y, n.z},
                        {m.base_color.r * c.r, m.base_color.g * c.g, m.base_color.b * c.b, m.base_color.a * c.a},
                        {m.emissive.x, m.emissive.y, m.emissive.z}});
    return at = static_cast<uint32_t>(vertices.size() - 1);
  };
  for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
    const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
    if (a >= count || b >= count || c >= count) continue;
    // What the rasterizer keeps as a front face (clockwise on screen, through this engine's
    // projection) is where the corners' turn points to the eye's side. Near edge-on it decides.
    const Vec3 turn = Vec3::cross(world[b] - world[a], world[c] - world[a]);
    const Vec3 to_eye = eye - world[a];
    const float side = Vec3::dot(turn, to_eye);
    const float edge_on = 1e-5f * turn.length() * to_eye.length();
    const bool front = side >= -edge_on, back = m.double_sided && side <= edge_on;
    // The side first: it is the cheaper test and leaves half of a model's corners unprojected.
    if (!front && !back) continue;
    if (pixels && PixelGrid::misses_every_centre(placed(a), placed(b), placed(c))) continue;
    if (front) indices.insert(indices.end(), {corner(a, false), corner(b, false), corner(c, false)});
    if (back) indices.insert(indices.end(), {corner(a, true), corner(c, true), corner(b, true)});
  }
}

void StaticBatch::rebuild(const std::vector<const MeshRenderer*>& renderers) {
  vertices_.clear();
  indices_.clear();
  groups_.clear();
  members_ = 0;
  // Cell x, cell z, double-sided: an ordered map, so the same scene always gives the same batch.
  std::map<std::tuple<int, int, bool>, std::vector<uint32_t>> cells;
  for (const MeshRenderer* r : renderers) {
    if (!contains(*r)) continue;
    ++members_;
    const Mat4 model = model_matrix(r->object());
    const Mat4 normals = normal_matrix(r->object());
    for (const MeshPart& part : r->mesh->parts) {
      const Material& m = part.material;
      // What the batch cannot bake into vertex colours is drawn from the mesh.
      if (m.see_through() || m.alpha_mode != AlphaMode::Opaque || m.base_color_texture || part.indices.empty()) continue;
      const auto base = static_cast<uint32_t>(vertices_.size());
      append_vertices(part, model, normals, vertices_);
      const size_t count = part.positions.size();
      for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const uint32_t corner[3] = {part.indices[t], part.indices[t + 1], part.indices[t + 2]};
        if (corner[0] >= count || corner[1] >= count || corner[2] >= count) continue;
        Bounds box;
        for (int k = 0; k < 3; ++k) box.add(position_of(vertices_[base + corner[k]]));
        if (!std::isfinite(box.min.x + box.max.x + box.min.z + box.max.z)) continue;
        // Each face goes whole to the cell of its middle: cutting faces at the cell lines would
        // move the depth of their pixels by a rounding, enough to flip which of two coplanar
        // faces of a model shows. A cell's box holds all of its faces, so its lamps are right.
        const Vec3 centre = (box.min + box.max) * 0.5f;
        auto& list = cells[{cell_of(centre.x), cell_of(centre.z), m.double_sided}];
        list.insert(list.end(), {base + corner[0], base + corner[1], base + corner[2]});
      }
    }
  }
  for (auto& [key, list] : cells) {
    BatchGroup g;
    g.double_sided = std::get<2>(key);
    g.first = static_cast<uint32_t>(indices_.size());
    g.count = static_cast<uint32_t>(list.size());
    for (uint32_t i : list) g.bounds.add(position_of(vertices_[i]));
    indices_.insert(indices_.end(), list.begin(), list.end());
    groups_.push_back(g);
  }
}

}  // namespace ud

namespace ud {

namespace {

Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

float shown(float linear) { return std::pow(std::clamp(linear, 0.0f, 1.0f), 1 / 2.2f); }

Vec3 normal_of(const BatchVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }
Vec3 albedo_of(const BatchVertex& v) { return {v.color[0], v.color[1], v.color[2]}; }
Vec3 emissive_of(const BatchVertex& v) { return {v.emissive[0], v.emissive[1], v.emissive[2]}; }

Vec3 unit(Vec3 v) {
  const float l = v.length();
  return l > 1e-12f ? v / l : Vec3{0, 1, 0};
}

bool before(Vec3 a, Vec3 b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

// Step k of n from p to q, worked out from the same end whichever way the edge is walked, so
// that two faces sharing the edge put bit for bit the same points on it.
Vec3 along(Vec3 p, Vec3 q, int k, int n) {
  if (k == 0) return p;
  if (k == n) return q;
  if (before(q, p)) {
    std::swap(p, q);
    k = n - k;
  }
  return p + (q - p) * (static_cast<float>(k) / static_cast<float>(n));
}

// What a point of a face needs to be lit: where it is and what the surface there is.
struct Surface {
  Vec3 position, normal, albedo, emissive;
};

// The same normal, albedo and emission; positions aside.
bool same_surface(const Surface& a, const Surface& b) {
  auto same = [](Vec3 u, Vec3 v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  return same(a.normal, b.normal) && same(a.albedo, b.albedo) && same(a.emissive, b.emissive);
}

Surface blend(const Surface& a, const Surface& b, float t) {
  return {a.position + (b.position - a.position) * t, a.normal + (b.normal - a.normal) * t,
          a.albedo + (b.albedo - a.albedo) * t, a.emissive + (b.emissive - a.emissive) * t};
}

// Whether the two triangles at `t` are one parallelogram, its corners in the first one's turn.
bool parallelogram(const StaticBatch& batch, const uint32_t* t, uint32_t quad[4]) {
  auto at = [&](uint32_t i) { return position_of(batch.vertices()[i]); };
  const uint32_t* a = t;
  const uint32_t* b = t + 3;
  auto in = [](const uint32_t* tri, uint32_t v) { return tri[0] == v || tri[1] == v || tri[2] == v; };
  int alone = -1, others = 0;
  for (int k = 0; k < 3; ++k)
    if (!in(b, a[k])) alone = k, ++others;
  if (others != 1) return false;
  // a turned so that its own corner is in the middle: (q0, q1, q2), the diagonal q2-q0.
  const uint32_t q0 = a[(alone + 2) % 3], q1 = a[alone], q2 = a[(alone + 1) % 3];
  int start = -1;
  for (int k = 0; k < 3; ++k)
    if (b[k] == q2) start = k;
  if (start < 0 || b[(start + 2) % 3] != q0) return false;  // b must run q2, q3, q0
  const uint32_t q3 = b[(start + 1) % 3];
  if (q3 == q0 || q3 == q1 || q3 == q2) return false;
  const Vec3 gap = at(q0) + at(q2) - at(q1) - at(q3);
  const float size = (at(q1) - at(q0)).length() + (at(q3) - at(q0)).length();
  if (!(gap.length() <= 1e-4f * size)) return false;
  quad[0] = q0, quad[1] = q1, quad[2] = q2, quad[3] = q3;
  return true;
}

// Faces that look straight along an axis and lie wholly under another such face, in the same
// plane, looking the same way and drawn after them: with the depth test passing equal depths
// the later one is what shows. They are left out, or their grid's corners and the
// other's would round to different depths and the two would show in stripes.
std::unordered_set<uint32_t> find_covered(const StaticBatch& in) {
  auto at = [&](uint32_t i) { return position_of(in.vertices()[i]); };
  std::unordered_set<uint32_t> covered;  // first index of each such face in the batch
  struct Flat {
    int facing;
    float plane;
    float min[2], max[2];
    uint32_t at;
  };
  std::vector<Flat> flats;
  for (const BatchGroup& g : in.groups()) {
    if (g.double_sided) continue;
    const uint32_t* list = in.indices().data() + g.first;
    for (uint32_t t = 0; t < g.count;) {
      uint32_t quad[4];
      if (t + 6 > g.count || !parallelogram(in, list + t, quad)) {
        t += 3;
        continue;
      }
      Bounds box;
      for (uint32_t v : quad) box.add(at(v));
      const Vec3 n = Vec3::cross(at(quad[1]) - at(quad[0]), at(quad[2]) - at(quad[0]));
      const float along[3] = {n.x, n.y, n.z}, low[3] = {box.min.x, box.min.y, box.min.z},
                  high[3] = {box.max.x, box.max.y, box.max.z};
      for (int axis = 0; axis < 3; ++axis) {
        if (!(std::fabs(along[axis]) >= 0.9999f * n.length()) || low[axis] != high[axis]) continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        flats.push_back({axis * 2 + (along[axis] > 0 ? 0 : 1), low[axis], {low[u], low[v]}, {high[u], high[v]}, g.first + t});
      }
      t += 6;
    }
  }
  std::sort(flats.begin(), flats.end(), [](const Flat& a, const Flat& b) {
    return std::tie(a.facing, a.plane, a.at) < std::tie(b.facing, b.plane, b.at);
  });
  for (size_t i = 0; i < flats.size(); ++i)
    for (size_t j = i + 1; j < flats.size() && flats[j].facing == flats[i].facing && flats[j].plane == flats[i].plane; ++j) {
      const Flat &a = flats[i], &b = flats[j];  // a before b
      auto inside = [](const Flat& x, const Flat& y) {
        return y.min[0] <= x.min[0] && y.min[1] <= x.min[1] && x.max[0] <= y.max[0] && x.max[1] <= y.max[1];
      };
      if (inside(a, b)) covered.insert(a.at);
    }
  return covered;
}

class Baker {
 public:
  Baker(const StaticBatch& batch, const BakeLight& light, const std::unordered_set<uint32_t>& covered, BakedBatch& out)
      : in_(batch), light_(light), covered_(covered), out_(out), made_(batch.vertices().size() * 2, kNone) {}

  void group(const BatchGroup& g) {
    const size_t start = out_.indices.size();
    const uint32_t* list = in_.indices().data() + g.first;
    for (int side = 0; side < (g.double_sided ? 2 : 1); ++side) {
      const bool back = side == 1;
      for (uint32_t t = 0; t < g.count;) {
        uint32_t quad[4];
        if (t + 6 <= g.count && parallelogram(in_, list + t, quad)) {
          if (!covered_.count(g.first + t)) face(quad, back);
          t += 6;
        } else {
          for (int k = 0; k < 3; ++k) out_.indices.push_back(vertex(list[t + (back ? 2 - k : k)], back));
          t += 3;
        }
      }
    }
    sort_by_facing(start);
  }

 private:
  static constexpr uint32_t kNone = ~0u;

  Vec3 at(uint32_t i) const { return position_of(in_.vertices()[i]); }

  Surface surface(uint32_t i, bool back) const {
    const BatchVertex& v = in_.vertices()[i];
    const Vec3 n = normal_of(v);
    return {position_of(v), back ? -n : n, albedo_of(v), emissive_of(v)};
  }

  Vec3 shade(const Surface& s) const { return bake_shade(s.position, unit(s.normal), s.albedo, s.emissive, light_); }

  uint32_t add(Vec3 p, Vec3 color) {
    auto byte = [](float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
    out_.vertices.push_back({{p.x, p.y, p.z}, {byte(color.x), byte(color.y), byte(color.z), 255}});
    return static_cast<uint32_t>(out_.vertices.size() - 1);
  }

  // A vertex of the batch, lit once per side however many faces use it.
  uint32_t vertex(uint32_t i, bool back) {
    uint32_t& made = made_[i * 2 + (back ? 1 : 0)];
    if (made == kNone) made = add(at(i), shade(surface(i, back)));
    return made;
  }

  // Steps the face needs along an edge of this length: the grid's side, once the face is cut.
  static int steps(float length) { return std::max(1, static_cast<int>(std::ceil(length / kBakeGrid - 1e-3f))); }

  void face(const uint32_t q[4], bool back) {
    const Surface c[4] = {surface(q[0], back), surface(q[1], back), surface(q[2], back), surface(q[3], back)};
    auto inside = [&](float u, float v) { return blend(blend(c[0], c[1], u), blend(c[3], c[2], u), v); };
    const Vec3 corner[4] = {shade(c[0]), shade(c[1]), shade(c[2]), shade(c[3])};
    const int nu = steps((c[1].position - c[0].position).length());
    const int nv = steps((c[3].position - c[0].position).length());
    // Away from every lamp, a face whose corners are alike is lit evenly by the moon and the sky.
    bool even = true, alike = true;
    Bounds box;
    for (int k = 0; k < 4; ++k) {
      box.add(c[k].position);
      alike = alike && same_surface(c[k], c[0]);
    }
    bool lamp_reaches = false;
    for (const BakeLamp& l : light_.lamps) lamp_reaches = lamp_reaches || box.distance_to(l.position) < l.range;
    for (int i = 1; i < 4 && even && (nu > 1 || nv > 1) && (lamp_reaches || !alike); ++i)
      for (int j = 1; j < 4 && even; ++j) {
        const float u = i / 4.0f, v = j / 4.0f;
        const Vec3 guess = (corner[0] * (1 - u) + corner[1] * u) * (1 - v) + (corner[3] * (1 - u) + corner[2] * u) * v;
        const Vec3 miss = shade(inside(u, v)) - guess;
        even = std::max({std::fabs(miss.x), std::fabs(miss.y), std::fabs(miss.z)}) <= kBakeTolerance;
      }
    if (even) {
      uint32_t v[4];
      for (int k = 0; k < 4; ++k) v[k] = vertex(q[k], back);
      emit(v[0], v[1], v[2], back);
      emit(v[0], v[2], v[3], back);
      return;
    }
    const Vec3 p0 = c[0].position, p1 = c[1].position, p2 = c[2].position, p3 = c[3].position;
    const auto base = static_cast<uint32_t>(out_.vertices.size());
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
        // The edges' points from the edges alone; inside, from the corners.
        Vec3 p;
        if (j == 0)
          p = along(p0, p1, i, nu);
        else if (j == nv)
          p = along(p3, p2, i, nu);
        else if (i == 0)
          p = along(p0, p3, j, nv);
        else if (i == nu)
          p = along(p1, p2, j, nv);
        else
          p = p0 + (p1 - p0) * u + (p3 - p0) * v;
        Surface s = inside(u, v);
        s.position = p;
        add(p, shade(s));
      }
    auto id = [&](int i, int j) { return base + static_cast<uint32_t>(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        emit(id(i, j), id(i + 1, j), id(i + 1, j + 1), back);
        emit(id(i, j), id(i + 1, j + 1), id(i, j + 1), back);
      }
  }

  // Which axis a triangle looks along (0..5: +x, -x, +y, -y, +z, -z), or -1 when it is
  // slanted.
  int facing(const uint32_t* t) const {
    const auto& v = out_.vertices;
    auto at = [&](uint32_t i) { return Vec3{v[i].position[0], v[i].position[1], v[i].position[2]}; };
    const Vec3 n = Vec3::cross(at(t[1]) - at(t[0]), at(t[2]) - at(t[0]));
    const float along[3] = {n.x, n.y, n.z};
    const float length = n.length();
    for (int axis = 0; axis < 3; ++axis)
      if (std::fabs(along[axis]) >= 0.9999f * length && length > 0) return axis * 2 + (along[axis] > 0 ? 0 : 1);
    return -1;
  }

  // The triangles made since `start`, regrouped by the way they look, each way a group.
  void sort_by_facing(size_t start) {
    std::vector<uint32_t> ways[7];
    for (size_t t = start; t + 2 < out_.indices.size(); t += 3) {
      const int way = facing(&out_.indices[t]);
      auto& list = ways[way + 1];
      list.insert(list.end(), out_.indices.begin() + static_cast<std::ptrdiff_t>(t),
                  out_.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
    }
    out_.indices.resize(start);
    for (int way = 0; way < 7; ++way)
      for (size_t from = 0; from < ways[way].size(); from += kBakedGroupTriangles * 3) {
        const size_t to = std::min(ways[way].size(), from + kBakedGroupTriangles * 3);
        BatchGroup baked;
        baked.facing = way - 1;
        baked.first = static_cast<uint32_t>(out_.indices.size());
        baked.count = static_cast<uint32_t>(to - from);
        for (size_t k = from; k < to; ++k) {
          const float* p = out_.vertices[ways[way][k]].position;
          baked.bounds.add(Vec3{p[0], p[1], p[2]});
        }
        out_.indices.insert(out_.indices.end(), ways[way].begin() + static_cast<std::ptrdiff_t>(from),
                            ways[way].begin() + static_cast<std::ptrdiff_t>(to));
        out_.groups.push_back(baked);
      }
  }

  // A triangle in the batch's turn, or the other way round for the back of a two-sided face.
  void emit(uint32_t a, uint32_t b, uint32_t c, bool back) {
    if (back) std::swap(b, c);
    out_.indices.insert(out_.indices.end(), {a, b, c});
  }

  const StaticBatch& in_;
  const BakeLight& light_;
  const std::unordered_set<uint32_t>& covered_;
  BakedBatch& out_;
  std::vector<uint32_t> made_;
};

}  // namespace

bool faces_away(const BatchGroup& g, Vec3 eye) {
  // A hair of slack: a face seen edge-on is drawn.
  constexpr float kSlack = 1e-3f;
  switch (g.facing) {
    case 0: return eye.x < g.bounds.min.x - kSlack;
    case 1: return eye.x > g.bounds.max.x + kSlack;
    case 2: return eye.y < g.bounds.min.y - kSlack;
    case 3: return eye.y > g.bounds.max.y + kSlack;
    case 4: return eye.z < g.bounds.min.z - kSlack;
    case 5: return eye.z > g.bounds.max.z + kSlack;
    default: return false;
  }
}

Vec3 bake_shade(Vec3 p, Vec3 n, Vec3 albedo, Vec3 emissive, const BakeLight& light) {
  const float moon = std::max(Vec3::dot(n, -light.moon_direction), 0.0f);
  // The sky lights what faces up more than what faces the ground.
  const float sky = 0.65f + 0.35f * n.y;
  Vec3 lamps;
  for (const BakeLamp& l : light.lamps) {
    const Vec3 to = l.position - p;
    const float d2 = std::max(Vec3::dot(to, to), 1e-12f);
    if (!(d2 < l.range * l.range)) continue;
    const float d = std::sqrt(d2);
    const float fade = 1 - d / l.range;
    lamps += l.color * (fade * fade * std::max(Vec3::dot(n, to) / d, 0.0f));
  }
  const Vec3 lit = times(albedo, light.moon_color * moon + light.ambient * sky + lamps) + emissive;
  return {shown(lit.x), shown(lit.y), shown(lit.z)};
}

void visible_triangles(const BakedBatch& batch, const std::vector<const BatchGroup*>& groups, Vec3 eye,
                       const Frustum& frustum, std::vector<uint32_t>& out, const PixelGrid* pixels) {
  constexpr uint8_t kUnknown = 0x80;
  thread_local std::vector<uint8_t> codes;
  thread_local std::vector<Vec3> screen;  // z NaN until worked out
  codes.assign(batch.vertices.size(), kUnknown);
  if (pixels) screen.assign(batch.vertices.size(), Vec3{0, 0, std::nanf("")});
  auto placed = [&](uint32_t i) {
    Vec3& s = screen[i];
    if (std::isnan(s.z)) {
      const float* p = batch.vertices[i].position;
      s = pixels->place({p[0], p[1], p[2]});
    }
    return s;
  };
  auto at = [&](uint32_t i) {
    const float* p = batch.vertices[i].position;
    return Vec3{p[0], p[1], p[2]};
  };
  auto code = [&](uint32_t i) {
    uint8_t& c = codes[i];
    if (c == kUnknown) c = frustum.outside(at(i));
    return c;
  };
  for (const BatchGroup* g : groups) {
    const uint32_t end = std::min<uint32_t>(g->first + g->count, static_cast<uint32_t>(batch.indices.size()));
    for (uint32_t t = g->first; t + 3 <= end; t += 3) {
      const uint32_t a = batch.indices[t], b = batch.indices[t + 1], c = batch.indices[t + 2];
      if (a >= codes.size() || b >= codes.size() || c >= codes.size()) continue;
      if (code(a) & code(b) & code(c)) continue;
      // As the stream tells them: the front is where the corners' turn points to the eye's side.
      const Vec3 pa = at(a), turn = Vec3::cross(at(b) - pa, at(c) - pa), to_eye = eye - pa;
      if (Vec3::dot(turn, to_eye) < -1e-5f * turn.length() * to_eye.length()) continue;
      if (pixels && PixelGrid::misses_every_centre(placed(a), placed(b), placed(c))) continue;
      out.insert(out.end(), {a, b, c});
    }
  }
}

BakedBatch bake(const StaticBatch& batch, const BakeLight& light) {
  const std::unordered_set<uint32_t> covered = find_covered(batch);
  const std::vector<BatchGroup>& groups = batch.groups();
  // The level's first bake is on the way to the first frame: its groups are lit side by side,
  // each run of them into its own part, and the parts joined in order. A vertex two runs share
  // is lit once in each; the triangles and their colours are the same as from one run.
  constexpr size_t kIndicesPerRun = 6000;
  const size_t runs = std::min<size_t>({std::max<size_t>(1, batch.indices().size() / kIndicesPerRun),
                                        std::max(1u, std::thread::hardware_concurrency()), 8, groups.size()});
  std::vector<BakedBatch> parts(std::max<size_t>(runs, 1));
  std::vector<size_t> cut{0};  // runs of groups of about the same number of indices
  for (size_t i = 0, sum = 0, r = 1; i < groups.size() && r < runs; ++i) {
    sum += groups[i].count;
    if (sum * runs >= batch.indices().size() * r) cut.push_back(i + 1), ++r;
  }
  cut.push_back(groups.size());
  auto run = [&](size_t r) {
    Baker baker(batch, light, covered, parts[r]);
    for (size_t i = cut[r]; i < cut[r + 1]; ++i) baker.group(groups[i]);
  };
  WorkerPool(cut.size() - 2).run(cut.size() - 1, run);
  BakedBatch out = std::move(parts[0]);
  for (size_t r = 1; r + 1 < cut.size(); ++r) {
    const auto vertex_base = static_cast<uint32_t>(out.vertices.size());
    const auto index_base = static_cast<uint32_t>(out.indices.size());
    out.vertices.insert(out.vertices.end(), parts[r].vertices.begin(), parts[r].vertices.end());
    for (uint32_t i : parts[r].indices) out.indices.push_back(vertex_base + i);
    for (BatchGroup g : parts[r].groups) {
      g.first += index_base;
      out.groups.push_back(g);
    }
  }
  return out;
}

}  // namespace ud
