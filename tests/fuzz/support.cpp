// The fuzz targets' shared helpers.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/ui.h"

namespace ud::fuzz {

namespace fs = std::filesystem;

namespace {

// A function-local static, built on the first call, which lets scratch_dir fix when the list comes
// into being relative to the exit handler.
std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// Errors go to a code instead of an exception, so one folder that cannot be removed does not stop
// the rest.
void remove_made_dirs() {
  std::error_code ec;
  for (const std::string& d : made_dirs()) fs::remove_all(d, ec);
}

// Aborting skips the exit handlers, so scratch folders stay on disk after this.
[[noreturn]] void give_up(const std::string& what) {
  std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
  std::abort();
}

// Volatile makes each write an effect the compiler must keep, along with the value written.
volatile size_t g_sink = 0;

}  // namespace

std::string scratch_dir(std::string_view name) {
  std::error_code ec;
  fs::path base = "/dev/shm";
  if (!fs::is_directory(base, ec)) base = fs::temp_directory_path();
  // mkdtemp replaces the six X's in place, so the pattern becomes the folder's path and two calls
  // with one name get different folders.
  std::string pattern = (base / ("ud-fuzz-" + std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) give_up("cannot make a folder under " + base.string());
  // The list is made before the handler is registered, so that it is still there when it runs.
  std::vector<std::string>& dirs = made_dirs();
  static std::once_flag cleanup;
  std::call_once(cleanup, [] { std::atexit(remove_made_dirs); });
  dirs.push_back(pattern);
  return pattern;
}

void silence_log() {
  // UD_FUZZ_LOG=1 keeps the lines, to see what a reader made of a crash input.
  if (const char* keep = std::getenv("UD_FUZZ_LOG"); keep && std::string_view(keep) == "1") return;
  set_log_sink([](LogLevel, std::string_view) {});
}

void write_file(const std::string& path, std::span<const uint8_t> bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing pushes out buffered bytes, so a late write error, such as a full disk, shows in the
  // check below.
  out.close();
  if (!out) give_up("cannot write " + path);
}

Link_Script& start_context(Engine& engine) {
  engine.register_scene("Context", {[](Engine& e) {
                          e.create("EventSystem").add<EventSystem>();
                          e.create("Canvas").add<Canvas>();
                          e.create("First_Setting_Script").add<Link_Script>();
                        }});
  // The scene must load before Link_Script::of, which looks for the script created in it.
  if (Status s = engine.load_scene("Context"); !s) give_up("the context scene does not load: " + s.reason());
  return Link_Script::of(engine);
}

// The sum may wrap, which is well defined for size_t and harmless here.
void use(size_t value) { g_sink = g_sink + value; }

}  // namespace ud::fuzz
