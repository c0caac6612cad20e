// The preference store wrapper and the protected first-run flag.
#include "core/save_script.h"

#include <charconv>

#include "core/app_service.h"
#include "platform/device.h"

namespace ud {

// Passes typed reads and writes to the engine's preference store, which is looked up anew on each
// call, so the wrapper holds no data of its own. Setters change the store, and Save_Data flushes
// it to the device, so a group of changes needs one flush at its end. The first-run flag goes
// through the protected store instead.
SAVE_Script& SAVE_Script::of(Engine& engine) { return app_service<SAVE_Script>(engine, "SAVE_Script"); }

PreferenceStore& SAVE_Script::prefs() { return engine().device().preferences(); }

void SAVE_Script::Save_Set_Data(const std::string& Key, int Value) { prefs().set_int(Key, Value); }
void SAVE_Script::Save_Set_Data(const std::string& Key, float Value) { prefs().set_float(Key, Value); }
void SAVE_Script::Save_Set_Data(const std::string& Key, const std::string& Value) {
  prefs().set_string(Key, Value);
}
// Kept as text, so it must be read back with Load_LONG_Data, not Load_INT_Data.
void SAVE_Script::Save_Set_Data(const std::string& Key, int64_t Value) {
  prefs().set_string(Key, std::to_string(Value));
}

bool SAVE_Script::Has_Data(const std::string& Key) { return prefs().has_key(Key); }
int SAVE_Script::Load_INT_Data(const std::string& Key) { return prefs().get_int(Key); }
float SAVE_Script::Load_FLOAT_Data(const std::string& Key) { return prefs().get_float(Key); }
std::string SAVE_Script::Load_STRING_Data(const std::string& Key) { return prefs().get_string(Key); }

std::optional<int64_t> parse_saved_long(std::string_view text) {
  // Empty text counts as 0, not as an error, so Load_LONG_Data logs nothing for it.
  if (text.empty()) return 0;
  int64_t v = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: "12a" stops at the a and is refused.
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

int64_t SAVE_Script::Load_LONG_Data(const std::string& Key) {
  std::optional<int64_t> v = parse_saved_long(prefs().get_string(Key));
  if (!v) {
    log_error("saved value " + Key + " is not a whole number; read as 0");
    return 0;
  }
  return *v;
}

bool SAVE_Script::Save_Data() { return prefs().flush().ok(); }

// A store whose damaged file was kept aside still counts as readable.
bool SAVE_Script::Save_Data_Readable() { return prefs().opening() != StoreOpening::Shut; }

std::string SAVE_Script::Save_Data_Kept_Aside() {
  return prefs().opening() == StoreOpening::KeptAside ? prefs().opening_detail() : std::string();
}
void SAVE_Script::DeleteKey_Data(const std::string& Key) { prefs().delete_key(Key); }
void SAVE_Script::DeleteAll_Data() { prefs().delete_all(); }

bool SAVE_Script::Save_First_Check() {
  ProtectedStore& store = engine().device().protected_preferences();
  // A missing flag reads as "NO", the same as a first run.
  if (store.get_string("Save_First", "NO") != "NO") return false;
  // If the flag cannot be stored, the next call reports a first run again.
  if (auto s = store.set_string("Save_First", "OK"); !s) {
    log_error("first-run flag not stored: " + s.reason());
    return true;
  }
  prefs().flush();
  return true;
}

}  // namespace ud
