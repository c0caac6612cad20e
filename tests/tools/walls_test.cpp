// The walls between the folders, checked on every run: the game's folders, src/content/ and
// src/platform/ include only the standard library and the project folders they may; each room of
// src/engine/ only the rooms below it and the third-party libraries it wraps. The game's six
// folders are one room (one class, GAMEPLAY_Script, spans flow and combat): they see each other
// and the platform, never the scene that content builds from them nor the bot that plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ud {
namespace {

namespace fs = std::filesystem;

// The C++20 standard headers and the C library's <c...> ones. Anything else in angle brackets is
// a third-party header. <format> is left out: g++ 12 has none.
const std::set<std::string>& standard_headers() {
  static const std::set<std::string> names = {
      "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono",
      "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "deque",
      "exception", "execution", "filesystem", "forward_list", "fstream", "functional", "future",
      "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch",
      "limits", "list", "locale", "map", "memory", "memory_resource", "mutex", "new", "numbers",
      "numeric", "optional", "ostream", "queue", "random", "ranges", "ratio", "regex",
      "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location", "span",
      "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view",
      "strstream", "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex",
      "typeinfo", "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector",
      "version",
      "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale",
      "cmath", "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib",
      "cstring", "ctime", "cuchar", "cwchar", "cwctype"};
  return names;
}

// A walled folder and the project folders its files may include besides the standard library.
struct Wall {
  std::string folder;
  std::set<std::string> may_include;
};

const std::vector<Wall>& walls() {
  static const std::set<std::string> game = {"platform", "core", "flow", "combat", "actors", "ui", "services"};
  auto and_own = [](std::string folder) {
    std::set<std::string> s = game;
    s.insert(std::move(folder));
    return s;
  };
  // Content builds the scene from the game; the bot sees the game as a player's eyes would.
  // Neither sees the other, and nothing of the engine.
  static const std::set<std::string> content = and_own("content"), bot = and_own("bot");
  static const std::vector<Wall> all = {
      {"platform", {"platform"}}, {"core", game},     {"flow", game},        {"combat", game},
      {"actors", game},           {"ui", game},       {"services", game},    {"content", content},
      {"bot", bot}};
  return all;
}

struct Breach {
  std::string file;     // relative to the scanned folder
  int line = 0;
  std::string include;  // as written: <SDL.h>, "engine/scene.h"
  std::string why;
};

void PrintTo(const Breach& b, std::ostream* os) {
  *os << b.file << ":" << b.line << ": #include " << b.include << ": " << b.why;
}

struct Scan {
  int files = 0;
  std::vector<Breach> breaches;
};

bool is_source(const fs::path& p) {
  static const std::set<std::string> ext = {".h",  ".hh", ".hpp", ".hxx", ".inl", ".ipp",
                                            ".tpp", ".c",  ".cc",  ".cpp", ".cxx"};
  return ext.count(p.extension().string()) != 0;
}

// The project folder a quoted include lands in, or "" when it lands in none (a bare file name
// such as "SDL.h", or a path leaving the source root). Like the compiler, it looks beside the
// including file first, then from the source root, which is on the include path.
std::string folder_of(const fs::path& root, const fs::path& file, const std::string& path) {
  fs::path rel;
  if (fs::path beside = file.parent_path() / path; fs::exists(beside)) {
    rel = fs::relative(fs::weakly_canonical(beside), fs::weakly_canonical(root));
  } else {
    rel = fs::path(path).lexically_normal();
  }
  if (rel.empty() || rel.is_absolute()) return "";
  auto first = rel.begin();
  if (*first == ".." || std::next(first) == rel.end()) return "";
  return first->string();
}

// Checks one line; a line that is no #include directive passes. A directive is judged as
// written, so an include inside a block comment counts too: better a false alarm than a hole.
void check_line(const fs::path& root, const fs::path& file, const Wall& wall, int number,
                const std::string& text, std::vector<Breach>& out) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] != '#') return;
  i = text.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || text.compare(i, 7, "include") != 0) return;
  i += 7;
  while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_'))
    ++i;  // #include_next
  i = text.find_first_not_of(" \t", i);

  const std::string rel_file = fs::relative(file, root).generic_string();
  auto breach = [&](std::string include, std::string why) {
    out.push_back({rel_file, number, std::move(include), std::move(why)});
  };
  const char open = i == std::string::npos ? '\0' : text[i];
  const char close = open == '<' ? '>' : open == '"' ? '"' : '\0';
  const size_t end = close ? text.find(close, i + 1) : std::string::npos;
  if (end == std::string::npos) {
    std::string rest = i == std::string::npos ? "" : text.substr(i);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
    breach(rest, "cannot be checked: write the header's name in <> or \"\"");
    return;
  }
  const std::string name = text.substr(i + 1, end - i - 1);
  const std::string written = text.substr(i, end - i + 1);
  if (open == '<') {
    if (!standard_headers().count(name))
      breach(written, "not a standard header: libraries belong in src/engine/, project headers "
                      "take \"\"");
    return;
  }
  const std::string folder = folder_of(root, file, name);
  if (folder == "engine") {
    breach(written, "src/engine/ is behind the wall: use the platform/ headers");
  } else if (!wall.may_include.count(folder)) {
    std::string allowed;
    for (const std::string& f : wall.may_include) allowed += (allowed.empty() ? "" : ", ") + f;
    breach(written, wall.folder + "/ may include only the standard library and " + allowed);
  }
}

