// The weapon models' table and the models made from it: every kind of the firing cycle present,
// the flashbang hand last, the gun list growing in strength with its unlock days, every value
// wired into the scene, and a faulty table or model refused with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "actors/weapon_script.h"
#include "content/scene_parts.h"
#include "content/weapon_models.h"
#include "core/link_script.h"
#include "flow/gameplay_script.h"
#include "platform/animation.h"
#include "platform/model.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;
using content::WeaponModelRow;

namespace {

// The path starts at UD_SOURCE_DIR, so the working directory of the test run doesn't matter. A
// file that cannot be opened gives an empty string instead of an error here, so each caller
// asserts on the status or on the number of rows before it indexes into them.
content::WeaponModelTable shipped_table() {
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/assets/110_DataFile/weapon_models.json");
  std::stringstream s;
  s << in.rdbuf();
  return content::parse_weapon_models(s.str());
}

// The match is exact, letter case included. A shotgun kind added to the table must be added here
// too, or sustained_dps counts one ray a round for it instead of 8.
bool is_shotgun(const WeaponModelRow& r) {
  return r.weapon_type == "PUMPSHOTGUN" || r.weapon_type == "AUTOSHOTGUN";
}

// Kinds whose zoom button is refused: their zoom-in values are never used.
bool never_zooms(const WeaponModelRow& r) {
  return r.weapon_type == "Bow" || r.weapon_type == "Flamethrower" || r.weapon_type == "Minigun";
}

// Expected damage per second over whole magazines: a round every "Fire" length over Fire_Speed,
// a reload of "Reload" over Reload_Speed (the pump reload waits its three clips' full lengths);
// a shotgun round is 8 rays; a critical hit deals 1.3 times the power.
double sustained_dps(const WeaponModelRow& r) {
  // `critical` is a chance in percent. Power 10 with a critical of 5 on a pistol gives 10 * 1 * (1
  // + 0.3 * 5 / 100) = 10.15 expected damage a round. The 0.3 comes first in its product, so the
  // division by 100 is done in floating point.
  double round = r.power * (is_shotgun(r) ? 8 : 1) * (1 + 0.3 * r.critical / 100);
  double reload = r.weapon_type == "PUMPSHOTGUN"
                      ? r.clip_length("Reload_1") + r.clip_length("Reload_2") + r.clip_length("Reload_3")
                      : r.clip_length("Reload") / r.reload_speed;
  // With a magazine of 12, a "Fire" clip of 0.3 s at speed 3 and a reload of 2 s at speed 1, this
  // is 12 * 0.3 / 3 + 2 = 3.2 s. At 10.15 damage a round that makes 10.15 * 12 / 3.2, about 38
  // damage per second.
  double seconds = r.magazine_max * r.clip_length("Fire") / r.fire_speed + reload;
  return round * r.magazine_max / seconds;
}

TEST(WeaponModelTable, HoldsThirtySevenModelsOfEveryKindWithTheHandLast) {
  auto table = shipped_table();
  ASSERT_TRUE(table.status) << table.status.reason();
  // A fatal check, because row 36 is read directly further down; with fewer rows the test must
  // stop here.
  ASSERT_EQ(table.rows.size(), 37u);

  std::set<std::string> kinds, names;
  for (const auto& r : table.rows) {
    kinds.insert(r.weapon_type);
    // insert reports false in `second` when the name is already in the set, so a repeated name
    // fails at its second row and the message names it.
    EXPECT_TRUE(names.insert(r.name).second) << "two models named " << r.name;
    EXPECT_FALSE(r.reload_type.empty()) << r.name;
    // The day starts with a reserve of 100: a bigger magazine would load 100 and never reload.
    EXPECT_LE(r.magazine_max, 100) << r.name;
    // Low right in front of the camera, with the muzzle ahead of the grip.
    EXPECT_GT(r.zoom_out_position.x, 0) << r.name;
    EXPECT_LT(r.zoom_out_position.y, 0) << r.name;
    EXPECT_GT(r.zoom_out_position.z, 0) << r.name;
    EXPECT_GT(r.shot_start_position.z, 0) << r.name;
    EXPECT_FLOAT_EQ(r.zoom_out_fov, 60) << r.name;
    // Kinds that cannot zoom must repeat their zoom-out values in the zoom-in columns. The
    // position is compared exactly, so the table has to hold the same three numbers twice.
    if (never_zooms(r)) {
      EXPECT_EQ(r.zoom_in_position, r.zoom_out_position) << r.name;
      EXPECT_FLOAT_EQ(r.zoom_in_fov, r.zoom_out_fov) << r.name;
    } else {
      EXPECT_FLOAT_EQ(r.zoom_in_position.x, 0) << r.name << " zooms to the centre";
      EXPECT_GT(r.zoom_in_position.y, r.zoom_out_position.y) << r.name;
      EXPECT_LT(r.zoom_in_position.z, r.zoom_out_position.z) << r.name << " comes closer";
      EXPECT_LT(r.zoom_in_fov, r.zoom_out_fov) << r.name;
    }
  }
  // The list is a minimum: the table may hold other kinds as well, such as LMG. "Grenade" is left
  // out because the hand has its own checks below.
  for (const char* kind : {"PISTOL", "RIFLE", "SMG", "SNIPER", "REVOLVER", "PUMPSHOTGUN", "AUTOSHOTGUN",
                           "Minigun", "Flamethrower", "Launcher", "RPG", "Bow"})
    EXPECT_TRUE(kinds.count(kind)) << "no model of kind " << kind;

  Link_Script link;
  // Link_Script finds the hand by its position in the table, so a row inserted before it moves the
  // hand and has to come with a new Grenade_Index. With 37 rows, index 36 is the last.
  ASSERT_EQ(link.Grenade_Index, 36);
  const auto& hand = table.rows[36];
  EXPECT_EQ(hand.weapon_type, "Grenade");
  EXPECT_EQ(hand.name, "Flashbang");
  EXPECT_EQ(hand.power, 0) << "the hand holds no gun: a press of fire while it is out hurts nothing";
  EXPECT_EQ(std::count_if(table.rows.begin(), table.rows.end(),
                          [](const WeaponModelRow& r) { return r.weapon_type == "Grenade"; }),
            1);
}

TEST(WeaponModelTable, GunListGrowsInStrengthWithItsUnlockDay) {
  auto table = shipped_table();
  ASSERT_EQ(table.rows.size(), 37u);
  GAMEPLAY_Script gameplay;
  Link_Script link;
  // The two arrays run in parallel: entry 0 is row 8, unlocked on day 1, and entry 5 is row 17,
  // unlocked on day 100. Pinning both here makes a change to either list show up before the
  // strengths are compared.
  ASSERT_EQ(gameplay.Use_Weapon_Index, (std::array<int, 6>{8, 19, 25, 23, 0, 17}));
  ASSERT_EQ(link.Gun_Unlock_Day, (std::array<int, 6>{1, 10, 20, 40, 70, 100}));
  double previous = 0;
  for (size_t entry = 0; entry < 6; ++entry) {
    const auto& r = table.rows[static_cast<size_t>(gameplay.Use_Weapon_Index[entry])];
    // The figure assumes rounds gated by the fire clip at Fire_Speed and damage by rays.
    EXPECT_FALSE(r.weapon_type == "Minigun" || r.weapon_type == "Bow" || r.weapon_type == "Flamethrower" ||
                 r.weapon_type == "Launcher" || r.weapon_type == "RPG")
        << r.name;
    double dps = sustained_dps(r);
    // The comparison is strict, so two guns of equal strength fail too. Starting from 0 also
    // demands a positive figure of the first gun.
    EXPECT_GT(dps, previous) << "entry " << entry << " (" << r.name << ", day " << link.Gun_Unlock_Day[entry]
                             << ") is no stronger than the entry before it";
    // Updated even after a failure, so every gun is measured against its direct neighbour and one
    // weak entry is not reported again for all that follow.
    previous = dps;
  }
}

class WeaponModels : public test::AppFixture {
 protected:
  // The base fixture is torn down first and the folder goes last, so nothing the base still does
  // on its way out finds its files gone. `assets` is empty for a test that never called
  // engine_with_table or has cleaned up itself, and then there is nothing to delete.
  void TearDown() override {
    AppFixture::TearDown();
    if (!assets.empty()) std::filesystem::remove_all(assets);
  }
  // An assets folder with the game's models whose weapon models' table is `json` (none when
  // nullptr).
  Engine& engine_with_table(const char* json) {
    // Each call overwrites `assets`, so a test calling this more than once must delete the former
    // folder first, or TearDown no longer knows about it.
    assets = test::make_temp_dir("ud-assets");
    std::filesystem::create_directories(assets + "/110_DataFile");
    // The models are linked instead of copied. remove_all deletes a symbolic link itself and does
    // not follow it, so cleaning up leaves the real models in the source tree alone.
    std::filesystem::create_directory_symlink(std::string(UD_SOURCE_DIR) + "/assets/models", assets + "/models");
    // The stream is a temporary that closes at the end of this statement, so the table is fully
    // written before make_engine runs.
    if (json) std::ofstream(assets + "/110_DataFile/weapon_models.json") << json;
    return make_engine(assets);
  }
  std::string assets;
};

TEST_F(WeaponModels, OneHiddenConfiguredModelPerRowWithItsGltfModelAndMuzzle) {
  auto table = shipped_table();
  ASSERT_TRUE(table.status);
  Engine& e = make_engine();
  SceneObject& holder = e.create("Weapon_Holder");
  test::LogCapture log;
  auto built = content::build_weapon_models(e, holder);
  ASSERT_TRUE(built.ok()) << built.reason();
  std::vector<SceneObject*> models = *built;
  EXPECT_EQ(log.all(), "");
  ASSERT_EQ(models.size(), table.rows.size());
  ASSERT_EQ(holder.children().size(), table.rows.size());
  for (size_t i = 0; i < models.size(); ++i) {
    const WeaponModelRow& r = table.rows[i];
    SceneObject& m = *models[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(m.name(), r.name);
    EXPECT_EQ(m.parent(), &holder);
    EXPECT_EQ(holder.children()[i], &m) << "in index order";
    EXPECT_FALSE(m.active_self());
    EXPECT_EQ(m.local_position(), r.zoom_out_position);
    WEAPON_Script* w = m.get<WEAPON_Script>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Index, static_cast<int>(i));
    EXPECT_EQ(w->Name, r.name);
    EXPECT_EQ(w->Weapon_Type, r.weapon_type);
    EXPECT_EQ(w->Reload_Type, r.reload_type);
    EXPECT_EQ(w->Power, r.power);
    EXPECT_EQ(w->Critical, r.critical);
    EXPECT_EQ(w->Magazine_MAX, r.magazine_max);
    EXPECT_EQ(w->Fire_Speed, r.fire_speed);
    EXPECT_EQ(w->Reload_Speed, r.reload_speed);
    EXPECT_EQ(w->Aim_Move_Start, r.aim_move_start);
    EXPECT_EQ(w->Aim_Move_Plus, r.aim_move_plus);
    EXPECT_EQ(w->Aim_Move_Minus, r.aim_move_minus);
    EXPECT_EQ(w->Zoom_OUT_Position, r.zoom_out_position);
    EXPECT_EQ(w->Zoom_IN_Position, r.zoom_in_position);
    EXPECT_EQ(w->Zoom_OUT_FOV, r.zoom_out_fov);
    EXPECT_EQ(w->Zoom_IN_FOV, r.zoom_in_fov);
    // The glTF model under it, whose muzzle node is the shot start.
    ASSERT_EQ(m.children().size(), 1u);
    SceneObject* top = m.children()[0];
    EXPECT_EQ(top->name(), r.model);
    ASSERT_NE(top->get<ModelInstance>(), nullptr);
    EXPECT_NE(top->get_in_children<MeshRenderer>(true).size(), 0u);
    SceneObject* muzzle = w->Shot_Start_Transform;
    ASSERT_NE(muzzle, nullptr);
    EXPECT_EQ(muzzle->name(), "Shot_Start");
    const SceneObject* up = muzzle;
    while (up && up != top) up = up->parent();
    EXPECT_EQ(up, top) << "the model's own muzzle, which moves with its recoil";
    EXPECT_NEAR((muzzle->position() - m.position() - r.shot_start_position).length(), 0, 1e-4f);
    // The clip animator on the model's own object, holding its kind's clips at the table's lengths.
    ClipAnimator* clips = m.get<ClipAnimator>();
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(w->Animation_Component.get(), clips);
    for (const auto& [clip, length] : r.clips) EXPECT_NEAR(clips->length(clip), length, 1e-4f) << clip;
  }
  // Spot checks against the file itself, so a shifted column cannot hide behind the parser.
  EXPECT_EQ(models[8]->name(), "Standard Pistol");
  EXPECT_EQ(models[8]->get<WEAPON_Script>()->Magazine_MAX, 12);
  EXPECT_EQ(models[17]->get<WEAPON_Script>()->Weapon_Type, "LMG");
  EXPECT_FLOAT_EQ(models[16]->get<WEAPON_Script>()->Zoom_IN_FOV, 25);
}

// A row with every column; `extra` replaces or adds members.
std::string row(int index, const std::string& name, const std::string& extra = "") {
  // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
  std::string r = "{\"Index\": " + std::to_string(index) + ", \"Name\": \"" + name +
                  "\", \"Model\": \"weapon_standard_pistol\", \"Weapon_Type\": \"PISTOL\", \"Reload_Type\": \"MAGAZINE\", \"Power\": 10, "
                  "\"Critical\": 5, \"Magazine_MAX\": 12, \"Fire_Speed\": 3, \"Reload_Speed\": 1, "
                  "\"Aim_Move_Start\": 2, \"Aim_Move_Plus\": 1, \"Aim_Move_Minus\": 10, "
                  "\"Zoom_OUT_Position\": [0.2, -0.2, 0.4], \"Zoom_IN_Position\": [0, -0.1, 0.3], "
                  "\"Zoom_OUT_FOV\": 60, \"Zoom_IN_FOV\": 45, \"Shot_Start_Position\": [0, 0, 0.2], "
                  "\"Clips\": {\"Idle\": 0.3, \"Idle_Zoom\": 0.3, \"Fire\": 0.3, \"Fire_Zoom\": 0.3, \"Reload\": 2}";
  // The closing brace comes after `extra`, so `extra` has to begin with a comma, as in `,
  // "Critical": 150`. The key then stands in the row twice, and the cases below count on the later
  // one being used.
  return r + extra + "}";
}

TEST_F(WeaponModels, AFaultyTableOrModelIsAnErrorThatSaysWhy) {
  struct Case {
    const char* what;
    std::string json;  // "-" for no file at all
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no file", "-", "no text resource"},
      {"not JSON", "[{\"Index\": 0,", "JSON"},
      {"not an array", row(0, "A"), "array"},
      {"a gap", "[" + row(0, "A") + "," + row(1, "B") + "," + row(3, "D") + "]", "expected 2"},
      {"rows out of order", "[" + row(1, "B") + "," + row(0, "A") + "]", "expected 0"},
      {"a missing column", "[" + row(0, "A") + ", {\"Index\": 1, \"Name\": \"B\"}]", "\"Model\" is missing"},
      {"a critical chance above 100", "[" + row(0, "A", ", \"Critical\": 150") + "]", "\"Critical\""},
      {"a fire speed of 0", "[" + row(0, "A") + "," + row(1, "B", ", \"Fire_Speed\": 0") + "]", "\"Fire_Speed\""},
      {"a short position", "[" + row(0, "A", ", \"Zoom_IN_Position\": [0, 1]") + "]", "\"Zoom_IN_Position\""},
      {"an empty name", "[" + row(0, "") + "]", "\"Name\""},
      {"a fractional magazine", "[" + row(0, "A", ", \"Magazine_MAX\": 12.5") + "]", "\"Magazine_MAX\""},
      {"no clips", "[" + row(0, "A", ", \"Clips\": 3") + "]", "\"Clips\" must be an object"},
      {"a clip its kind needs left out", "[" + row(0, "A", ", \"Clips\": {\"Idle\": 1, \"Idle_Zoom\": 1, \"Fire\": 1, \"Fire_Zoom\": 1}") + "]", "giving \"Reload\" a length"},
      {"a clip of length 0", "[" + row(0, "A") + "," + row(1, "B", ", \"Clips\": {\"Idle\": 1, \"Idle_Zoom\": 1, \"Fire\": 0, \"Fire_Zoom\": 1, \"Reload\": 1}") + "]", "giving \"Fire\" a length"},
      {"a pump reload on a pistol", "[" + row(0, "A", ", \"Clips\": {\"Idle\": 1, \"Idle_Zoom\": 1, \"Fire\": 1, \"Fire_Zoom\": 1, \"Reload\": 1, \"Reload_1\": 1}") + "]", "free of \"Reload_1\""},
      {"a model file that is not there", "[" + row(0, "A") + "," + row(1, "B", ", \"Model\": \"weapon_nothing\"") + "]", "B: no resource at \"models/weapon_nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine& e = engine_with_table(c.json == "-" ? nullptr : c.json.c_str());
    SceneObject& holder = e.create("Weapon_Holder");
    test::LogCapture log;
    auto models = content::build_weapon_models(e, holder);
    ASSERT_FALSE(models.ok());
    EXPECT_NE(models.reason().find(c.reason), std::string::npos) << models.reason();
    EXPECT_EQ(log.lines().size(), 0u) << log.all();  // the caller says it, once
    std::filesystem::remove_all(assets);
    assets.clear();
  }
}

}  // namespace
