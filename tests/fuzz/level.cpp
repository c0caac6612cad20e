// Fuzzes the level as the game takes it: the model reader with the level's bound, the check of
// its named points, its static geometry built into colliders, and the navigation mesh built from
// the same triangles. Any bytes end in a refusal with a reason or in a level that builds (or
// fails to build its mesh with a reason), never in a crash.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "content/level_check.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support.h"

using namespace ud;

namespace {

// The extent of what the navigation build would cover, from the vertices of the static meshes.
float widest_extent(const Model& m) {
  float lo = 0, hi = 0;
  for (const ModelNode& n : m.nodes)
    if (n.static_collider && n.mesh >= 0)
      for (const MeshPart& p : m.meshes[static_cast<size_t>(n.mesh)]->parts)
        for (Vec3 v : p.positions) {
          lo = std::min({lo, v.x, v.z});
          hi = std::max({hi, v.x, v.z});
        }
  return hi - lo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* engine = [] {
    fuzz::silence_log();
    return new Engine(EngineConfig{fuzz::scratch_dir("level-assets"), fuzz::scratch_dir("level-data"), 1});
  }();
  auto model = decode_model(std::string(fuzz::as_text(data, size)), "level", {.max_coordinate = content::kLevelBound});
  if (!model) {
    if (model.reason().empty()) std::abort();  // a refusal always says why
    fuzz::use(model.reason().size());
    return 0;
  }
  SceneObject& street = instantiate_model(*engine, *model);
  Status fit = content::check_level(street);
  fuzz::use(fit.reason().size());
  engine->step(1.0f / 60);  // the colliders join the world
  // The game's settings, with cells no finer than 512 to the widest side: the fuzzer is after
  // the triangles, not after how long a street a thousand units wide takes to grid.
  NavBuildSettings settings;
  settings.cell_size = std::max(settings.cell_size, widest_extent(*model) / 512);
  Navigation& nav = navigation(*engine);
  Status built = nav.build(settings);
  if (!built && built.reason().empty()) std::abort();
  fuzz::use(built ? static_cast<size_t>(nav.stats().polygons) : built.reason().size());
  nav.clear();
  street.destroy();
  engine->step(1.0f / 60);
  return 0;
}
