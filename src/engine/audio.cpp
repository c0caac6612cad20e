// Sound: WAV decoding through SDL, audio sources and the mixer that advances and renders their
// voices. The game's thread and the output's thread share the voices under one mutex.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/audio.h"

namespace ud {

namespace {

// The output's render position runs on the sound card's clock, the voices' time on the frame's;
// they part only by the output's buffering unless a frame hitched, so past this they are rejoined.
constexpr double kMaxRenderDriftSeconds = 0.25;
// The most channels a clip may have; from_samples and from_wav both refuse more.
constexpr int kMaxChannels = 8;

float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // also maps NaN to 0

// One playing instance of a clip. It shares ownership of the clip, so the samples outlast a source
// that switches to another one. The two positions move separately: advance_voice moves time and
// render_voice moves cursor.
struct Voice {
  std::shared_ptr<AudioClip> clip;
  double time = 0;    // seconds into the clip, what the game sees
  double cursor = 0;  // render position in clip frames, what the output hears
  float gain = 1;     // a one-shot's volume scale
};

// Moves a voice on by dt seconds; false once it has ended.
bool advance_voice(Voice& v, double dt, bool loop) {
  const double length = v.clip->length();
  v.time += dt;
  if (v.time >= length) {
    // A clip without length ends even when looping, since there is nothing to repeat and the fmod
    // below would divide by zero.
    if (!loop || length <= 0) return false;
    // A long frame may pass the end several times: in a 2 second clip a time of 5.5 becomes 1.5.
    v.time = std::fmod(v.time, length);
  }
  const double rate = v.clip->sample_rate();
  const double frames = static_cast<double>(v.clip->frames());
  // Measured in clip frames. It is positive when the output is ahead of the game.
  double drift = v.cursor - v.time * rate;
  // With 1000 frames, a cursor at 990 and a time at frame 10 give a drift of 980. That rounds to
  // one whole loop, leaving -20, so the wrap is not taken for a hitch. An empty clip has already
  // returned, so frames is not zero.
  if (loop) drift -= std::round(drift / frames) * frames;  // either side of the seam is near
  // At 44100 Hz the limit is 11025 frames. Smaller drift is left alone, because moving the cursor
  // makes an audible jump.
  if (std::abs(drift) > kMaxRenderDriftSeconds * rate) v.cursor = v.time * rate;
  return true;
}

// Adds one voice to out, resampling linearly and mapping the clip's channels onto the output's.
void render_voice(Voice& v, bool loop, float gain, float* out, int frames, int channels, int rate) {
  const AudioClip& clip = *v.clip;
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output moves on by 0.5, a 44100 Hz
  // clip on a 22050 Hz output by 2.
  const double step = static_cast<double>(clip.sample_rate()) / rate;
  const size_t n = clip.frames();
  const int in_channels = clip.channels();
  const float* s = clip.samples().data();
  double pos = v.cursor;
  for (int f = 0; f < frames; ++f, pos += step) {
    if (pos >= static_cast<double>(n)) {
      if (!loop || n == 0) {
        // Moves the cursor as if the rest of the block had been rendered, so it keeps pace with
        // the output's clock. The voice is not removed here; that is left to advance_voice.
        pos += step * (frames - f);
        break;
      }
      // fmod keeps the fraction between frames, so the loop goes on without losing its phase, and
      // it copes with a step longer than the clip.
      pos = std::fmod(pos, static_cast<double>(n));
    }
    const size_t i = static_cast<size_t>(pos);
    // The frame to blend towards. At position 3.5 of a 4-frame clip a loop blends frame 3 with
    // frame 0, while a single play holds frame 3.
    const size_t j = i + 1 < n ? i + 1 : (loop ? 0 : i);
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    // Reads one channel between frames i and j: at position 10.25 the result is a quarter of the
    // way from frame 10 to frame 11.
    auto at = [&](int ch) {
      const float a = s[i * in_channels + ch];
      const float b = s[j * in_channels + ch];
      return frac == 0 ? a : a + (b - a) * frac;
    };
    float* o = out + static_cast<size_t>(f) * channels;
    // Mono goes to each output channel at full gain. A mono output gets the average of the clip's
    // channels. Otherwise channels pair up by number and repeat, so stereo on four outputs plays
    // 0, 1, 0, 1, and a six-channel clip on stereo is heard only through its first two.
    if (in_channels == 1) {
      const float value = gain * at(0);
      for (int ch = 0; ch < channels; ++ch) o[ch] += value;
    } else if (channels == 1) {
      float sum = 0;
      for (int ch = 0; ch < in_channels; ++ch) sum += at(ch);
      o[0] += gain * sum / in_channels;
    } else {
      for (int ch = 0; ch < channels; ++ch) o[ch] += gain * at(ch % in_channels);
    }
  }
  v.cursor = pos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips

std::shared_ptr<AudioClip> AudioClip::from_samples(std::string_view name, int sample_rate,
                                                   int channels, std::vector<float> samples) {
  // The samples are interleaved, so their number must divide by the channel count. An empty list
  // passes and makes a clip of no frames, which advance_voice ends at once.
  if (sample_rate <= 0 || channels < 1 || channels > kMaxChannels ||
      samples.size() % static_cast<size_t>(channels) != 0) {
    log_error("audio clip '" + std::string(name) + "': " + std::to_string(samples.size()) +
              " samples at " + std::to_string(sample_rate) + " Hz in " + std::to_string(channels) +
              " channels is not a clip");
    return nullptr;
  }
  return std::shared_ptr<AudioClip>(
      new AudioClip(std::string(name), sample_rate, channels, std::move(samples)));
}

Result<std::shared_ptr<AudioClip>> AudioClip::load(const Engine& engine, std::string_view path) {
  std::string file(path);
  size_t slash = file.rfind('/');
  // Looks for a dot only from the last slash on, so a dot in a folder name does not count:
  // "sfx.v2/step" becomes "sfx.v2/step.wav", while "sfx/step.wav" stays as it is.
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".wav";
  auto bytes = engine.read_bytes(file);
  if (!bytes) return Result<std::shared_ptr<AudioClip>>(bytes.status());
  return from_wav(file, *bytes);
}

// Decodes to floats in the machine's byte order but keeps the file's rate and channel count;
// render_voice adapts those to the output while playing.
Result<std::shared_ptr<AudioClip>> AudioClip::from_wav(std::string_view name, const std::string& bytes) {
  const std::string label = "audio clip '" + std::string(name) + "': ";
  if (bytes.empty()) return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is empty");
  // SDL takes the size as an int, so a larger one would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is too large");
  // Decoding needs no SDL_Init: the loader and the converter only read hints.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return Result<std::shared_ptr<AudioClip>>::Error(label + SDL_GetError());
  SDL_AudioSpec format{};
  Uint8* raw = nullptr;
  Uint32 raw_len = 0;
  // The 1 hands rw to SDL, which closes it on failure as well, so no path here frees it.
  if (!SDL_LoadWAV_RW(rw, 1, &format, &raw, &raw_len))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "not a usable WAV file (" +
                                                     SDL_GetError() + ")");
  // Frees SDL's buffer on each return from here on.
  std::unique_ptr<Uint8, void (*)(Uint8*)> owned(raw, SDL_FreeWAV);
  if (format.channels < 1 || format.channels > kMaxChannels || format.freq <= 0)
    return Result<std::shared_ptr<AudioClip>>::Error(
        label + std::to_string(format.channels) + " channels at " + std::to_string(format.freq) +
        " Hz are not supported");
  // Less than one whole frame counts as no samples; a 16-bit stereo frame is 4 bytes.
  if (raw_len < static_cast<Uint32>(SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file holds no samples");

  SDL_AudioCVT cvt;
  // Rate and channels are the same on both sides, so only the sample format can change. The result
  // is negative on error, 0 if the data already has the target format and 1 if it must be
  // converted.
  const int needed = SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_F32SYS,
                                       format.channels, format.freq);
  if (needed < 0)
    return Result<std::shared_ptr<AudioClip>>::Error(label + "cannot convert its samples (" +
                                                     SDL_GetError() + ")");
  std::vector<float> samples;
  if (needed == 0) {
    samples.resize(raw_len / sizeof(float));
    std::memcpy(samples.data(), raw, samples.size() * sizeof(float));
  } else {
    // SDL converts in place, so the buffer must hold the input times len_mult; 16-bit samples
    // turned into floats need twice their size. The limit keeps that product within an int.
    if (raw_len > static_cast<Uint32>(INT_MAX / cvt.len_mult))
      return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is too large");
    std::vector<Uint8> work(static_cast<size_t>(raw_len) * cvt.len_mult);
    std::memcpy(work.data(), raw, raw_len);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(raw_len);
    if (SDL_ConvertAudio(&cvt) < 0)
      return Result<std::shared_ptr<AudioClip>>::Error(label + "cannot convert its samples (" +
                                                       SDL_GetError() + ")");
    // len_cvt is the converted length in bytes, which can be less than the work buffer holds.
    samples.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  }
  // Seven stereo samples become six; from_samples would refuse the odd one.
  samples.resize(samples.size() - samples.size() % format.channels);  // whole frames only
  if (samples.empty())
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file holds no samples");
  return from_samples(name, format.freq, format.channels, std::move(samples));
}

// ---------------------------------------------------------------------------------------------
// The mixer's state

struct Mixer::Impl {
  // What the mixer holds for one source. volume and loop are copies taken under the mutex, so mix,
  // running on the output's thread, does not read source fields the game may be changing. There is
  // at most one main voice, replaced by play, while one-shots pile up beside it.
  struct Track {
    AudioSource* source;
    float volume;  // the source's, as of the last advance or play
    bool loop;
    std::optional<Voice> main;
    std::vector<Voice> one_shots;
  };
  // Mutable so that the const counting methods can lock it.
  mutable std::mutex mutex;
  std::vector<Track> tracks;  // in registration order, so mixing sums in a fixed order

  // Call with the mutex held. The pointer is good only until a track is added or removed, as
  // either can move the others.
  Track* find(const AudioSource* s) {
    for (Track& t : tracks)
      if (t.source == s) return &t;
    return nullptr;
  }
};

// Starts with an output that discards sound, so output_ is not null and the other methods use it
// without a test.
Mixer::Mixer() : impl_(std::make_unique<Impl>()), output_(std::make_unique<DiscardAudioOutput>()) {}

Mixer::~Mixer() {
  // Stopped before the mutex is taken: an output that waits for its current mix to finish would
  // otherwise wait for a lock held here.
  output_->stop();
  std::lock_guard lock(impl_->mutex);
  // Sources that outlive the mixer must not reach back into it.
  for (Impl::Track& t : impl_->tracks) t.source->mixer_ = nullptr;
}

void Mixer::advance(float real_seconds) {
  // A negative or NaN step counts as zero, yet the volumes and loop flags below are still
  // refreshed.
  const double dt = real_seconds > 0 ? real_seconds : 0;
  std::lock_guard lock(impl_->mutex);
  for (Impl::Track& t : impl_->tracks) {
    t.volume = unit(t.source->volume);
    t.loop = t.source->loop;
    if (t.main && !advance_voice(*t.main, dt, t.loop)) t.main.reset();
    // One-shots ignore the source's loop flag and leave the list as they end.
    std::erase_if(t.one_shots, [&](Voice& v) { return !advance_voice(v, dt, false); });
  }
}

void Mixer::mix(float* out, int frames, int channels, int rate) {
  if (!out || frames <= 0 || channels <= 0) return;
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  // Cleared first because render_voice adds to what is there, and so that an unusable rate yields
  // silence instead of old memory.
  std::fill(out, out + count, 0.0f);
  if (rate <= 0) return;
  std::lock_guard lock(impl_->mutex);
  for (Impl::Track& t : impl_->tracks) {
    if (t.main) render_voice(*t.main, t.loop, t.volume, out, frames, channels, rate);
    // A one-shot follows the source's current volume times its own scale: 0.5 and 0.8 give 0.4.
    for (Voice& v : t.one_shots) render_voice(v, false, t.volume * v.gain, out, frames, channels, rate);
  }
  // Voices are summed without scaling, so two at 0.7 reach 1.4 and are cut to 1.
  for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::source_count() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->tracks.size());
}

int Mixer::voice_count() const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const Impl::Track& t : impl_->tracks) n += (t.main ? 1 : 0) + t.one_shots.size();
  return static_cast<int>(n);
}

