// Builds the game's low-poly models out of boxes, cylinders and prisms and writes them as glTF
// binary files: the level, the weapon models and the thrown item's hand, each family from its
// data table in data/. Usage: make-models [OUTPUT_DIR] (default assets/models). Same bytes every
// run. The zombies ship from Blender (tools/blender/zombies.py); `make-models --zombie-rigs DIR`
// writes their rigs for it: the bones, hit points and clips on rigid stand-in figures.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/weapon_models.h"
#include "families.h"

using namespace ud::make_models;

namespace {

// The models a Blender script of ours makes instead (data/weapons.json's "Made_In_Blender"):
// writing them here would put the old boxes back over the artist's files.
bool made_in_blender(const Table& data, const std::string& model) {
  const ud::Json list = data.root().get("Made_In_Blender");
  for (size_t i = 0; i < list.size(); ++i)
    if (list.at(i).as_string() == model) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool rigs = argc == 3 && std::string(argv[1]) == "--zombie-rigs";
  if ((argc > 2 && !rigs) || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help" ||
                                            std::string(argv[1]) == "--zombie-rigs"))) {
    std::fprintf(stderr, "usage: make-models [OUTPUT_DIR]   (default: assets/models)\n"
                         "       make-models --zombie-rigs DIR   the zombies' rigs for tools/blender/zombies.py\n"
                         "  the layout, palettes and body sizes are read from %s\n", UD_MAKE_MODELS_DATA);
    return 2;
  }
  const std::filesystem::path dir = rigs ? argv[2] : argc == 2 ? argv[1] : "assets/models";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make-models: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  // The weapon models' numbers come from their table in the game's own assets folder, read as
  // the game reads it.
  const ud::Engine assets;
  auto text = assets.read_text(ud::content::kWeaponModelsPath);
  if (!text) {
    std::fprintf(stderr, "make-models: %s\n", text.reason().c_str());
    return 1;
  }
  const ud::content::WeaponModelTable table = ud::content::parse_weapon_models(*text);
  if (!table.status) {
    std::fprintf(stderr, "make-models: %s.json: %s\n", ud::content::kWeaponModelsPath, table.status.reason().c_str());
    return 1;
  }
  try {
    const Table level_data = Table::load(UD_MAKE_MODELS_DATA, "level");
    const Table zombie_data = Table::load(UD_MAKE_MODELS_DATA, "zombies");
    const Table weapon_data = Table::load(UD_MAKE_MODELS_DATA, "weapons");
    std::vector<std::function<std::vector<ud::Model>()>> families = {
        [&] { return std::vector<ud::Model>{level(level_data)}; },
        [&] {
          std::vector<ud::Model> out;
          for (const ud::content::WeaponModelRow& row : table.rows) {
            if (made_in_blender(weapon_data, row.model)) {
              std::printf("%-30s made by tools/blender/guns.py, left alone\n", row.model.c_str());
              continue;
            }
            out.push_back(row.weapon_type == "Grenade" ? thrown_item(row, weapon_data) : weapon(row, weapon_data));
          }
          return out;
        },
    };
    if (rigs) families = {[&] { return zombies(zombie_data); }};
    for (const auto& family : families)
      for (const ud::Model& m : family()) {
        const std::filesystem::path path = dir / (m.name + ".glb");
        if (ud::Status s = ud::write_model(m, path.string()); !s) {
          std::fprintf(stderr, "make-models: %s\n", s.reason().c_str());
          return 1;
        }
        size_t triangles = 0;
        for (const auto& mesh : m.meshes) triangles += mesh->triangle_count();
        std::printf("%-30s %4zu nodes %3zu meshes %6zu triangles %8ju bytes\n", m.name.c_str(), m.nodes.size(),
                    m.meshes.size(), triangles, static_cast<uintmax_t>(std::filesystem::file_size(path)));
      }
  } catch (const DataError& e) {
    std::fprintf(stderr, "make-models: %s\n", e.what.c_str());
    return 1;
  }
  return 0;
}
