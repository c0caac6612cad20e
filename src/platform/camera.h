// The camera and rendering side of the engine: for now the particle effect, whose play state is
// real (it runs on game time); drawing it comes with the 3D view.
#pragma once

#include "platform/engine.h"

namespace ud {

/// A particle effect on a scene object. A play lasts `duration` seconds of game time, or goes on
/// until stopped while `loop` is on; the effect stops when its object stops being live.
class ParticleEffect : public Component {
 public:
  /// Seconds of game time one play lasts, > 0 (0 or less ends a non-looping play at once).
  float duration = 1;
  /// While on, a play goes on past its duration until stop().
  bool loop = false;

  /// Starts the effect from its beginning; with_children also every live, enabled effect on the
  /// objects below this one. Nothing plays (and a warning is logged) while this one is not active.
  void play(bool with_children = true);
  /// Stops the effect at once; with_children also every effect on the objects below this one.
  void stop(bool with_children = true);
  /// True from play() until stop(), or until `duration` seconds of game time passed when not looping.
  bool is_playing() const;
  /// Seconds of game time into the current play (wrapping at `duration` when looping); 0 when stopped.
  float playback_time() const;

 protected:
  /// Stops the effect: an effect that is not live shows nothing.
  void on_disable() override;

 private:
  bool playing_ = false;
  double started_at_ = 0;  // engine game time of the last play()
};

}  // namespace ud
