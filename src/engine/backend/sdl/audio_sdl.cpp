// The SDL audio output: the device's callback asks the mixer for exactly the frames it needs.
#include "engine/backend/sdl/audio_sdl.h"

#include <SDL.h>

#include <string>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

namespace ud {

namespace {
#if defined(__linux__) && !defined(__ANDROID__)
// With no sound card, ALSA prints a page of its own errors to stderr while SDL tries it; the one
// line the mixer logs already says there is no sound. Quiet only while opening: errors during
// play (underruns) still show. SDL loads the same library, so its handler is the one set here;
// it stays loaded, as SDL would load it again for every device it opens.
class QuietAlsa {
 public:
  QuietAlsa() {
    lib_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NODELETE);
    if (lib_) set_ = reinterpret_cast<SetHandler>(dlsym(lib_, "snd_lib_error_set_handler"));
    if (set_) set_(&quiet);
  }
  ~QuietAlsa() {
    if (set_) set_(nullptr);  // ALSA's default handler again
    if (lib_) dlclose(lib_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static void quiet(const char*, int, const char*, int, const char*, ...) {}
  void* lib_ = nullptr;
  SetHandler set_ = nullptr;
};
#else
struct QuietAlsa {};
#endif
}  // namespace

struct SdlAudioOutput::Impl {
  SDL_AudioDeviceID device = 0;
  Mixer* mixer = nullptr;
  int rate = 0;
  int channels = 2;
  bool subsystem = false;

  static void callback(void* self, Uint8* stream, int len) {
    auto* m = static_cast<Impl*>(self);
    const int frames = len / static_cast<int>(sizeof(float)) / m->channels;
    m->mixer->mix(reinterpret_cast<float*>(stream), frames, m->channels, m->rate);
  }
};

SdlAudioOutput::SdlAudioOutput() : impl_(std::make_unique<Impl>()) {}

SdlAudioOutput::~SdlAudioOutput() { stop(); }

Status SdlAudioOutput::start(Mixer& mixer) {
  stop();
  QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return Status::Error(std::string("no audio driver: ") + SDL_GetError());
  impl_->subsystem = true;
  impl_->mixer = &mixer;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms: short enough for gunshots, long enough not to starve
  want.callback = &Impl::callback;
  want.userdata = impl_.get();
  SDL_AudioSpec got{};
  // SDL converts format and channels for us; a device that prefers another rate keeps it
  // (the mixer resamples).
  impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (impl_->device == 0) {
    std::string reason = std::string("no sound device (") + SDL_GetError() + ")";
    stop();
    return Status::Error(reason);
  }
  impl_->rate = got.freq;
  impl_->channels = got.channels;
  SDL_PauseAudioDevice(impl_->device, 0);
  return Status::Ok();
}

void SdlAudioOutput::stop() {
  if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);  // waits for the callback
  impl_->device = 0;
  impl_->rate = 0;
  if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  impl_->subsystem = false;
}

int SdlAudioOutput::rate() const { return impl_->rate; }

}  // namespace ud
