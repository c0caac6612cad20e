// The look of a few scene widgets that the engine leaves to the scene: captions and flashes that
// fade out after they are shown, and the flashbang's white-out following its particle effect.
#pragma once

#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace ud::content {

/// Each time its object is shown: the images and texts on it and below it keep their colour for
/// `hold` seconds, then fade out over `fade` seconds (real time, so slow motion does not stretch
/// the look). The object stays shown; the game's code hides it.
class Fade_View : public Component {
 public:
  float hold = 1;
  float fade = 0.5f;

 protected:
  void on_create() override;
  void on_enable() override;
  void tick() override;

 private:
  void apply(float factor);
  std::vector<Image*> images_;
  std::vector<float> image_alpha_;
  std::vector<Text*> texts_;
  std::vector<float> text_alpha_;
  float elapsed_ = 0;
};

/// A full-screen image that shows while `effect` plays, fading from its own alpha to nothing
/// over the play.
class Flash_View : public Component {
 public:
  ParticleEffect* effect = nullptr;
  Image* image = nullptr;
  float peak_alpha = 1;

 protected:
  void on_enable() override { follow(); }
  void late_tick() override { follow(); }

 private:
  void follow();
};

}  // namespace ud::content
