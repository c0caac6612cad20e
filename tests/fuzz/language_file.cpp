// Fuzzes the language file reader and the lookups on what it read: the input up to its first
// zero byte is the English table, what follows it (when there is a zero byte) the Korean one,
// which is then the language shown, so that the fall back to English gets fuzzed too.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "actors/alldata.h"
#include "actors/language_script.h"
#include "support.h"

using namespace ud;

namespace {

struct World {
  std::string assets = fuzz::scratch_dir("language-assets");
  std::string english = assets + "/111_LanguageFile/en/TextData";
  std::string korean = assets + "/111_LanguageFile/kr/TextData";
  std::unique_ptr<Engine> engine;
  Link_Script* link = nullptr;
  World() {
    fuzz::silence_log();
    std::filesystem::create_directories(std::filesystem::path(english).parent_path());
    std::filesystem::create_directories(std::filesystem::path(korean).parent_path());
    fuzz::write_file(english, std::string_view("[{\"IDX\": 0, \"Text\": \"UNDEAD DAYS\"}]"));
    engine = std::make_unique<Engine>(EngineConfig{assets, fuzz::scratch_dir("language-data"), 1});
    link = &fuzz::start_context(*engine);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string_view input = fuzz::as_text(data, size);
  const size_t zero = input.find('\0');
  fuzz::write_file(world.english, input.substr(0, zero));
  std::error_code ec;
  if (zero == std::string_view::npos)
    std::filesystem::remove(world.korean, ec);
  else
    fuzz::write_file(world.korean, input.substr(zero + 1));

  ALLDATA::of(*world.engine).Clear();
  Status s = ALLDATA::of(*world.engine).Make_Text_Data_Init();
  size_t n = s.reason().size();
  if (!ALLDATA::of(*world.engine).TEXT_DATA || !(*ALLDATA::of(*world.engine).TEXT_DATA)[0]) std::abort();  // English always has a table
  // Every entry read, in the language shown and in English, through the game's own lookups.
  for (int language : {1, 0}) {
    world.link->Option_Language = language;
    for (const auto& [index, entry] : *(*ALLDATA::of(*world.engine).TEXT_DATA)[0]) {
      if (index != entry.Index) std::abort();
      n += Language_Text_With(*world.engine, index, "7").size();
    }
  }
  std::string text;
  n += Find_Language_Text(*world.engine, -1, text);
  fuzz::use(n);
  return 0;
}
