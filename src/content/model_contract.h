// What the game relies on of each kind of model file (the level, a zombie kind, a weapon model,
// the thrown item's hand), checked on the model as read, so that any editor's export can stand in
// for ours. docs/ASSETS.md states the same rules for the people who make the files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/model.h"

namespace ud::content {

enum class ModelKind { Level, Zombie, Weapon, Item };

/// "level", "zombie", "weapon" or "item"; nullopt for any other word.
std::optional<ModelKind> model_kind_named(std::string_view word);

/// What one file of a kind must hold beyond the kind's fixed rules, from the game's tables.
struct ModelNeeds {
  ModelKind kind = ModelKind::Level;
  /// Zombie: how many animator states of each prefix ("walk", "attack", "damage",
  /// "Flashbang_damage", "die") the kind plays, so which clips must exist.
  std::array<int, 5> states{3, 3, 2, 2, 3};
  /// Weapon and item: the clips with their lengths in seconds at speed 1, and the muzzle point
  /// in the model, in metres.
  std::vector<std::pair<std::string, float>> clips;
  Vec3 muzzle;
};

/// The needs of the model file called `name` (without folder and ".glb") as the game would use
/// it, read from the tables under the engine's assets: for a weapon or item the row of
/// 110_DataFile/weapon_models whose "Model" is `name` (an error when there is none, or when the
/// row is of the other kind); for a zombie the "States" of the row of config/zombie_kinds whose
/// "Model" is "models/" + name, or the usual counts when no row names it.
Result<ModelNeeds> model_needs(const Engine& engine, ModelKind kind, std::string_view name);

/// Every way the model breaks its kind's contract, one line each naming the node, clip or key
/// at fault; empty when it keeps it.
std::vector<std::string> check_model(const Model& model, const ModelNeeds& needs);

}  // namespace ud::content
