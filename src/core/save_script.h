// The app-wide wrapper over the preference store that the game's parts use for their keys, and
// the first-run flag kept in the protected store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace ud {

class PreferenceStore;

/// The 64-bit whole number a stored decimal text holds: 0 for an empty text, nothing when the
/// text is not one (partly a number, out of range, spaces).
std::optional<int64_t> parse_saved_long(std::string_view text);

class SAVE_Script : public Component {
 public:
  /// The wrapper of `engine`; made on first use on a new object "SAVE_Script" that survives
  /// scene changes.
  static SAVE_Script& of(Engine& engine);

  void Save_Set_Data(const std::string& Key, int Value);
  void Save_Set_Data(const std::string& Key, float Value);
  void Save_Set_Data(const std::string& Key, const std::string& Value);
  void Save_Set_Data(const std::string& Key, const char* Value) { Save_Set_Data(Key, std::string(Value)); }
  /// Stored as its decimal text.
  void Save_Set_Data(const std::string& Key, int64_t Value);

  /// True when the store holds `Key` (of any type).
  bool Has_Data(const std::string& Key);
  int Load_INT_Data(const std::string& Key);
  float Load_FLOAT_Data(const std::string& Key);
  std::string Load_STRING_Data(const std::string& Key);
  /// The decimal text written by Save_Set_Data(long); 0 when absent, empty or not a number.
  int64_t Load_LONG_Data(const std::string& Key);

  /// Writes the store to the device; false when it could not (the store logs why).
  bool Save_Data();
  void DeleteKey_Data(const std::string& Key);
  void DeleteAll_Data();

  /// True on the very first call on this device, false afterwards.
  bool Save_First_Check();

  /// False when saved data is there but could not be read at start-up (another process holds
  /// it, an I/O error): the game then plays on first-run values and nothing is written over it.
  bool Save_Data_Readable();
  /// Where a damaged save file was moved at start-up before starting afresh; empty when none was.
  std::string Save_Data_Kept_Aside();

 private:
  PreferenceStore& prefs();
};

/// Kept per engine: when on, each save of the player's progress logs a debug line with its
/// values before it is written and one once it is on disk, so a test can hold the file against
/// what was acknowledged (the program's --log-saves). Off by default.
struct PlayerSaveLog {
  bool on = false;
  /// Saves logged so far, numbering the lines.
  int saves = 0;
};

}  // namespace ud
