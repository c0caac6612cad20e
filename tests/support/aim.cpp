// The nearest zombie on the screen.
#include "support/aim.h"

#include "actors/zombie_script.h"
#include "combat/gamecamera_script.h"
#include "platform/camera.h"
#include "platform/ui.h"

namespace ud::test {

// Picks the zombie closest to the camera among those with health left, and returns how far its
// screen point lies from the crosshair.
std::optional<Vec2> nearest_zombie_from_crosshair(GAMEPLAY_Script& game) {
  Camera* cam = game.Camera_Script ? game.Camera_Script->Camera_Component : nullptr;
  if (!cam || !game.Aim_Spot) return std::nullopt;
  const Vec2 crosshair = game.Aim_Spot->get<UIRect>()->screen_rect().center();
  const Vec3 eye = cam->object().position();
  std::optional<Vec2> best;
  float nearest = 0;
  for (auto& [id, ref] : game.Zombie_Script) {
    ZOMBIE_Script* z = ref.get();
    if (!z || z->NOW_HP <= 0) continue;
    Vec3 at = z->object().position() + Vec3{0, 1, 0};
    for (const Ref<SceneObject>& p : z->Hit_Point)
      if (SceneObject* o = p.get(); o && o->live() && o->name().find("Chest") != std::string::npos) at = o->position();
    const float distance = (at - eye).length();
    // Nearness is distance in the world, not on the screen, so a zombie 5 units away at the edge
    // of the view beats one 9 units away under the crosshair. On a tie the first one found stays.
    if (best && distance >= nearest) continue;
    const Vec3 s = cam->world_to_screen_point(at);
    Vec2 offset{s.x - crosshair.x, s.y - crosshair.y};
    if (s.z <= 0) offset = {offset.x < 0 ? 4000.0f : -4000.0f, 0};  // behind: the projection mirrors
    best = offset;
    nearest = distance;
  }
  return best;
}

}  // namespace ud::test
