// The floating number where a shot hit a zombie: it rises from a slightly random start, fades
// within two thirds of a second and removes itself after 1.5 seconds, coloured by the hit.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class DAMAGE_NUM_Script : public Component {
 public:
  /// The number's label; on the template's own object.
  Text* Damage_Num = nullptr;
  /// True from Damage_Num_Init on: the number rises and fades.
  bool Operation_Check = false;
  /// Where the number rises to: screen pixels from the bottom left (z is the depth, unused).
  Vec3 Target_Pos;
  /// Current opacity, 1 down to 0.
  float Color_Alpha = 1;
  bool Critical_Check = false;
  bool Weak_Point_Check = false;

  /// Starts the number `_Damage_Num` (decimal digits, no grouping) just above the screen point
  /// `Start_Pos` (pixels; z, the depth, is kept), and schedules its object's removal in 1.5 s.
  /// Numbers still showing that it would cover are lifted a line over it.
  void Damage_Num_Init(Vec3 Start_Pos, int _Damage_Num, bool _Critical_Check, bool _Weak_Point_Check);
  /// One step: closes the share of the way to Target_Pos that the frame's game seconds make,
  /// fades by 1.5 per second and tints by the kind of hit (weak point yellow, critical red,
  /// otherwise white).
  void Num_Move_Operation();

  /// The number's screen point, pixels from the bottom left (z the depth it was given).
  Vec3 Screen_Pos() const;

 protected:
  void tick() override {
    if (Operation_Check) Num_Move_Operation();
  }

 private:
  void Place(Vec3 screen);
  void Tint();
  /// Lifts the numbers still showing that this one would cover, and those above them, so that
  /// each stands a line over the one below.
  void Make_Room();
  float depth_ = 0;
};

}  // namespace ud
