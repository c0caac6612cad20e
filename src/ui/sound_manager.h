// The sound player: one clip list addressed by index, an effect source and a loop source. An
// app-wide service, made from its template on first use and kept across scene changes.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace ud {

class SoundManager : public Component {
 public:
  /// The source for one-shot effects (button clicks).
  AudioSource* Audio_Source_Effect = nullptr;
  /// The source for looping sound (the menu ambience).
  AudioSource* Audio_Source_Loop = nullptr;
  /// The clip list; a sound index is a position in it (see ui/sound_index.h). A null entry is a
  /// clip that could not be loaded: it keeps its place and plays nothing.
  std::vector<std::shared_ptr<AudioClip>> Audio_Clip;
  /// The volume given to a source before it plays, 0..1.
  float Sound_Volume = 1.0f;

  /// The player of `engine`; the first use makes it from "100_Common_Prefab/SoundManager".
  static SoundManager& of(Engine& engine);

  /// Clip `Sound_Index` once on `Audio_Source`, over what it plays; -1 does nothing at all.
  void Sound_One_Play(AudioSource* Audio_Source, int Sound_Index);
  /// Clip `Sound_Index` looping on `Audio_Source`, replacing what it played; -1 does nothing.
  void Sound_Loop_Play(AudioSource* Audio_Source, int Sound_Index);
  void Sound_Stop_Play(AudioSource* Audio_Source);
  /// Gives `Audio_Source` the current `Sound_Volume`.
  void Sound_Volume_Init(AudioSource* Audio_Source);
  /// Sets `Sound_Volume` (0..1) and gives it at once to the player's own sources, so what
  /// already plays on them (the ambience loop) follows; other sources take it at their next sound.
  void Sound_Volume_Set(float Volume);

 private:
  // The clip at `index`, or nullptr (logged once per index) when there is none to play.
  std::shared_ptr<AudioClip> clip_at(int index);
  bool source_given(const AudioSource* source);

  std::set<int> reported_indices_;
  bool reported_no_source_ = false;
};

}  // namespace ud
