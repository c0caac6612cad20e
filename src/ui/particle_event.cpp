// Particle_Event: an effect of the list, with its children, by index.
#include "ui/particle_event.h"

#include <charconv>
#include <string>

namespace ud {

// A "Particle_Play" message carries its index as text, which is parsed here and passed to
// Particle_Play. That method checks the index itself, so direct callers get the same logging.
Particle_Event::Particle_Event() {
  handle("Particle_Play", [this](const std::string& a) {
    int index = 0;
    const char* end = a.data() + a.size();
    auto [ptr, ec] = std::from_chars(a.data(), end, index);
    // Parsing stops at the first character that does not fit: "2x" yields 2 with ptr short of end
    // and is refused.
    if (ec != std::errc() || ptr != end || a.empty()) {
      log_error("Particle_Event: \"" + a + "\" is not an effect index");
      return;
    }
    Particle_Play(index);
  });
}

void Particle_Event::Particle_Play(int Particle_Index) {
  const Ref<ParticleEffect>* slot = Particle_Index >= 0 && static_cast<size_t>(Particle_Index) < Parent_Particle_OJ.size()
                                        ? &Parent_Particle_OJ[static_cast<size_t>(Particle_Index)]
                                        : nullptr;
  // With three effects, index 3 or -1 gives no slot, while a destroyed effect gives a slot but no
  // effect.
  ParticleEffect* effect = slot ? slot->get() : nullptr;
  if (!effect) {
    log_error("Particle_Event on '" + object().name() + "': no effect at index " + std::to_string(Particle_Index) +
              " of " + std::to_string(Parent_Particle_OJ.size()) +
              (slot && slot->id() ? " (it was destroyed)" : ""));
    return;
  }
  effect->play(true);
}

}  // namespace ud
