// Sound: clips decoded from WAV files, audio sources on scene objects, and the mixer that moves
// their voices on by real time (true state even headless) and renders them for an output.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace ud {

/// Decoded sound: interleaved float samples in -1..1 at the file's own rate and channel count.
/// Immutable once made, so the audio thread may read it while the game holds it.
class AudioClip {
 public:
  /// Decodes a WAV file's bytes (what SDL reads: PCM, float, ADPCM, A-law, mu-law; 1..8
  /// channels); the reason says what is wrong with the file.
  static Result<std::shared_ptr<AudioClip>> from_wav(std::string_view name, const std::string& bytes);
  /// Reads and decodes the WAV resource at `path` under the engine's assets root (".wav" is
  /// added when the path has no extension); the clip is named by the path.
  static Result<std::shared_ptr<AudioClip>> load(const Engine& engine, std::string_view path);
  /// A clip from samples already made: rate in Hz (> 0), 1..8 channels, samples interleaved and
  /// a whole number of frames. nullptr (and a log line) when any of that does not hold.
  static std::shared_ptr<AudioClip> from_samples(std::string_view name, int sample_rate, int channels,
                                                 std::vector<float> samples);

  /// The name given when it was made (usually its resource path).
  const std::string& name() const { return name_; }
  /// Frames per second, in Hz.
  int sample_rate() const { return sample_rate_; }
  /// Samples per frame, 1..8.
  int channels() const { return channels_; }
  /// Every sample, frame after frame.
  const std::vector<float>& samples() const { return samples_; }
  /// Number of frames (samples per channel).
  size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
  /// Real length in seconds: frames / sample rate.
  double length() const { return static_cast<double>(frames()) / sample_rate_; }

 private:
  AudioClip(std::string name, int rate, int channels, std::vector<float> samples)
      : name_(std::move(name)), sample_rate_(rate), channels_(channels), samples_(std::move(samples)) {}
  std::string name_;
  int sample_rate_;
  int channels_;
  std::vector<float> samples_;
};

/// A sound emitter on a scene object. Its main voice plays `clip` (looping when `loop` is on);
/// one-shots are extra voices that overlap it. Everything stops when the object stops being
/// live, the component is disabled, or it goes.
class AudioSource : public Component {
 public:
  /// The source's own clip, played by play().
  std::shared_ptr<AudioClip> clip;
  /// The main voice starts over at its end while on; switched off, it ends at its next end.
  bool loop = false;
  /// Gain of every voice of this source, 0..1 (clamped); read by the mixer each frame.
  float volume = 1;
  /// Starts `clip` when the component is created (or when it first becomes live, if hidden).
  /// Started so, it is heard from the frame's audio step on, at the volume the frame left it:
  /// whoever made it sets it up first.
  bool play_on_create = false;

  /// Leaves the mixer, if still registered.
  ~AudioSource() override;

  /// Restarts `clip` from 0 on the main voice; one-shots carry on. Nothing plays (and a warning
  /// is logged) without a clip or while the source is not active.
  void play();
  /// Plays `one_shot` once on an extra voice at volume × volume_scale (0..1, clamped), over
  /// whatever already plays; `loop` does not apply to it.
  void play_one_shot(std::shared_ptr<AudioClip> one_shot, float volume_scale = 1);
  /// Stops every voice of this source at once.
  void stop();
  /// True while any voice of this source plays.
  bool is_playing() const;
  /// Voices playing now: the main one and the one-shots, 0 when silent.
  int voice_count() const;
  /// Seconds into the main voice's clip (0..length, back to 0 at each loop); 0 when it is silent.
  double playback_time() const;

 protected:
  /// Registers with the engine's mixer; starts `clip` when play_on_create and live.
  void on_create() override;
  /// Starts a play_on_create that waited for the object to be shown.
  void on_enable() override;
  /// Stops every voice: a source that is not live is silent.
  void on_disable() override;
  /// Stops and leaves the mixer.
  void on_destroy() override;

 private:
  friend class Mixer;
  /// Takes a free slot in the engine's mixer, once.
  void join_mixer();
  /// Gives the slot back, with every voice; nothing when not registered.
  void leave_mixer();
  /// play(); `held`: the output hears it only from the mixer's next advance.
  void start(bool held);
  Mixer* mixer_ = nullptr;  // set while registered
  int slot_ = -1;           // the place of its track in the mixer, while registered
  bool start_pending_ = false;
};

/// Where mixed sound goes: a sound card's callback, or nowhere.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  /// Starts pulling sound from `mixer` (through Mixer::mix, possibly on another thread).
  virtual Status start(Mixer& mixer) = 0;
  /// Stops pulling; once it returns, no call into the mixer is in progress.
  virtual void stop() = 0;
  /// A short name for logs, e.g. "discard".
  virtual std::string_view name() const = 0;
};

/// The headless output: nothing is rendered, the voices still advance as real state.
class DiscardAudioOutput : public AudioOutput {
 public:
  /// Always succeeds; the mixer is never called.
  Status start(Mixer&) override { return Status::Ok(); }
  /// Nothing to stop.
  void stop() override {}
  /// "discard".
  std::string_view name() const override { return "discard"; }
};

/// Every registered source's voices: advanced by the frame's real time, rendered on request.
/// The engine owns one. Sources and the mixer are used from the game's thread (the one that
/// steps the engine) while an output's thread calls mix(): a source reaches its own track in
/// constant time, and mix() holds the voices' lock only while it copies them, so the game never
/// waits for a render.
class Mixer {
 public:
  /// No sources, discarding output.
  Mixer();
  /// Stops the output first, then lets go of the sources that are still registered.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  /// Moves every voice on by `real_seconds` (>= 0; less or NaN counts as 0): voices past their
  /// clip's length end, looping main voices wrap. Also takes each source's volume and loop flag.
  void advance(float real_seconds);
  /// Overwrites out[0 .. frames × channels) with the voices mixed at their sources' volumes,
  /// interleaved, at `rate` Hz (clips are resampled and their channels mapped); clipped to
  /// -1..1. Moves only the render position, not the voices' game-visible time. Calls from
  /// several threads take turns.
  void mix(float* out, int frames, int channels, int rate);

  /// Sources registered now.
  int source_count() const;
  /// Voices playing now, over all sources.
  int voice_count() const;

  /// Replaces the output (nullptr: discard), stopping the old one first. When the new one fails
  /// to start, the mixer falls back to discarding and returns the reason.
  Status set_output(std::unique_ptr<AudioOutput> output);
  /// The output in use.
  AudioOutput& output();

 private:
  friend class AudioSource;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<AudioOutput> output_;
};

}  // namespace ud
