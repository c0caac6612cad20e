// Sound: WAV decoding through SDL, audio sources and the mixer that advances and renders their
// voices. The output's thread holds the voices' mutex only to copy them; it renders the copy.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/audio.h"

namespace ud {

namespace {

// The output's render position runs on the sound card's clock, the voices' time on the frame's;
// they part only by the output's buffering unless a frame hitched, so past this they are rejoined.
constexpr double kMaxRenderDriftSeconds = 0.25;
constexpr int kMaxChannels = 8;

float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // also maps NaN to 0

struct Voice {
  std::shared_ptr<AudioClip> clip;
  uint64_t id = 0;    // unique in its mixer, so a render's result finds its voice again
  double time = 0;    // seconds into the clip, what the game sees
  double cursor = 0;  // render position in clip frames, what the output hears
  float gain = 1;     // a one-shot's volume scale
  bool held = false;  // not rendered before the next advance (a source that started by itself)
};

// Moves a voice on by dt seconds; false once it has ended.
bool advance_voice(Voice& v, double dt, bool loop) {
  const double length = v.clip->length();
  v.time += dt;
  if (v.time >= length) {
    if (!loop || length <= 0) return false;
    v.time = std::fmod(v.time, length);
  }
  return true;
}

// Where to render a voice from: its last render position, or the game's time when a hitch
// parted them.
double rejoined(const AudioClip& clip, double cursor, double time, bool loop) {
  const double rate = clip.sample_rate();
  const double limit = kMaxRenderDriftSeconds * rate;
  double drift = cursor - time * rate;
  if (std::abs(drift) <= limit) return cursor;
  if (loop) {
    const double frames = static_cast<double>(clip.frames());
    drift -= std::round(drift / frames) * frames;  // either side of the seam is near
    if (std::abs(drift) <= limit) return cursor;
  }
  return time * rate;
}

// Adds one voice from `cursor` (in clip frames) to out, resampling linearly and mapping the
// clip's channels onto the output's; returns where it stopped.
double render_voice(const AudioClip& clip, double cursor, bool loop, float gain, float* out, int frames,
                    int channels, int rate) {
  const double step = static_cast<double>(clip.sample_rate()) / rate;
  const size_t n = clip.frames();
  const int in_channels = clip.channels();
  const float* s = clip.samples().data();
  double pos = cursor;
  for (int f = 0; f < frames; ++f, pos += step) {
    if (pos >= static_cast<double>(n)) {
      if (!loop || n == 0) {
        pos += step * (frames - f);
        break;
      }
      pos = std::fmod(pos, static_cast<double>(n));
    }
    const size_t i = static_cast<size_t>(pos);
    const size_t j = i + 1 < n ? i + 1 : (loop ? 0 : i);
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    auto at = [&](int ch) {
      const float a = s[i * in_channels + ch];
      const float b = s[j * in_channels + ch];
      return frac == 0 ? a : a + (b - a) * frac;
    };
    float* o = out + static_cast<size_t>(f) * channels;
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
  return pos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips

std::shared_ptr<AudioClip> AudioClip::from_samples(std::string_view name, int sample_rate,
                                                   int channels, std::vector<float> samples) {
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
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".wav";
  auto bytes = engine.read_bytes(file);
  if (!bytes) return Result<std::shared_ptr<AudioClip>>(bytes.status());
  return from_wav(file, *bytes);
}

Result<std::shared_ptr<AudioClip>> AudioClip::from_wav(std::string_view name, const std::string& bytes) {
  const std::string label = "audio clip '" + std::string(name) + "': ";
  if (bytes.empty()) return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is empty");
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is too large");
  // Decoding needs no SDL_Init: the loader and the converter only read hints.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return Result<std::shared_ptr<AudioClip>>::Error(label + SDL_GetError());
  SDL_AudioSpec format{};
  Uint8* raw = nullptr;
  Uint32 raw_len = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &format, &raw, &raw_len))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "not a usable WAV file (" +
                                                     SDL_GetError() + ")");
  std::unique_ptr<Uint8, void (*)(Uint8*)> owned(raw, SDL_FreeWAV);
  if (format.channels < 1 || format.channels > kMaxChannels || format.freq <= 0)
    return Result<std::shared_ptr<AudioClip>>::Error(
        label + std::to_string(format.channels) + " channels at " + std::to_string(format.freq) +
        " Hz are not supported");
  if (raw_len < static_cast<Uint32>(SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels))
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file holds no samples");

  SDL_AudioCVT cvt;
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
    if (raw_len > static_cast<Uint32>(INT_MAX / cvt.len_mult))
      return Result<std::shared_ptr<AudioClip>>::Error(label + "the file is too large");
    std::vector<Uint8> work(static_cast<size_t>(raw_len) * cvt.len_mult);
    std::memcpy(work.data(), raw, raw_len);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(raw_len);
    if (SDL_ConvertAudio(&cvt) < 0)
      return Result<std::shared_ptr<AudioClip>>::Error(label + "cannot convert its samples (" +
                                                       SDL_GetError() + ")");
    samples.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  }
  samples.resize(samples.size() - samples.size() % format.channels);  // whole frames only
  if (samples.empty())
    return Result<std::shared_ptr<AudioClip>>::Error(label + "the file holds no samples");
  return from_samples(name, format.freq, format.channels, std::move(samples));
}

