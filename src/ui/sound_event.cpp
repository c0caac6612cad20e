// Sound_Event: the object's own source, and the named messages that clip events send to it.
#include "ui/sound_event.h"

#include <charconv>
#include <string>

#include "ui/sound_manager.h"

namespace ud {

namespace {
// A clip event's argument as a sound index; false (logged) when it is not a whole number.
bool parse_index(const std::string& argument, int& index) {
  const char* end = argument.data() + argument.size();
  auto [ptr, ec] = std::from_chars(argument.data(), end, index);
  if (ec == std::errc() && ptr == end && !argument.empty()) return true;
  log_error("Sound_Event: \"" + argument + "\" is not a sound index");
  return false;
}
}  // namespace

Sound_Event::Sound_Event() {
  handle("Sound_One_Play", [this](const std::string& a) {
    if (int index; parse_index(a, index)) Sound_One_Play(index);
  });
  handle("Sound_Loop_Play", [this](const std::string& a) {
    if (int index; parse_index(a, index)) Sound_Loop_Play(index);
  });
}

void Sound_Event::on_create() {
  Audio_Source = object().get<AudioSource>();
  if (!Audio_Source) log_error("Sound_Event on '" + object().name() + "' has no audio source on its object");
}

void Sound_Event::Sound_One_Play(int Sound_Index) {
  if (Sound_Index == -1) return;
  SoundManager::of(engine()).Sound_One_Play(Audio_Source, Sound_Index);
}

void Sound_Event::Sound_Loop_Play(int Sound_Index) {
  if (Sound_Index == -1) return;
  SoundManager::of(engine()).Sound_Loop_Play(Audio_Source, Sound_Index);
}

}  // namespace ud
