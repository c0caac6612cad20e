// The engine's link graph, checked on every run: no engine library may call into another that
// it does not link (directly or through those it links), so the build's graph is the wall.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ud {
namespace {

struct Library {
  std::string name, archive;
  std::vector<std::string> links;    // engine libraries it lists
  std::set<std::string> defines;     // strong definitions (functions, data)
  std::set<std::string> undefined;   // what it asks of others
};

struct Breach {
  std::string library, reaches, symbol;
  bool operator==(const Breach&) const = default;
};

void PrintTo(const Breach& b, std::ostream* os) {
  *os << b.library << " calls " << b.reaches << " (" << b.symbol << ") without linking it";
}

std::set<std::string> reachable(const std::map<std::string, Library>& all, const std::string& from) {
  std::set<std::string> seen{from};
  std::vector<std::string> todo{from};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    auto it = all.find(at);
    if (it == all.end()) continue;
    for (const std::string& next : it->second.links)
      if (seen.insert(next).second) todo.push_back(next);
  }
  return seen;
}

// Each symbol a library leaves undefined that another engine library defines, where that other
// library is not among those it links. One breach per pair of libraries, with its first symbol.
std::vector<Breach> breaches(const std::map<std::string, Library>& all) {
  std::map<std::string, std::string> owner;
  for (const auto& [name, lib] : all)
    for (const std::string& s : lib.defines) owner.emplace(s, name);
  std::vector<Breach> out;
  for (const auto& [name, lib] : all) {
    const std::set<std::string> may = reachable(all, name);
    std::set<std::string> reported;
    for (const std::string& s : lib.undefined) {
      auto it = owner.find(s);
      if (it == owner.end() || may.count(it->second) || !reported.insert(it->second).second) continue;
      out.push_back({name, it->second, s});
    }
  }
  return out;
}

// Fills a library's symbols from `nm -P` (POSIX output: name, type, ...). Weak and inline
// definitions (W, V, u) are everyone's and settle nothing.
void read_symbols(Library& lib) {
  const std::string command = "nm -P '" + lib.archive + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe) << command;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::istringstream in(line);
    std::string symbol, type;
    if (!(in >> symbol >> type) || type.size() != 1) continue;
    if (type == "U") {
      lib.undefined.insert(symbol);
    } else if (std::string("TDBR").find(type[0]) != std::string::npos) {
      lib.defines.insert(symbol);
    }
  }
}

TEST(LinkGraph, EngineLibrariesCallOnlyWhatTheyLink) {
  std::ifstream manifest(std::string(UD_BINARY_DIR) + "/engine_libraries.txt");
  ASSERT_TRUE(manifest) << "the build writes engine_libraries.txt";
  std::map<std::string, Library> all;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream in(line);
    Library lib;
    if (!(in >> lib.name >> lib.archive)) continue;
    for (std::string l; in >> l;) lib.links.push_back(l);
    read_symbols(lib);
    ASSERT_FALSE(lib.defines.empty()) << lib.name << ": no symbols read from " << lib.archive;
    all.emplace(lib.name, std::move(lib));
  }
  ASSERT_GT(all.size(), 10u);
  for (const char* name : {"engine_core", "engine_scene", "engine_physics", "engine_navigation", "engine_render"}) {
    ASSERT_TRUE(all.count(name)) << name;
  }
  EXPECT_EQ(breaches(all), std::vector<Breach>{});
  // The three that never see each other, not even through another library.
  const std::vector<std::string> apart = {"engine_physics", "engine_navigation", "engine_render"};
  for (const std::string& a : apart) {
    for (const std::string& b : apart) {
      if (a != b) {
        EXPECT_FALSE(reachable(all, a).count(b)) << a << " links " << b;
      }
    }
  }
  EXPECT_EQ(all.at("engine_core").links, std::vector<std::string>{}) << "core is the standard library's only";
}

// The check itself, on a made-up graph: a call past the listed links is caught, one through a
// listed library's own links is not, and a weak definition settles nothing.
TEST(LinkGraph, CatchesACallPastTheLinks) {
  std::map<std::string, Library> all;
  all["core"] = {"core", "", {}, {"log"}, {}};
  all["scene"] = {"scene", "", {"core"}, {"create"}, {"log"}};
  all["physics"] = {"physics", "", {"scene"}, {"step"}, {"create", "log", "nearest_path"}};
  all["navigation"] = {"navigation", "", {"scene"}, {"nearest_path"}, {"log"}};
  all["render"] = {"render", "", {"scene"}, {}, {"helper"}};  // nobody defines it strongly
  const std::vector<Breach> want = {{"physics", "navigation", "nearest_path"}};
  EXPECT_EQ(breaches(all), want);
  all["physics"].links.push_back("navigation");
  EXPECT_EQ(breaches(all), std::vector<Breach>{});
}

}  // namespace
}  // namespace ud
