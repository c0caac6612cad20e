// The sound card output: an SDL audio callback that pulls the mixer's voices, float stereo.
#pragma once

#include <memory>
#include <string_view>

#include "platform/audio.h"

namespace ud {

/// Plays the mixer through SDL's default audio device. Needs SDL's audio subsystem, which
/// start() brings up and stop() takes down again.
class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput();
  /// Stops first, so the callback never outlives the output.
  ~SdlAudioOutput() override;
  /// Opens the default device at 48 kHz (or the device's own rate, 44.1 kHz usually), two
  /// float channels, and starts the callback; the reason says why there is no sound.
  Status start(Mixer& mixer) override;
  /// Closes the device; no callback runs once it returns.
  void stop() override;
  /// "sdl".
  std::string_view name() const override { return "sdl"; }
  /// Frames per second the device plays at, in Hz; 0 until started.
  int rate() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ud