// ---------------------------------------------------------------------------------------------
// The mixer's state

struct Mixer::Impl {
  struct Track {
    AudioSource* source = nullptr;  // null: a free slot
    float volume = 1;               // the source's, as of the last advance or play
    bool loop = false;
    std::optional<Voice> main;
    std::vector<Voice> one_shots;
  };
  // A voice as one render takes it, and where that render left it.
  struct Take {
    const AudioClip* clip;  // kept alive by its voice, or by `retired` once the voice is gone
    uint64_t voice;
    uint32_t slot;
    bool loop;
    float gain;
    double time;    // the game's, as of the take
    double cursor;  // the render position: where the last render left it, then where this one did
  };

  // The game's side: changed only by the game's thread, under `mutex`, which the output holds
  // only to take the voices and hand back their cursors (the one field it writes).
  mutable std::mutex mutex;
  std::vector<Track> tracks;  // a source's slot is its place here for as long as it is registered
  std::vector<uint32_t> free_slots;
  int sources = 0;
  uint64_t next_voice = 1;
  // Clips of voices that went, which a render may still be reading: let go of once none is.
  std::vector<std::shared_ptr<AudioClip>> retired;
  std::atomic<bool> rendering{false};  // set with a take, cleared when its render is done

  // The output's side: one render at a time; the game never waits on this lock.
  std::mutex render_mutex;
  std::vector<Take> taken;  // the last render's voices, their cursors not yet handed back
  std::vector<std::shared_ptr<AudioClip>> releasing;  // retired clips no render reads any more

  Track& track(int slot) { return tracks[static_cast<size_t>(slot)]; }

  Voice make_voice(std::shared_ptr<AudioClip> clip, float gain) {
    return Voice{std::move(clip), next_voice++, 0, 0, gain};
  }

  // Under `mutex`: the voice goes; its clip waits in `retired`.
  void retire(Voice& v) { retired.push_back(std::move(v.clip)); }
  void retire_all(Track& t) {
    if (t.main) retire(*t.main);
    t.main.reset();
    for (Voice& v : t.one_shots) retire(v);
    t.one_shots.clear();
  }

  Voice* find_voice(uint32_t slot, uint64_t id) {
    Track& t = tracks[slot];
    if (t.main && t.main->id == id) return &*t.main;
    for (Voice& v : t.one_shots)
      if (v.id == id) return &v;
    return nullptr;  // ended, stopped or replaced since; a reused slot has new ids
  }

  // Hands back where the last render left each voice that still plays, then copies every voice
  // for the next render. The render before is over, so the clips retired so far are free to go.
  void take_voices() {
    std::lock_guard lock(mutex);
    rendering.store(true, std::memory_order_relaxed);  // ordered by the lock for advance()
    for (const Take& t : taken)
      if (Voice* v = find_voice(t.slot, t.voice)) v->cursor = t.cursor;
    taken.clear();
    for (uint32_t slot = 0; slot < tracks.size(); ++slot) {
      const Track& t = tracks[slot];
      if (t.main && !t.main->held)
        taken.push_back({t.main->clip.get(), t.main->id, slot, t.loop, t.volume, t.main->time, t.main->cursor});
      for (const Voice& v : t.one_shots)
        taken.push_back({v.clip.get(), v.id, slot, false, t.volume * v.gain, v.time, v.cursor});
    }
    releasing.swap(retired);
  }
};

Mixer::Mixer() : impl_(std::make_unique<Impl>()), output_(std::make_unique<DiscardAudioOutput>()) {}

Mixer::~Mixer() {
  output_->stop();
  std::lock_guard lock(impl_->mutex);
  // Sources that outlive the mixer must not reach back into it.
  for (Impl::Track& t : impl_->tracks) {
    if (!t.source) continue;
    t.source->mixer_ = nullptr;
    t.source->slot_ = -1;
  }
}

void Mixer::advance(float real_seconds) {
  const double dt = real_seconds > 0 ? real_seconds : 0;
  Impl& m = *impl_;
  std::vector<std::shared_ptr<AudioClip>> unused;  // let go of after the lock
  std::lock_guard lock(m.mutex);
  for (Impl::Track& t : m.tracks) {
    if (!t.source) continue;
    t.volume = unit(t.source->volume);
    t.loop = t.source->loop;
    if (t.main) t.main->held = false;
    if (t.main && !advance_voice(*t.main, dt, t.loop)) {
      m.retire(*t.main);
      t.main.reset();
    }
    std::erase_if(t.one_shots, [&](Voice& v) {
      if (advance_voice(v, dt, false)) return false;
      m.retire(v);
      return true;
    });
  }
  // With no render under way the next take copies only live voices: nothing reads these.
  if (!m.rendering.load(std::memory_order_acquire)) unused.swap(m.retired);
}