// Replaces the output; null selects the discarding one. If the new output fails to start, a
// discarding one takes its place and the failed status is returned, so the game can go on without
// sound.
Status Mixer::set_output(std::unique_ptr<AudioOutput> output) {
  // The old output stops first, so that two outputs never pull from the mixer and move the cursors
  // at once.
  output_->stop();
  output_ = output ? std::move(output) : std::make_unique<DiscardAudioOutput>();
  Status started = output_->start(*this);
  if (!started) {
    log_warning("audio output '" + std::string(output_->name()) + "' failed to start (" +
                started.reason() + "); sound is discarded");
    output_ = std::make_unique<DiscardAudioOutput>();
  }
  return started;
}

// The reference holds until set_output replaces the output.
AudioOutput& Mixer::output() { return *output_; }

// ---------------------------------------------------------------------------------------------
// Audio sources

AudioSource::~AudioSource() {
  // Covers a source destroyed without on_destroy. mixer_ is null if on_destroy ran or the mixer
  // went first.
  if (!mixer_) return;
  std::lock_guard lock(mixer_->impl_->mutex);
  std::erase_if(mixer_->impl_->tracks, [this](const Mixer::Impl::Track& t) { return t.source == this; });
}

// Registers the source once; further calls do nothing. mixer_ is set only after the track exists,
// so a non-null mixer_ means find succeeds, and play and play_one_shot rely on that.
void AudioSource::join_mixer() {
  if (mixer_) return;
  Mixer& m = engine().mixer();
  std::lock_guard lock(m.impl_->mutex);
  m.impl_->tracks.push_back({this, unit(volume), loop, std::nullopt, {}});
  mixer_ = &m;
}

