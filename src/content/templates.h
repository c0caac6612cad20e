// Object templates by resource path, registered with the engine before anything instantiates them.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace ud::content {

/// Registers the "100_Common_Prefab/" templates: the sound player, the loading panel, the OK
/// popup and the frame-rate view.
void register_common_templates(Engine& engine);

/// Registers "3_Zombie/<kind>" for every usable row of assets/config/zombie_kinds.json (rows at
/// fault are logged and left out), "1_GamePlay_Prefab/EnemyArrow" and
/// "10_Effect_Prefab/Effect_Weekpointview".
void register_zombie_templates(Engine& engine);
/// Loads the model of every zombie kind the day tables of `day_tables` name (side by side) and
/// checks that the kind is in assets/config/zombie_kinds.json and its model has hit points, so a
/// kind that a day can reach is refused at start-up rather than when it first walks. The error
/// names the file and the kind.
Status load_reachable_zombies(Engine& engine, const std::vector<const std::vector<int>*>& day_tables);
/// Registers what a hit on a zombie shows: "1_GamePlay_Prefab/Damage_Num_OJ" (the floating
/// number, a UI template) and "10_Effect_Prefab/Effect_Weekpoint" / "Effect_Nomalkill" (the
/// short-lived hit effects in the world).
void register_hit_templates(Engine& engine);
/// The widest body radius among the zombie kinds, world units (the navigation default when the
/// table gives none): the clearance the navigation mesh keeps from walls and obstacles.
float widest_zombie_radius(Engine& engine);

/// Registers the shot trace, the launched item, the flashbang and its explosion:
/// "2_GamePlay_Item_Prefab/Shot_Laser", "2_GamePlay_Item_Prefab/Basic_Throw",
/// "10_Effect_Prefab/Grenade_OJ", "10_Effect_Prefab/Grenade_Explosion".
void register_combat_item_templates(Engine& engine);
/// A splash item standing at `at` (world units): a thrown item of the splash kind that never
/// moves; a thrown item that flies into it sets off the barrels near it.
SceneObject& place_splash_item(Engine& engine, Vec3 at, SceneObject* parent = nullptr);

}  // namespace ud::content
