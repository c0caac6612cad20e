// The sound player's clip list in its fixed order. Buttons and clip events name a sound by
// these indices; the player's template loads assets/sounds/<file>.wav into the same places.
#pragma once

#include <array>
#include <string_view>

namespace ud::sound {

/// Plays nothing.
inline constexpr int kNone = -1;
inline constexpr int kClick = 0;
// One shot sound per weapon kind.
inline constexpr int kShotPistol = 1;
inline constexpr int kShotRifle = 2;
inline constexpr int kShotShotgun = 3;
inline constexpr int kShotMinigun = 4;
inline constexpr int kShotFlame = 5;
inline constexpr int kShotLauncher = 6;
inline constexpr int kShotBow = 7;
inline constexpr int kReload = 8;
inline constexpr int kZombieGroan = 9;
inline constexpr int kZombieBite = 10;
inline constexpr int kExplosion = 11;
inline constexpr int kFlashbang = 12;
inline constexpr int kCoin = 13;
/// The menu's looping background, the last place; the loop source holds it.
inline constexpr int kMenuAmbience = 14;
inline constexpr int kCount = 15;

/// File names under assets/sounds/ (without ".wav"), each at its index.
inline constexpr std::array<std::string_view, kCount> kFiles = {
    "click",      "shot_pistol",   "shot_rifle", "shot_shotgun", "shot_minigun",
    "shot_flame", "shot_launcher", "shot_bow",   "reload",       "zombie_groan",
    "zombie_bite", "explosion",    "flashbang",  "coin",         "menu_ambience"};

}  // namespace ud::sound
