// The weapon models' table (assets/110_DataFile/weapon_models.json): one row of configured
// values per carried weapon model, read by the scene and by the weapon-table tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace ud::content {

/// Resource path of the table (read_text adds the ".json").
inline constexpr const char* kWeaponModelsPath = "110_DataFile/weapon_models";

/// One row. Field names follow WEAPON_Script; positions are local, in world units.
struct WeaponModelRow {
  int index = 0;
  std::string name;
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
};

/// What a read of the table gave: the rows before the first fault, and that fault (ok when the
/// whole table was read).
struct WeaponModelTable {
  std::vector<WeaponModelRow> rows;
  Status status;
};

/// Parses the table's JSON text: an array of row objects whose "Index" runs 0, 1, 2... in order.
WeaponModelTable parse_weapon_models(std::string_view json_text);

}  // namespace ud::content
