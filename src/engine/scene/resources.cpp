// Resources by path under the assets root, read through SDL's resource reader so that the
// same code reads them from an Android package later.
#include <SDL.h>

#include "engine/scene/engine_impl.h"

namespace ud {
namespace {
bool safe_resource_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> read_file(const std::string& full) {
  SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
  if (!rw) return std::nullopt;
  std::string data;
  // In one read where the size is known (a model is read at every start); in pieces otherwise.
  if (const Sint64 size = SDL_RWsize(rw); size > 0) {
    data.resize(static_cast<size_t>(size));
    data.resize(SDL_RWread(rw, data.data(), 1, data.size()));
  }
  char buf[8192];
  size_t n;
  while ((n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) data.append(buf, n);
  SDL_RWclose(rw);
  return data;
}
}  // namespace

const std::string& Engine::assets_dir() const { return impl_->assets_dir; }

Result<std::string> Engine::read_bytes(std::string_view path) const {
  if (!safe_resource_path(path)) return Result<std::string>::Error("bad resource path \"" + std::string(path) + "\"");
  std::string full = impl_->assets_dir + "/" + std::string(path);
  if (auto data = read_file(full)) return std::move(*data);
  return Result<std::string>::Error("no resource at \"" + std::string(path) + "\"");
}

Result<std::string> Engine::read_text(std::string_view path) const {
  if (!safe_resource_path(path)) return Result<std::string>::Error("bad resource path \"" + std::string(path) + "\"");
  for (const char* ext : {"", ".json", ".txt"}) {
    std::string full = impl_->assets_dir + "/" + std::string(path) + ext;
    if (auto data = read_file(full)) return std::move(*data);
  }
  return Result<std::string>::Error("no text resource at \"" + std::string(path) + "\"");
}

}  // namespace ud
