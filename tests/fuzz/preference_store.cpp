// Fuzzes the preference store opening any bytes as its database file: the bytes are written as
// prefs.db in a fresh folder and the store opens it on the real path, reads the game's keys and
// the protected ones, sets values and flushes; a store that saved must read its values back, and
// one that could not must still hold them.
#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "support.h"

using namespace ud;

namespace {

// Keys the game saves, plain and protected, as the seeds made by the game hold them.
constexpr const char* kKeys[] = {"User_Gold", "User_MAX_Day", "Sound", "User_ID", "Language", "Control"};
constexpr const char* kProtectedKeys[] = {"Save_First", "Time_FreeGold_State"};

size_t read_all(const PreferenceStore& store) {
  size_t n = 0;
  for (const char* key : kKeys)
    n += static_cast<size_t>(store.get_int(key)) + static_cast<size_t>(store.get_float(key)) +
         store.get_string(key).size() + store.has_key(key);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = (fuzz::silence_log(), fuzz::scratch_dir("store"));
  const std::string dir = root + "/data";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  fuzz::write_file(dir + "/prefs.db", std::span<const uint8_t>(data, size));

  size_t n = 0;
  bool saved = false;
  {
    PreferenceStore store(dir);
    const StoreOpening opening = store.opening();
    if (opening == StoreOpening::Fresh) std::abort();  // the file was there
    n += read_all(store);
    ProtectedStore secured(store);
    for (const char* key : kProtectedKeys) n += secured.get_string(key, "none").size();
    store.set_int("User_Gold", 1234);
    store.set_string("User_ID", "fuzz");
    store.delete_key("Sound");
    if (!secured.set_string("Save_First", "YES")) std::abort();
    saved = static_cast<bool>(store.flush());
    // A save that fails (a file SQLite will only read, say) keeps the changes and says why.
    if (!saved && (!store.has_unsaved_changes() || store.last_failure().empty())) std::abort();
  }
  if (saved) {
    PreferenceStore again(dir);
    ProtectedStore secured(again);
    if (again.opening() != StoreOpening::Read || again.get_int("User_Gold") != 1234 ||
        again.get_string("User_ID") != "fuzz" || again.has_key("Sound") ||
        secured.get_string("Save_First") != "YES")
      std::abort();
    n += read_all(again);
  }
  fuzz::use(n);
  return 0;
}
