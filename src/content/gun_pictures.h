// The pictures the engine draws of our models: one of each gun of the gun list (shipped under
// assets/pictures/, made by make-pictures) and the program's icon, a zombie's head.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/model.h"
#include "platform/picture.h"

namespace ud::content {

/// Resource folder of the gun pictures; a gun's picture is named by its model's file.
inline constexpr const char* kGunPicturesFolder = "pictures/";
/// Size of a gun's picture in pixels: twice as wide as high, as the list's plates show it.
inline constexpr int kGunPictureWidth = 480;
inline constexpr int kGunPictureHeight = 240;
/// The model the icon is drawn from and the node its camera frames.
inline constexpr const char* kIconModel = "models/zombie_walker";
inline constexpr const char* kIconNode = "Head";
/// The icon sizes the desktop is given, in pixels.
inline constexpr std::array<int, 5> kIconSizes = {48, 64, 128, 256, 512};

/// The model file (e.g. "weapon_standard_pistol") of each gun list entry, in list order, from
/// the weapon model indices and the weapon models' table; the reason names a missing row.
Result<std::vector<std::string>> gun_list_models(Engine& engine, const std::array<int, 6>& weapon_index);
/// Resource path of the picture of a weapon model ("pictures/weapon_standard_pistol.png").
std::string gun_picture_path(const std::string& model);

/// The shot of a gun: side on, muzzle to the right, seen a little from above, on nothing, with
/// the hands that hold it in the game (its nodes "Hand_L", "Hand_R"...) left out.
PictureShot gun_shot(const Model& model);
/// The shot of the icon at `size` pixels square: the zombie's head, a little from its left.
PictureShot icon_shot(int size);

}  // namespace ud::content