void AudioSource::on_create() {
  join_mixer();
  if (play_on_create) {
    // A source made on a hidden object starts when the object is first shown.
    if (active_and_enabled())
      play();
    else
      start_pending_ = true;
  }
}

// Uses up the start that on_create put off. The flag is cleared, so later enabling does not play
// again by itself.
void AudioSource::on_enable() {
  if (!start_pending_) return;
  start_pending_ = false;
  play();
}

// Disabling drops the voices instead of pausing them, so enabling again does not resume them.
void AudioSource::on_disable() { stop(); }

void AudioSource::on_destroy() {
  start_pending_ = false;
  if (!mixer_) return;
  std::lock_guard lock(mixer_->impl_->mutex);
  std::erase_if(mixer_->impl_->tracks, [this](const Mixer::Impl::Track& t) { return t.source == this; });
  // With this cleared, the destructor returns at once.
  mixer_ = nullptr;
}

void AudioSource::play() {
  if (!active_and_enabled()) {
    log_warning("audio source on '" + object().name() + "' is not active; nothing plays");
    return;
  }
  join_mixer();  // played by a neighbour's hook before this one's on_create ran
  // A lock that can be released early, so the warning below is logged without holding up the
  // output's thread.
  std::unique_lock lock(mixer_->impl_->mutex);
  Mixer::Impl::Track* t = mixer_->impl_->find(this);
  t->volume = unit(volume);
  t->loop = loop;
  // Playing without a clip still ends the main voice that was running.
  if (!clip) {
    t->main.reset();
    lock.unlock();
    log_warning("audio source on '" + object().name() + "' has no clip to play");
    return;
  }
  // Starts from the beginning, replacing a main voice still playing and leaving one-shots alone.
  // Its gain stays 1, as mix applies only the track's volume to it.
  t->main = Voice{clip, 0, 0, 1};
}

