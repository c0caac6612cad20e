// The game program: the window, or headless for tests and bots.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actors/alldata.h"
#include "content/content.h"
#include "core/link_script.h"
#include "platform/device.h"
#include "engine/window.h"
#include "platform/engine.h"

namespace {

struct Options {
  bool headless = false;
  float seconds = 3;
  bool seconds_given = false;
  uint64_t seed = 1;
  std::string assets_dir;
  std::string data_dir;
  std::string screenshot;
  float screenshot_at = -1;
  uint64_t screenshot_frame = 0;
  bool fullscreen = false;
};

// Bumped by SIGUSR1: the window writes a screenshot for each bump.
volatile std::sig_atomic_t g_screenshot_requests = 0;
extern "C" void on_screenshot_signal(int) { g_screenshot_requests = g_screenshot_requests + 1; }

void usage(std::FILE* to) {
  std::fputs(
      "usage: undead-days [options]\n"
      "  (no options)      open the game's window; F11 toggles fullscreen, Escape is the back key\n"
      "  --headless        run without a window, at a fixed step of 1/60 s\n"
      "  --seconds S       run S seconds, then stop (headless default 3; the window runs until\n"
      "                    closed)\n"
      "  --fullscreen      start the window fullscreen\n"
      "  --screenshot FILE write a PNG of the window to FILE: with --at or --at-frame once, then\n"
      "                    end; without them each time the program gets SIGUSR1\n"
      "  --at S            take the screenshot after S seconds of real time\n"
      "  --at-frame N      take the screenshot after frame N\n"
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
      if (!v || (o.seconds = std::strtof(v, &end), *end != '\0') || !(o.seconds >= 0)) {
        std::fprintf(stderr, "undead-days: --seconds wants a number of seconds\n");
        return false;
      }
      o.seconds_given = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v) return false;
      o.screenshot = v;
    } else if (a == "--at") {
      const char* v = value("--at");
      char* end = nullptr;
      if (!v || (o.screenshot_at = std::strtof(v, &end), *end != '\0') || !(o.screenshot_at >= 0)) {
        std::fprintf(stderr, "undead-days: --at wants a number of seconds\n");
        return false;
      }
    } else if (a == "--at-frame") {
      const char* v = value("--at-frame");
      char* end = nullptr;
      if (!v || *v == '-' || (o.screenshot_frame = std::strtoull(v, &end, 10), *end != '\0') ||
          o.screenshot_frame == 0) {
        std::fprintf(stderr, "undead-days: --at-frame wants a frame number from 1\n");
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
  if ((o.screenshot_at >= 0 || o.screenshot_frame > 0) && o.screenshot.empty()) {
    std::fprintf(stderr, "undead-days: --at and --at-frame need --screenshot FILE\n");
    return false;
  }
  if (o.headless && (!o.screenshot.empty() || o.fullscreen)) {
    std::fprintf(stderr, "undead-days: --screenshot and --fullscreen need the window, not --headless\n");
    return false;
  }
  return true;
}

int run_window(ud::Engine& engine, const Options& opt) {
  ud::WindowOptions w;
  w.fullscreen = opt.fullscreen;
  w.screenshot_path = opt.screenshot;
  w.screenshot_at = opt.screenshot_at;
  w.screenshot_frame = opt.screenshot_frame;
  w.run_seconds = opt.seconds_given ? opt.seconds : -1;
  if (!opt.screenshot.empty() && opt.screenshot_at < 0 && opt.screenshot_frame == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_screenshot_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
    w.screenshot_signal = &g_screenshot_requests;
  }
  auto window = ud::Window::open(engine, w);
  if (!window) {
    std::fprintf(stderr,
                 "undead-days: %s; without a display run headless (undead-days --headless), or set"
                 " SDL_VIDEODRIVER=offscreen for screenshots\n",
                 window.reason().c_str());
    return 1;
  }
  ud::Status s = (*window)->run();
  std::printf("Undead Days: scene %s ran in the window for %llu frames (%.1f s), %zu live objects\n",
              engine.scene_name().c_str(), static_cast<unsigned long long>(engine.frame_count()),
              engine.real_time(), engine.live_object_count());
  if (!s) {
    std::fprintf(stderr, "undead-days: %s\n", s.reason().c_str());
    return 1;
  }
  return 0;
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
  // The app context has started with the scene: say what it found.
  ud::Link_Script& link = ud::Link_Script::i();
  std::printf("Undead Days: language %s, play day %d, gold %s, saved data in %s\n",
              ud::ALLDATA::Language_Kind[static_cast<size_t>(link.Option_Language)].c_str(), link.User_Play_Day,
              link.String_Format(ud::STRING_FORMAT::INTEGER_COMMA, link.User_Gold).c_str(),
              engine.device().preferences().path().c_str());
  std::fflush(stdout);
  if (!opt.headless) return run_window(engine, opt);
  engine.run_seconds(opt.seconds);
  std::printf("Undead Days: scene %s ran headless for %llu frames (%.1f s), %zu live objects\n",
              engine.scene_name().c_str(), static_cast<unsigned long long>(engine.frame_count()),
              engine.real_time(), engine.live_object_count());
  return 0;
}
