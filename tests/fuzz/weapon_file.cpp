// Fuzzes the weapon file reader: the input is the file as shipped (Base64 of the AES-enciphered
// JSON), and the same bytes enciphered by the game's own writer, so that the JSON rows behind the
// cipher get fuzzed as well as the Base64 and the padding in front of them.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "actors/alldata.h"
#include "actors/encryption_script.h"
#include "support.h"

using namespace ud;

namespace {

struct World {
  std::string assets = fuzz::scratch_dir("weapon-assets");
  std::string file = assets + "/" + ALLDATA::kWeaponDataPath;
  std::unique_ptr<Engine> engine;
  World() {
    fuzz::silence_log();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    engine = std::make_unique<Engine>(EngineConfig{assets, fuzz::scratch_dir("weapon-data"), 1});
  }
};

void load(Engine& engine, const std::string& path, std::string_view file_text) {
  fuzz::write_file(path, file_text);
  ALLDATA::of(engine).Clear();
  Status s = ALLDATA::of(engine).Weapon_Data_Init();
  size_t n = s.reason().size();
  for (const auto& [key, row] : ALLDATA::of(engine).WEAPON_DATA) {
    // The table's own promise: rows stand under their index.
    if (key != row.Weapon_Index) std::abort();
    n += row.Weapon_Name.size() + row.Weapon_Type.size() + row.Weapon_Reload_Kind.size();
  }
  fuzz::use(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string_view input = fuzz::as_text(data, size);
  load(*world.engine, world.file, input);
  if (auto enciphered = EncryptionScript::get_StringEncrypt(input)) load(*world.engine, world.file, *enciphered);
  return 0;
}
