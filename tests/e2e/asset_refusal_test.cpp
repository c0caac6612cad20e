// Damaged copies of the shipped assets, each given to the real program with the bot for a day:
// a required asset at fault stops it at load with one line naming the file and exit status 3; an
// optional one is left out with one line and the day is played.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model.h"
#include "support/app_fixture.h"
#include "support/program.h"

using namespace ud;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Decodes a model of the copy, changes it and writes it back.
void change_model(const fs::path& assets, const std::string& name, const std::function<void(Model&)>& change) {
  const fs::path file = assets / "models" / (name + ".glb");
  auto model = decode_model(read_file(file), name);
  ASSERT_TRUE(model.ok()) << model.reason();
  change(*model);
  auto bytes = encode_model(*model);
  ASSERT_TRUE(bytes.ok()) << bytes.reason();
  write_file(file, *bytes);
}

struct Case {
  const char* name;
  std::function<void(const fs::path&)> damage;
  int exit_code;
  const char* line;  // the one line that tells of it
  const char* lang = "C";
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"SettingsEmpty", [](const fs::path& a) { write_file(a / "config/game_settings.json", "{}"); }, 3,
     "[error] Undead Days cannot start: config/game_settings.json: \"Google_Review_URL\" is missing"},
    {"EnglishNestedDeep",
     [](const fs::path& a) { write_file(a / "111_LanguageFile/en/TextData", std::string(50000, '[') + std::string(50000, ']')); },
     3, "[error] Undead Days cannot start: the English text table 111_LanguageFile/en/TextData is not JSON: JSON: JSON nests"},
    {"LevelWithoutGoal",
     [](const fs::path& a) {
       change_model(a, "level", [](Model& m) {
         for (ModelNode& n : m.nodes)
           if (n.name == "Death_Point_OJ") n.name = "Death_Point";
       });
     },
     3, "[error] Undead Days cannot start: models/level.glb: the node \"Death_Point_OJ\" is missing"},
    {"GroundCornerFarOff",
     [](const fs::path& a) {
       change_model(a, "level", [](Model& m) {
         auto mesh = std::make_shared<Mesh>(*m.meshes[static_cast<size_t>(m.find_node("Ground")->mesh)]);
         mesh->parts[0].positions[5].y = 3e38f;  // the writer's bounds could not hold a NaN
         m.meshes[static_cast<size_t>(m.find_node("Ground")->mesh)] = mesh;
       });
     },
     3, "[error] Undead Days cannot start: the level: models/level.glb: model \"level\": mesh 0 \"Ground\" part 0 vertex 5"},
    {"FirstGunClipNotANumber",
     [](const fs::path& a) {
       change_model(a, "weapon_standard_pistol", [](Model& m) {
         // The model writer writes no paint: the copy goes unpainted, which the game accepts.
         for (auto& mesh : m.meshes) {
           Mesh plain = *mesh;
           for (MeshPart& p : plain.parts) {
             p.uvs.clear();
             p.material.base_color_texture.reset();
           }
           mesh = std::make_shared<const Mesh>(std::move(plain));
         }
         for (AnimationChannel& c : m.clips[0].channels)
           if (!c.vectors.empty()) c.vectors[0].x = std::nanf("");
       });
     },
     3, "[error] Undead Days cannot start: weapon model Standard Pistol: models/weapon_standard_pistol.glb: model"},
    {"KoreanNestedDeep",
     [](const fs::path& a) { write_file(a / "111_LanguageFile/kr/TextData", std::string(50000, '{')); }, 0,
     "[warning] data file 111_LanguageFile/kr/TextData is not JSON: JSON: JSON nests deeper than 100 levels at line 1: kr "
     "and the languages after it show English",
     "ko_KR.UTF-8"},
};

class AssetRefusal : public ::testing::TestWithParam<Case> {};

TEST_P(AssetRefusal, IsToldInOneLineAndStopsOnlyForARequiredAsset) {
  ASSERT_TRUE(fs::exists(test::program_path())) << test::program_path() << " is not built";
  const fs::path dir = test::make_temp_dir("ud-refusal");
  const fs::path assets = dir / "assets";
  fs::copy(fs::path(UD_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  GetParam().damage(assets);
  if (HasFatalFailure()) return;

  test::Program p({"--headless", "--autoplay", "--days", "1", "--json", "--seed", "3", "--assets-dir", assets.string(),
                   "--data-dir", (dir / "data").string()},
                  dir.string(), {std::string("LANG=") + GetParam().lang, "LC_ALL=", "LC_MESSAGES="});
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.wait(120), GetParam().exit_code) << p.stderr_text();
  const std::string err = p.stderr_text();
  EXPECT_EQ(p.log_count(GetParam().line), 1) << err;
  // Nothing else is said of it: the line is the whole story.
  EXPECT_EQ(p.log_count("[error]") + p.log_count("[warning]"), 1) << err;
  if (GetParam().exit_code == 0) {
    EXPECT_NE(p.stdout_text().find("\"result\""), std::string::npos) << p.stdout_text();
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Assets, AssetRefusal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
