// Which guns the list shows and how their pictures and the icon are taken.
#include "content/gun_pictures.h"

#include "content/weapon_models.h"

namespace ud::content {

// One bad index fails the whole list, so a success holds exactly six names in entry order, which
// the gun screens index without a size check.
Result<std::vector<std::string>> gun_list_models(Engine& engine, const std::array<int, 6>& weapon_index) {
  using R = Result<std::vector<std::string>>;
  auto text = engine.read_text(kWeaponModelsPath);
  if (!text) return R::Error(text.reason());
  // A failed table status does not end the call: rows that were read still serve, and its reason
  // is only added when a wanted row is missing.
  const WeaponModelTable table = parse_weapon_models(*text);
  std::vector<std::string> models;
  for (int index : weapon_index) {
    // The sign is tested before the cast, which would turn -1 into a huge number.
    if (index < 0 || static_cast<size_t>(index) >= table.rows.size())
      return R::Error(std::string(kWeaponModelsPath) + " has no row " + std::to_string(index) +
                      (table.status.ok() ? "" : " (" + table.status.reason() + ")"));
    models.push_back(table.rows[static_cast<size_t>(index)].model);
  }
  return models;
}

std::string gun_picture_path(const std::string& model) { return kGunPicturesFolder + model + ".png"; }

PictureShot gun_shot(const Model& model) {
  PictureShot s;
  // Searching back from position 0 matches the prefix alone: "Hand_L" is hidden, "Left_Hand_L"
  // stays.
  for (const ModelNode& n : model.nodes)
    if (n.name.rfind("Hand_", 0) == 0) s.hidden.push_back(n.name);
  s.width = kGunPictureWidth;
  s.height = kGunPictureHeight;
  s.camera_euler = {12, -80, 0};
  s.margin = 0.03f;
  return s;
}

PictureShot icon_shot(int size) {
  PictureShot s;
  s.width = size;
  s.height = size;
  s.node = kIconNode;
  s.camera_euler = {4, 160, 0};
  s.field_of_view = 25;
  s.margin = 0.03f;
  s.light_direction = {0.6f, -0.5f, -0.6f};
  return s;
}

}  // namespace ud::content
