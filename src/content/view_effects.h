// The look of a few scene widgets that the engine leaves to the scene: captions and flashes that
// fade out after they are shown, the day-1 tip that goes once it has taught, the off-screen
// arrow kept at the screen's edge, the flashbang's white-out following its particle effect, a
// gun's price, the day's score, and the day arrows drawn disabled while there is no other day to
// choose.
#pragma once

#include <array>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ref.h"
#include "platform/ui.h"

namespace ud {
class GAMEPLAY_Script;
class LANGUAGE_Script;
}  // namespace ud

namespace ud::content {

/// The images and texts on an object and below it, with the alpha each was built with, so they
/// can be faded together and brought back.
class Faded_Parts {
 public:
  void capture(const SceneObject& root);
  /// Each part at `factor` (0..1) of its built alpha.
  void apply(float factor);

 private:
  std::vector<Image*> images_;
  std::vector<float> image_alpha_;
  std::vector<Text*> texts_;
  std::vector<float> text_alpha_;
};

/// Each time its object is shown: the images and texts on it and below it keep their colour for
/// `hold` seconds, then fade out over `fade` seconds (real time, so slow motion does not stretch
/// the look). The object stays shown; the game's code hides it.
class Fade_View : public Component {
 public:
  float hold = 1;
  float fade = 0.5f;
  /// True for a flash: the reduced-flashes option dims it.
  bool flash = false;

 protected:
  void on_create() override { parts_.capture(object()); }
  void on_enable() override;
  void tick() override;

 private:
  float strength();
  Faded_Parts parts_;
  float elapsed_ = 0;
};

/// The day-1 tip, shown by the game's code at the start of the day, lets the street show again
/// once it has taught its lesson: after the day's first kill, or after `aim_seconds` of aiming
/// (a finger held on the view in play), it fades out over `fade` seconds of game time and hides
/// its object. Each showing starts afresh.
class Help_View : public Component {
 public:
  Ref<GAMEPLAY_Script> game;
  float aim_seconds = 6;
  float fade = 0.5f;

 protected:
  void on_create() override { parts_.capture(object()); }
  void on_enable() override;
  void tick() override;

 private:
  Faded_Parts parts_;
  float aimed_ = 0;
  float faded_ = 0;
  bool leaving_ = false;
};

/// Says how to work the game in the way of the device used last: the label below its object
/// (through its language script) shows text `index[0]` after a finger or the mouse, `index[1]`
/// after a key, `index[2]` after a pad. Where the index is -1 the label and the image on the
/// view's own object are switched off until another device leads. Followed every frame.
class Input_Hint_View : public Component {
 public:
  std::array<int, 3> index{-1, -1, -1};

 protected:
  void on_create() override;
  void on_enable() override { follow(true); }
  void tick() override { follow(false); }

 private:
  void follow(bool always);
  LANGUAGE_Script* label_ = nullptr;
  Image* image_ = nullptr;
  InputSource shown_ = InputSource::Touch;
};

/// A full-screen image that shows while `effect` plays, fading from `peak_alpha` (dimmed by the
/// reduced-flashes option) to nothing over the play.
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

/// Each time its object is shown, writes the price of gun-list entry `entry` on `text`, with
/// thousands commas, from the configured prices.
class Price_View : public Component {
 public:
  int entry = 0;
  Text* text = nullptr;

 protected:
  void on_enable() override;
};

/// Each time its object is shown, writes the day's score so far (`Player_Score` of `game`) on
/// `text`, with thousands commas.
class Day_Score_View : public Component {
 public:
  Ref<GAMEPLAY_Script> game;
  Text* text = nullptr;

 protected:
  void on_enable() override;
};

/// Keeps the off-screen arrow, which the zombie turns to point at itself, at the screen's edge:
/// on the side it points to, as high as a line from the crosshair in its direction meets that
/// side, held within the band the play screen keeps free there (kSideBandBottom..kSideBandTop).
/// Its object hangs centred under the UI root.
class Edge_Arrow_View : public Component {
 public:
  /// Canvas units between the arrow and the screen's edge.
  float margin = 10;

 protected:
  void on_enable() override { follow(); }
  void late_tick() override { follow(); }

 private:
  void follow();
};

/// Draws a day arrow disabled (its plate and label faded) while the player has reached only
/// day 1, where the arrow has no other day to step to; it still takes the finger, as the game's
/// code leaves the day at 1 then.
class Day_Arrow_View : public Component {
 public:
  Image* plate = nullptr;
  Text* label = nullptr;
  /// How much of their colour's alpha the plate and label keep while disabled.
  float disabled_alpha = 0.35f;
  /// True while drawn disabled.
  bool disabled() const { return disabled_; }

 protected:
  void on_create() override;
  void on_enable() override { follow(); }
  void late_tick() override { follow(); }

 private:
  void follow();
  float plate_alpha_ = 1;
  float label_alpha_ = 1;
  bool disabled_ = false;
};

}  // namespace ud::content
