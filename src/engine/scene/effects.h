// The engine's lists of effects drawn over the world: the particle effects that play or still
// have particles, and the live, enabled lines; the particle step and the effects pass read them.
#pragma once

#include <vector>

#include "platform/camera.h"

namespace ud {

struct EffectLists {
  // In the order they joined; leaving keeps the others' order.
  std::vector<ParticleEffect*> particles;
  std::vector<LineRenderer*> lines;
  // Game seconds not yet stepped: less than one fixed particle step.
  double carry = 0;
};

/// The lists of `engine`, or nullptr while it has no effect on them.
EffectLists* effect_lists(const Engine& engine);
/// The lists of `engine`, made on first use.
EffectLists& effect_lists_of(const Engine& engine);
/// Forgets the lists of `engine` once they are empty.
void release_effect_lists(const Engine& engine);

}  // namespace ud
