// The sound player: its accessor, and one-shot, looping, stop and volume on any audio source.
#include "ui/sound_manager.h"

#include <string>

namespace ud {

namespace {
// Hands out one player per engine, kept in the engine's state, and plays its clips on whatever
// source the caller passes. Both play calls check the source, then the clip, and change the source
// only when both are there. A failed check ends the call and is logged once: per index for clips,
// once per player for sources.
constexpr const char* kTemplate = "100_Common_Prefab/SoundManager";
}  // namespace

SoundManager& SoundManager::of(Engine& engine) {
  Ref<SoundManager>& instance = engine.state<Ref<SoundManager>>();
  // A player that was destroyed reads as null here, so the next call builds a new one.
  if (SoundManager* live = instance.get()) return *live;
  SceneObject* o = engine.instantiate(kTemplate);
  SoundManager* player = o ? o->get<SoundManager>() : nullptr;
  if (!player) {
    // The game goes on without sound rather than without a player; every sound asked of it logs.
    log_error(std::string("sound player: the template \"") + kTemplate +
              "\" gave no SoundManager; the game runs silent");
    // A template object that merely lacks the component is reused; a new object is made only when
    // there was none.
    if (!o) o = &engine.create("SoundManager");
    player = &o->add<SoundManager>();
  }
  o->keep_alive();
  // Fills the engine's slot through the reference; the fallback player is stored too, so later
  // calls don't retry the template.
  instance.reset(player);
  return *player;
}

bool SoundManager::source_given(const AudioSource* source) {
  if (source) return true;
  if (!reported_no_source_) {
    reported_no_source_ = true;
    log_error("sound player: a sound was asked of no audio source");
  }
  return false;
}

std::shared_ptr<AudioClip> SoundManager::clip_at(int index) {
  // The sign test comes before the cast, which would turn -1 into a huge size_t. With 15 clips, 14
  // is the last index accepted.
  if (index >= 0 && static_cast<size_t>(index) < Audio_Clip.size() && Audio_Clip[static_cast<size_t>(index)])
    return Audio_Clip[static_cast<size_t>(index)];
  if (reported_indices_.insert(index).second) {
    bool in_list = index >= 0 && static_cast<size_t>(index) < Audio_Clip.size();
    log_error("sound player: sound index " + std::to_string(index) +
              (in_list ? " holds no clip (its file was not loaded)"
                       : " is outside the clip list of " + std::to_string(Audio_Clip.size())) +
              "; nothing plays");
  }
  return nullptr;
}

void SoundManager::Sound_One_Play(AudioSource* Audio_Source, int Sound_Index) {
  // -1 is tested first, so a deliberately silent caller without a source logs nothing.
  if (Sound_Index == -1 || !source_given(Audio_Source)) return;
  std::shared_ptr<AudioClip> clip = clip_at(Sound_Index);
  if (!clip) return;
  Audio_Source->loop = false;
  Audio_Source->volume = Sound_Volume;
  Audio_Source->play_one_shot(std::move(clip));
}

void SoundManager::Sound_Loop_Play(AudioSource* Audio_Source, int Sound_Index) {
  if (Sound_Index == -1 || !source_given(Audio_Source)) return;
  std::shared_ptr<AudioClip> clip = clip_at(Sound_Index);
  if (!clip) return;
  Audio_Source->loop = true;
  Audio_Source->volume = Sound_Volume;
  Audio_Source->clip = std::move(clip);
  Audio_Source->play();
}

void SoundManager::Sound_Stop_Play(AudioSource* Audio_Source) {
  if (source_given(Audio_Source)) Audio_Source->stop();
}

void SoundManager::Sound_Volume_Init(AudioSource* Audio_Source) {
  if (source_given(Audio_Source)) Audio_Source->volume = Sound_Volume;
}

void SoundManager::Sound_Volume_Set(float Volume) {
  // Stored before the loop because Sound_Volume_Init reads it.
  Sound_Volume = Volume;
  // A player made without its template has no sources, and said so when it was made.
  for (AudioSource* source : {Audio_Source_Effect, Audio_Source_Loop})
    if (source) Sound_Volume_Init(source);
}

}  // namespace ud
