// The static batch: who stands still (placements compared bit for bit each frame, so a move made
// anywhere, between frames too, is seen), and the merge of their opaque parts into cells.
#include "engine/world_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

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
    } else if (!e.member && (e.still = std::min(e.still + 1, kSettleFrames)) == kSettleFrames) {
      e.member = true;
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
      if (m.base_color.a < 1 || part.indices.empty()) continue;
      const auto base = static_cast<uint32_t>(vertices_.size());
      const bool coloured = part.colors.size() == part.positions.size();
      for (size_t i = 0; i < part.positions.size(); ++i) {
        const Vec3 p = model.transform_point(part.positions[i]);
        const Vec3 n = normals.transform_direction(i < part.normals.size() ? part.normals[i] : Vec3{0, 1, 0});
        const Color c = coloured ? part.colors[i] : Color{1, 1, 1, 1};
        vertices_.push_back({{p.x, p.y, p.z},
                             {n.x, n.y, n.z},
                             {m.base_color.r * c.r, m.base_color.g * c.g, m.base_color.b * c.b, m.base_color.a * c.a},
                             {m.emissive.x, m.emissive.y, m.emissive.z}});
      }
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
