// The weapon models' table (assets/110_DataFile/weapon_models.json): one row of configured
// values per carried weapon model, read by the scene, by make-models and by the weapon-table tool.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace ud::content {

/// Resource path of the table (read_text adds the ".json").
inline constexpr const char* kWeaponModelsPath = "110_DataFile/weapon_models";

/// Resource folder of the weapon models' glTF files (a row's "Model" is the file name in it).
inline constexpr const char* kWeaponModelsFolder = "models/";
/// Name of the muzzle node in every weapon model, placed at the row's "Shot_Start_Position".
inline constexpr const char* kMuzzleNode = "Shot_Start";

/// The clips a model of this kind must hold, in the order make-models writes them: "Idle",
/// "Idle_Zoom", "Fire" and "Fire_Zoom" for every kind, then "Reload" (every kind that reloads
/// but the pump shotgun), "Reload_1".."Reload_3" (the pump shotgun), "Fire_1".."Fire_3" (the
/// minigun's spin-up, shots and spin-down), "Fire_1", "Fire_2" and "Draw" (the bow's draw,
/// release and next arrow) or "Hold" (the flashbang hand's pin pull).
std::vector<std::string> weapon_clip_names(std::string_view weapon_type);

/// One row. Field names follow WEAPON_Script; positions are local, in world units.
struct WeaponModelRow {
  int index = 0;
  std::string name;
  /// The glTF file in kWeaponModelsFolder, without ".glb" (e.g. "weapon_standard_pistol").
  std::string model;
  std::string weapon_type;
  std::string reload_type;
  float power = 0;     // damage of one hit (of one pellet for shotguns)
  float critical = 0;  // percent, 0..100
  int magazine_max = 0;
  float fire_speed = 0;    // playback speed of the fire clips, > 0
  float reload_speed = 0;  // playback speed of the reload clips, > 0
  float aim_move_start = 0, aim_move_plus = 0, aim_move_minus = 0;  // crosshair aim units
  Vec3 zoom_out_position, zoom_in_position;  // in the holder that sits on the camera
  float zoom_out_fov = 0, zoom_in_fov = 0;   // degrees, 1..179
  Vec3 shot_start_position;                  // the muzzle, in the model
  /// Length in seconds at speed 1 of each clip of weapon_clip_names(weapon_type), in that
  /// order; a round of a gun gated by "Fire" takes clip length / fire_speed seconds.
  std::vector<std::pair<std::string, float>> clips;

  /// The length of the named clip, 0 when the row has no such clip.
  float clip_length(std::string_view clip) const;
};

/// What a read of the table gave: the rows before the first fault, and that fault (ok when the
/// whole table was read).
struct WeaponModelTable {
  std::vector<WeaponModelRow> rows;
  Status status;
};

/// Parses the table's JSON text: an array of row objects whose "Index" runs 0, 1, 2... in order,
/// each with a "Clips" object giving exactly its kind's clips a length above 0 and at most 60 s.
WeaponModelTable parse_weapon_models(std::string_view json_text);

}  // namespace ud::content