// Scans every source file of the walled folders under root (a folder laid out like src/).
// Folders that do not exist are skipped: git keeps no empty folders.
Scan scan_walls(const fs::path& root) {
  Scan scan;
  for (const Wall& wall : walls()) {
    const fs::path dir = root / wall.folder;
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      ++scan.files;
      std::ifstream in(file);
      if (!in) {
        scan.breaches.push_back({fs::relative(file, root).generic_string(), 0, "", "unreadable"});
        continue;
      }
      std::string text;
      for (int number = 1; std::getline(in, text); ++number)
        check_line(root, file, wall, number, text, scan.breaches);
    }
  }
  return scan;
}

// --- The engine's rooms ------------------------------------------------------------------------
// A room is a folder of src/engine/ (two levels for backend/, os/ and services/); the files at
// the top put the engine together and see every room. Includes point one way: core, then
// scene, then the subsystems, then the frame and render, then the backend; os/ and services/
// only for the top. The link graph (link_graph_test.cpp) holds the same order for calls.
struct Room {
  std::string name;
  std::set<std::string> may_include;  // rooms, besides its own
  std::set<std::string> libraries;    // third-party libraries it wraps
};

const std::vector<Room>& rooms() {
  static const std::vector<Room> all = {
      {"core", {}, {}},
      {"scene", {"core"}, {"sdl"}},  // SDL_RWops: resources read as an Android package would
      {"physics", {"core", "scene"}, {"bullet"}},
      {"navigation", {"core", "scene"}, {"recast"}},
      {"assets", {"core", "scene", "physics"}, {"tinygltf", "json", "openssl"}},
      {"animation", {"core", "scene", "assets"}, {}},
      {"audio", {"core", "scene"}, {"sdl"}},
      {"text", {"core"}, {"sdl", "sdl_ttf", "fontconfig", "icu"}},
      {"frame", {"core", "scene", "physics", "navigation", "assets", "animation", "audio"}, {}},
      {"render", {"core", "scene", "text"}, {"gl", "stb"}},
      {"backend/sdl", {"core", "scene", "audio", "text", "frame", "render"}, {"sdl", "gl"}},
      {"os/linux", {"core", "assets"}, {"sqlite", "openssl"}},
      {"services/local", {"core", "scene", "os/linux"}, {"sqlite"}},
      // The local client's tables and views are the online one's cache and screens.
      {"services/online", {"core", "scene", "os/linux", "services/local"}, {"sqlite", "httplib", "sodium", "json"}},
  };
  return all;
}

