// The families of models that make-models writes, each built from its data table.
#pragma once

#include <vector>

#include "content/weapon_models.h"
#include "model_kit.h"

namespace ud::make_models {

// level.glb: the street, from data/level.json.
Model level(const Table& data);
// zombie_<kind>.glb, one per kind of data/zombies.json.
std::vector<Model> zombies(const Table& data);
// weapon_<name>.glb for a gun's row of the weapon models' table, dressed from data/weapons.json.
Model weapon(const content::WeaponModelRow& row, const Table& data);
// The hand holding a thrown item (the flashbang) for a "Grenade" row of the same table.
Model thrown_item(const content::WeaponModelRow& row, const Table& data);

}  // namespace ud::make_models
