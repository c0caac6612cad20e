// Plays one of several particle effects by index, each together with the effects below it;
// meant for clip events ("Particle_Play" with the index as the argument) and bindings.
#pragma once

#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"

namespace ud {

class Particle_Event : public Component {
 public:
  /// The effects that can be played, by index.
  std::vector<Ref<ParticleEffect>> Parent_Particle_OJ;

  Particle_Event();
  /// Plays effect `Particle_Index` and the effects below it; an index with no effect, or with
  /// one that was destroyed, is logged.
  void Particle_Play(int Particle_Index);
};

}  // namespace ud