// The third-party library an angle-bracket header belongs to; "" for the standard library and
// the operating system's own headers (POSIX, Linux), which any room may use.
std::string library_of(const std::string& header) {
  static const std::vector<std::pair<std::string, std::string>> prefixes = {
      {"SDL_ttf", "sdl_ttf"},  {"SDL", "sdl"},       {"epoxy/", "gl"},         {"GL/", "gl"},
      {"bt", "bullet"},        {"Bullet", "bullet"}, {"LinearMath/", "bullet"}, {"Recast", "recast"},
      {"Detour", "recast"},    {"sqlite3", "sqlite"}, {"openssl/", "openssl"},   {"nlohmann/", "json"},
      {"tiny_gltf", "tinygltf"}, {"stb_", "stb"},    {"fontconfig/", "fontconfig"}, {"unicode/", "icu"},
      {"httplib", "httplib"},  {"sodium", "sodium"},  {"pqxx/", "pqxx"},
      {"gtest/", "gtest"},     {"benchmark/", "benchmark"}};
  for (const auto& [prefix, library] : prefixes)
    if (header.compare(0, prefix.size(), prefix) == 0) return library;
  return "";
}

// The room of a path below src/engine/ ("physics/physics.cpp" -> "physics", "journal.h" -> "").
std::string room_of(const std::string& below_engine) {
  for (const Room& r : rooms())
    if (below_engine.compare(0, r.name.size() + 1, r.name + "/") == 0) return r.name;
  const size_t slash = below_engine.find('/');
  return slash == std::string::npos ? "" : below_engine.substr(0, slash);  // an unknown room
}

// Platform headers that are one subsystem's own face: physics, navigation and render never
// reach each other, not even through them.
const std::map<std::string, std::string>& subsystem_headers() {
  static const std::map<std::string, std::string> h = {{"platform/physics.h", "physics"},
                                                       {"platform/navigation.h", "navigation"}};
  return h;
}

void check_engine_line(const fs::path& root, const fs::path& file, const Room& room, int number,
                       const std::string& text, std::vector<Breach>& out) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] != '#') return;
  i = text.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || text.compare(i, 7, "include") != 0) return;
  i = text.find_first_of("<\"", i + 7);
  const std::string rel_file = fs::relative(file, root).generic_string();
  if (i == std::string::npos) {
    out.push_back({rel_file, number, text, "cannot be checked: write the header's name in <> or \"\""});
    return;
  }
  const size_t end = text.find(text[i] == '<' ? '>' : '"', i + 1);
  if (end == std::string::npos) return;
  const std::string name = text.substr(i + 1, end - i - 1);
  const std::string written = text.substr(i, end - i + 1);
  auto breach = [&](std::string why) { out.push_back({rel_file, number, written, std::move(why)}); };
  if (text[i] == '<') {
    const std::string library = library_of(name);
    if (!library.empty() && !room.libraries.count(library))
      breach("engine/" + room.name + "/ does not wrap " + library + ": its calls belong in the room that does");
    return;
  }
  static const std::set<std::string> apart = {"physics", "navigation", "render"};
  if (auto it = subsystem_headers().find(name); it != subsystem_headers().end()) {
    if (apart.count(room.name) && it->second != room.name)
      breach("physics, navigation and render never include each other");
    return;
  }
  std::string below = fs::path(name).lexically_normal().generic_string();
  if (below.compare(0, 7, "engine/") != 0) {
    // Beside the file, as the compiler looks first.
    const fs::path beside = fs::weakly_canonical(file.parent_path() / name);
    const fs::path engine = fs::weakly_canonical(root / "engine");
    const std::string rel = fs::relative(beside, engine).generic_string();
    if (!fs::exists(beside) || rel.compare(0, 2, "..") == 0) return;  // platform/, the standard
    below = rel;
  } else {
    below = below.substr(7);
  }
  const std::string target = room_of(below);
  if (target == room.name) return;
  if (target.empty()) {
    breach("the files at the top of src/engine/ put the engine together: no room includes them");
  } else if (!room.may_include.count(target)) {
    breach("engine/" + room.name + "/ may not include engine/" + target +
           "/: includes point from the top rooms down");
  }
}

