// Lets an animated object play sounds of the player's clip list on its own audio source, from
// its clip events ("Sound_One_Play" / "Sound_Loop_Play" with the index as the argument).
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"

namespace ud {

class Sound_Event : public Component {
 public:
  /// The audio source on this component's own object, found at creation.
  AudioSource* Audio_Source = nullptr;

  Sound_Event();
  void Sound_One_Play(int Sound_Index);
  void Sound_Loop_Play(int Sound_Index);

 protected:
  void on_create() override;
};

}  // namespace ud
