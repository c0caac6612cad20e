// Draws the gun list's pictures (assets/pictures/) and the program's icons (packaging/icons/)
// from our own models, with the engine's offscreen world pass: no display needed.
// Usage: make-pictures [--guns DIR] [--icons DIR]; with neither, both into their usual folders.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/gun_pictures.h"
#include "flow/gameplay_script.h"
#include "platform/model.h"
#include "platform/picture.h"

namespace {

// Parses the options into two target folders, then fills each folder that is set, guns first and
// icons second, with one engine shared by both. Each picture goes through draw, which renders a
// loaded model and writes the PNG. The first failure ends the run with status 1 and leaves the
// files already written in place; a bad command line gives 2 before anything is drawn.
int usage() {
  std::fprintf(stderr,
               "usage: make-pictures [--guns DIR] [--icons DIR]\n"
               "  --guns DIR   the gun list's pictures, one PNG per gun model (default: assets/pictures)\n"
               "  --icons DIR  the icons 48.png .. 512.png, a zombie's head (default: packaging/icons)\n"
               "  the models are read from the game's assets folder\n");
  return 2;
}

bool make_folder(const std::string& dir) {
  std::error_code ec;
  // Its return value is false for a folder that already exists, so only the error code tells
  // failure.
  std::filesystem::create_directories(dir, ec);
  if (ec) std::fprintf(stderr, "make-pictures: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
  return !ec;
}

bool draw(const ud::Model& model, const ud::PictureShot& shot, const std::string& path) {
  auto picture = ud::render_picture(model, shot);
  // A failed render hands its status on, so one check below reports either failure.
  ud::Status written = picture ? ud::write_picture_png(path, *picture) : picture.status();
  if (!written) {
    std::fprintf(stderr, "make-pictures: %s\n", written.reason().c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string guns, icons;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag that comes last has no value and falls through to the usage text.
    if ((a == "--guns" || a == "--icons") && i + 1 < argc)
      (a == "--guns" ? guns : icons) = argv[++i];
    else
      return usage();
  }
  // Naming one folder draws that set alone: with only --icons out, guns stays empty and its block
  // is skipped.
  if (guns.empty() && icons.empty()) guns = "assets/pictures", icons = "packaging/icons";

  ud::Engine engine;
  if (!guns.empty()) {
    if (!make_folder(guns)) return 1;
    auto models = ud::content::gun_list_models(engine, ud::GAMEPLAY_Script{}.Use_Weapon_Index);
    if (!models) {
      std::fprintf(stderr, "make-pictures: %s\n", models.reason().c_str());
      return 1;
    }
    for (const std::string& name : *models) {
      auto model = ud::load_model(engine, "models/" + name);
      if (!model) {
        std::fprintf(stderr, "make-pictures: %s\n", model.reason().c_str());
        return 1;
      }
      // Only the file name is kept, so that the picture lands in the chosen folder.
      const std::string file = std::filesystem::path(ud::content::gun_picture_path(name)).filename().string();
      if (!draw(**model, ud::content::gun_shot(**model), guns + "/" + file)) return 1;
    }
  }
  if (!icons.empty()) {
    if (!make_folder(icons)) return 1;
    auto model = ud::load_model(engine, ud::content::kIconModel);
    if (!model) {
      std::fprintf(stderr, "make-pictures: %s\n", model.reason().c_str());
      return 1;
    }
    // The model is loaded once and rendered anew for each size; 48 gives 48.png.
    for (int size : ud::content::kIconSizes)
      if (!draw(**model, ud::content::icon_shot(size), icons + "/" + std::to_string(size) + ".png")) return 1;
  }
  return 0;
}