// Scans every source file of the engine's rooms under root (laid out like src/). A folder of
// src/engine/ that is no known room is a breach of its own: it would stand outside the walls.
Scan scan_engine(const fs::path& root) {
  Scan scan;
  const fs::path engine = root / "engine";
  if (!fs::is_directory(engine)) return scan;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(engine))
    if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string below = fs::relative(file, engine).generic_string();
    const std::string name = room_of(below);
    if (name.empty()) continue;  // the top: sees everything
    auto room = std::find_if(rooms().begin(), rooms().end(), [&](const Room& r) { return r.name == name; });
    if (room == rooms().end()) {
      scan.breaches.push_back({fs::relative(file, root).generic_string(), 0, "", "engine/" + name + "/ is no room of the engine"});
      continue;
    }
    ++scan.files;
    std::ifstream in(file);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number)
      check_engine_line(root, file, *room, number, text, scan.breaches);
  }
  return scan;
}

std::string describe(const std::vector<Breach>& breaches) {
  std::ostringstream os;
  for (const Breach& b : breaches) {
    PrintTo(b, &os);
    os << "\n";
  }
  return os.str();
}

const fs::path kSourceDir = UD_SOURCE_DIR;
const fs::path kFixtures = kSourceDir / "tests/tools/fixtures/walls";

TEST(Walls, SourceTreeKeepsThem) {
  const fs::path root = kSourceDir / "src";
  ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
  const Scan scan = scan_walls(root);
  EXPECT_GT(scan.files, 0);
  EXPECT_TRUE(scan.breaches.empty()) << "in " << root.string() << ":\n" << describe(scan.breaches);
}

TEST(Walls, ReportsEachKindOfBreach) {
  const Scan scan = scan_walls(kFixtures / "broken");
  using Key = std::tuple<std::string, int, std::string>;
  std::vector<Key> got;
  for (const Breach& b : scan.breaches) got.emplace_back(b.file, b.line, b.include);
  const std::vector<Key> want = {
      {"platform/window.h", 4, "<SDL.h>"},
      {"platform/window.h", 5, "\"flow/day_flow.h\""},
      {"core/sneaky.h", 3, "\"SDL.h\""},
      {"core/sneaky.h", 4, "\"../engine/scene.h\""},
      {"core/sneaky.h", 5, "UD_SOME_HEADER"},
      {"core/sneaky.h", 6, "<platform/engine.h>"},
      {"flow/day_flow.h", 7, "\"engine/scene.h\""},
      {"flow/day_flow.h", 8, "\"content/text_ids.h\""},
      {"content/level_data.h", 5, "<nlohmann/json.hpp>"},
  };
  EXPECT_EQ(got, want) << describe(scan.breaches);
}

TEST(Walls, CleanFixtureHasNone) {
  const Scan scan = scan_walls(kFixtures / "clean");
  EXPECT_EQ(scan.files, 5);  // engine/ is not walled, so its file is not scanned
  EXPECT_TRUE(scan.breaches.empty()) << describe(scan.breaches);
}

TEST(Walls, EngineRoomsKeepThem) {
  const fs::path root = kSourceDir / "src";
  const Scan scan = scan_engine(root);
  EXPECT_GT(scan.files, 40);
  EXPECT_TRUE(scan.breaches.empty()) << "in " << root.string() << ":\n" << describe(scan.breaches);
}

TEST(Walls, EngineRoomsReportEachKindOfBreach) {
  const Scan scan = scan_engine(kFixtures / "engine_broken");
  using Key = std::tuple<std::string, int, std::string>;
  std::vector<Key> got;
  for (const Breach& b : scan.breaches) got.emplace_back(b.file, b.line, b.include);
  const std::vector<Key> want = {
      {"engine/core/log.cpp", 3, "\"engine/scene/engine_impl.h\""},
      {"engine/navigation/navigation.cpp", 3, "<btBulletDynamicsCommon.h>"},
      {"engine/navigation/navigation.cpp", 4, "\"platform/physics.h\""},
      {"engine/navigation/navigation.cpp", 5, "\"../physics/physics_impl.h\""},
      {"engine/physics/physics.cpp", 4, "\"engine/os/linux/device_linux.h\""},
      {"engine/physics/physics.cpp", 5, "\"engine/journal.h\""},
      {"engine/stray/thing.cpp", 0, ""},
  };
  EXPECT_EQ(got, want) << describe(scan.breaches);
}

}  // namespace
}  // namespace ud