void Mixer::mix(float* out, int frames, int channels, int rate) {
  if (!out || frames <= 0 || channels <= 0) return;
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  std::fill(out, out + count, 0.0f);
  if (rate <= 0) return;
  Impl& m = *impl_;
  std::lock_guard render(m.render_mutex);
  m.take_voices();
  m.releasing.clear();  // outside the game's lock
  for (Impl::Take& t : m.taken) {
    const double from = rejoined(*t.clip, t.cursor, t.time, t.loop);
    t.cursor = render_voice(*t.clip, from, t.loop, t.gain, out, frames, channels, rate);
  }
  m.rendering.store(false, std::memory_order_release);
  for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::source_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sources;
}

int Mixer::voice_count() const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const Impl::Track& t : impl_->tracks) n += (t.main ? 1 : 0) + t.one_shots.size();
  return static_cast<int>(n);
}

Status Mixer::set_output(std::unique_ptr<AudioOutput> output) {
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

AudioOutput& Mixer::output() { return *output_; }

// ---------------------------------------------------------------------------------------------
// Audio sources

AudioSource::~AudioSource() { leave_mixer(); }

void AudioSource::join_mixer() {
  if (mixer_) return;
  Mixer& m = engine().mixer();
  Mixer::Impl& impl = *m.impl_;
  std::lock_guard lock(impl.mutex);
  uint32_t slot;
  if (!impl.free_slots.empty()) {
    slot = impl.free_slots.back();
    impl.free_slots.pop_back();
  } else {
    slot = static_cast<uint32_t>(impl.tracks.size());
    impl.tracks.emplace_back();
  }
  Mixer::Impl::Track& t = impl.tracks[slot];
  t.source = this;
  t.volume = unit(volume);
  t.loop = loop;
  ++impl.sources;
  mixer_ = &m;
  slot_ = static_cast<int>(slot);
}

void AudioSource::leave_mixer() {
  if (!mixer_) return;
  Mixer::Impl& impl = *mixer_->impl_;
  {
    std::lock_guard lock(impl.mutex);
    Mixer::Impl::Track& t = impl.track(slot_);
    impl.retire_all(t);
    t.source = nullptr;
    impl.free_slots.push_back(static_cast<uint32_t>(slot_));
    --impl.sources;
  }
  mixer_ = nullptr;
  slot_ = -1;
}

void AudioSource::on_create() {
  join_mixer();
  if (play_on_create) {
    // A source made on a hidden object starts when the object is first shown.
    if (active_and_enabled())
      start(true);
    else
      start_pending_ = true;
  }
}

void AudioSource::on_enable() {
  if (!start_pending_) return;
  start_pending_ = false;
  start(true);
}

void AudioSource::on_disable() { stop(); }

void AudioSource::on_destroy() {
  start_pending_ = false;
  leave_mixer();
}

void AudioSource::play() { start(false); }

void AudioSource::start(bool held) {
  if (!active_and_enabled()) {
    log_warning("audio source on '" + object().name() + "' is not active; nothing plays");
    return;
  }
  join_mixer();  // played by a neighbour's hook before this one's on_create ran
  {
    Mixer::Impl& impl = *mixer_->impl_;
    std::lock_guard lock(impl.mutex);
    Mixer::Impl::Track& t = impl.track(slot_);
    t.volume = unit(volume);
    t.loop = loop;
    if (t.main) impl.retire(*t.main);
    t.main.reset();
    if (clip) {
      t.main = impl.make_voice(clip, 1);
      t.main->held = held;
    }
  }
  if (!clip) log_warning("audio source on '" + object().name() + "' has no clip to play");
}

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
  Mixer::Impl& impl = *mixer_->impl_;
  std::lock_guard lock(impl.mutex);
  Mixer::Impl::Track& t = impl.track(slot_);
  t.volume = unit(volume);
  t.one_shots.push_back(impl.make_voice(std::move(one_shot), unit(volume_scale)));
}

void AudioSource::stop() {
  start_pending_ = false;
  if (!mixer_) return;
  Mixer::Impl& impl = *mixer_->impl_;
  std::lock_guard lock(impl.mutex);
  impl.retire_all(impl.track(slot_));
}

bool AudioSource::is_playing() const { return voice_count() > 0; }

// Which voices play and their time change only on the game's thread, the one asking here; the
// output only reads them (under the lock), so these reads need no lock.
int AudioSource::voice_count() const {
  if (!mixer_) return 0;
  const Mixer::Impl::Track& t = mixer_->impl_->track(slot_);
  return (t.main ? 1 : 0) + static_cast<int>(t.one_shots.size());
}

double AudioSource::playback_time() const {
  if (!mixer_) return 0;
  const Mixer::Impl::Track& t = mixer_->impl_->track(slot_);
  return t.main ? t.main->time : 0;
}

}  // namespace ud
