// The pieces the game scene is built from, each in its own file of src/content/.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace ud::content {

/// Makes one carried weapon model per row of the weapon models' table
/// (assets/110_DataFile/weapon_models.json), as children of `holder`, in weapon index order,
/// each with a configured WEAPON_Script and a muzzle point; all hidden. Returns them by index.
std::vector<SceneObject*> build_weapon_models(Engine& engine, SceneObject& holder);

}  // namespace ud::content
