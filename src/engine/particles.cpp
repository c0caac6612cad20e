// Particle effects: their play state on game time and the play / stop of a whole effect tree.
#include <cmath>

#include "platform/camera.h"

namespace ud {

namespace {
// Game time is a sum of float frame times; a play of exactly N frames must not run one more.
constexpr double kTimeSlack = 1e-6;

// Every effect on the objects below `o` (not on `o` itself), hidden branches left out.
template <class F>
void for_each_below(const SceneObject& o, F&& f) {
  for (SceneObject* child : o.children())
    for (ParticleEffect* p : child->get_in_children<ParticleEffect>()) f(*p);
}
}  // namespace

void ParticleEffect::play(bool with_children) {
  if (active_and_enabled()) {
    playing_ = true;
    started_at_ = engine().time();
  } else {
    log_warning("particle effect on '" + object().name() + "' is not active; nothing plays");
  }
  if (with_children)
    for_each_below(object(), [](ParticleEffect& p) {
      if (p.active_and_enabled()) p.play(false);
    });
}

void ParticleEffect::stop(bool with_children) {
  playing_ = false;
  if (with_children) for_each_below(object(), [](ParticleEffect& p) { p.stop(false); });
}

bool ParticleEffect::is_playing() const {
  if (!playing_) return false;
  if (loop) return true;
  return engine().time() - started_at_ < static_cast<double>(duration) - kTimeSlack;
}

float ParticleEffect::playback_time() const {
  if (!is_playing()) return 0;
  double t = engine().time() - started_at_;
  if (loop && duration > 0) t = std::fmod(t, static_cast<double>(duration));
  return static_cast<float>(t);
}

void ParticleEffect::on_disable() { playing_ = false; }

}  // namespace ud
