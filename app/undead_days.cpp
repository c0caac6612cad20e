// The game program: the window, or headless for tests and bots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/content.h"
#include "platform/engine.h"

namespace {

struct Options {
  bool headless = false;
  float seconds = 3;
  uint64_t seed = 1;
  std::string assets_dir;
  std::string data_dir;
};

void usage(std::FILE* to) {
  std::fputs(
      "usage: undead-days [options]\n"
      "  --headless        run without a window, at a fixed step of 1/60 s\n"
      "  --seconds S       run S seconds of game, then stop (default 3)\n"
      "  --seed S          seed of the random source, so a run replays exactly\n"
      "  --assets-dir DIR  read resources from DIR instead of the game's assets/\n"
      "  --data-dir DIR    keep the saved data in DIR instead of $XDG_DATA_HOME/undead-days\n"
      "  --help            show this text\n",
      to);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "undead-days: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      const char* v = value("--seconds");
      char* end = nullptr;
      if (!v || (o.seconds = std::strtof(v, &end), *end != '\0') || o.seconds < 0) {
        std::fprintf(stderr, "undead-days: --seconds wants a number of seconds\n");
        return false;
      }
    } else if (a == "--seed") {
      const char* v = value("--seed");
      char* end = nullptr;
      if (!v || (o.seed = std::strtoull(v, &end, 10), *end != '\0')) {
        std::fprintf(stderr, "undead-days: --seed wants a whole number\n");
        return false;
      }
    } else if (a == "--assets-dir") {
      const char* v = value("--assets-dir");
      if (!v) return false;
      o.assets_dir = v;
    } else if (a == "--data-dir") {
      const char* v = value("--data-dir");
      if (!v) return false;
      o.data_dir = v;
    } else {
      std::fprintf(stderr, "undead-days: unknown option %s\n", a.c_str());
      usage(stderr);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) return 2;
  ud::Engine engine({opt.assets_dir, opt.data_dir, opt.seed});
  ud::content::register_all(engine);
  if (auto s = engine.load_scene(ud::content::kGameScene); !s) {
    std::fprintf(stderr, "undead-days: %s\n", s.reason().c_str());
    return 1;
  }
  // Until the window exists every run is headless.
  engine.run_seconds(opt.seconds);
  std::printf("Undead Days: scene %s ran headless for %llu frames (%.1f s), %zu live objects\n",
              engine.scene_name().c_str(), static_cast<unsigned long long>(engine.frame_count()),
              engine.real_time(), engine.live_object_count());
  return 0;
}