// Plays a clip over whatever already sounds, without touching the source's own clip or main voice.
// The scale is held between 0 and 1, so it can only soften.
void AudioSource::play_one_shot(std::shared_ptr<AudioClip> one_shot, float volume_scale) {
  if (!active_and_enabled()) {
    log_warning("audio source on '" + object().name() + "' is not active; nothing plays");
    return;
  }
  if (!one_shot) {
    log_warning("audio source on '" + object().name() + "' was given no clip to play once");
    return;
  }
  join_mixer();
  std::lock_guard lock(mixer_->impl_->mutex);
  Mixer::Impl::Track* t = mixer_->impl_->find(this);
  t->volume = unit(volume);
  t->one_shots.push_back(Voice{std::move(one_shot), 0, 0, unit(volume_scale)});
}

void AudioSource::stop() {
  // Also cancels a start still waiting for on_enable.
  start_pending_ = false;
  if (!mixer_) return;
  std::lock_guard lock(mixer_->impl_->mutex);
  if (Mixer::Impl::Track* t = mixer_->impl_->find(this)) {
    t->main.reset();
    // The track itself stays registered, so the source can play again without joining anew.
    t->one_shots.clear();
  }
}

// One-shots count too, so this can be true while playback_time is 0.
bool AudioSource::is_playing() const { return voice_count() > 0; }

int AudioSource::voice_count() const {
  if (!mixer_) return 0;
  std::lock_guard lock(mixer_->impl_->mutex);
  const Mixer::Impl::Track* t = mixer_->impl_->find(this);
  return t ? (t->main ? 1 : 0) + static_cast<int>(t->one_shots.size()) : 0;
}

double AudioSource::playback_time() const {
  if (!mixer_) return 0;
  std::lock_guard lock(mixer_->impl_->mutex);
  const Mixer::Impl::Track* t = mixer_->impl_->find(this);
  // Reports the main voice only, in the game's time and not the render position, so it changes per
  // advance. It wraps with a loop and is 0 when nothing plays.
  return t && t->main ? t->main->time : 0;
}

}  // namespace ud
