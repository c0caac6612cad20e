// The game program: the window, or headless for tests and bots.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "actors/alldata.h"
#include "bot/autoplay.h"
#include "bot/day_watch.h"
#include "content/content.h"
#include "content/model_contract.h"
#include "content/scene_parts.h"
#include "content/weapon_models.h"
#include "core/link_script.h"
#include "core/save_script.h"
#include "engine/journal.h"
#include "engine/session_journal.h"
#include "engine/services/local/game_services_local.h"
#include "engine/services/online/game_services_online.h"
#include "engine/backend/sdl/window.h"
#include "platform/codec.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/version.h"
#include "ui/sound_index.h"

namespace {

struct Options {
  bool headless = false;
  float seconds = 3;
  bool seconds_given = false;
  uint64_t seed = 0;
  std::string assets_dir;
  std::string data_dir;
  std::string screenshot;
  std::string screenshot_world;
  float screenshot_at = -1;
  uint64_t screenshot_frame = 0;
  bool fullscreen = false;
  bool autoplay = false;
  int days = 1;
  bool json = false;
  bool seed_given = false;
  std::string record;
  std::string replay;
  bool state_digest = false;
  bool log_saves = false;
  bool day_stats = false;
  std::string start;  // the progress a run starts from: "DAY,GOLD,FLASHBANGS,GUNS"
  uint64_t frames = 0;  // headless: stop after this frame; 0 runs on
  std::string check_model;  // a model file to check against the contract of its kind
  std::string check_as;
  std::string server;  // the game-services server's address; empty: the setting, else local
};

// Bumped by SIGUSR1: the window writes a screenshot for each bump.
volatile std::sig_atomic_t g_screenshot_requests = 0;
// Only bumps the counter, since a signal handler may do little more than write a volatile
// sig_atomic_t. Opening and writing the PNG is left to the window, outside the handler.
extern "C" void on_screenshot_signal(int) { g_screenshot_requests = g_screenshot_requests + 1; }

// The progress a --start run begins with: day reached, gold, flashbangs and the guns owned.
struct StartProgress {
  int day = 1, gold = 0, flashbangs = 0;
  std::array<int, 6> guns{1, 0, 0, 0, 0, 0};
};

std::optional<StartProgress> start_progress(std::string_view text) {
  StartProgress p;
  p.guns.fill(0);
  int numbers[3];
  for (int& n : numbers) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string part(text.substr(0, comma));
    char* end = nullptr;
    const long v = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end || v < 0 || v > 2147483647) return std::nullopt;
    n = static_cast<int>(v);
    text.remove_prefix(comma + 1);
  }
  if (numbers[0] < 1 || text.empty()) return std::nullopt;
  p.day = numbers[0];
  p.gold = numbers[1];
  p.flashbangs = numbers[2];
  while (!text.empty()) {
    const size_t plus = text.find('+');
    const std::string_view gun = text.substr(0, plus);
    if (gun.size() != 1 || gun[0] < '0' || gun[0] > '5') return std::nullopt;
    p.guns[static_cast<size_t>(gun[0] - '0')] = 1;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return p;
}

// Writes the start progress as the game saves its own, before the scene reads it.
ud::Status apply_start(ud::Engine& engine, const StartProgress& p) {
  ud::PreferenceStore& store = engine.device().preferences();
  store.set_int("Player_Data_Check", 1);
  store.set_int("User_MAX_Day", p.day);
  store.set_int("User_Gold", p.gold);
  store.set_int("User_Flashbang", p.flashbangs);
  for (size_t i = 0; i < p.guns.size(); ++i) store.set_int("User_Gun_Buy_Check_" + std::to_string(i), p.guns[i]);
  return store.flush();
}

void usage(std::FILE* to) {
  std::fputs(
      "usage: undead-days [options]\n"
      "  (no options)      open the game's window; F11 toggles fullscreen, Escape is the back key\n"
      "  --version         print the program's version and end\n"
      "  --headless        run without a window, at a fixed step of 1/60 s\n"
      "  --seconds S       run S seconds, then stop (headless default 3; the window runs until\n"
      "                    closed)\n"
      "  --frames N        with --headless: stop after frame N (with --autoplay too, mid-day)\n"
      "  --fullscreen      start the window fullscreen (the options keep it, as F11 does)\n"
      "  --screenshot FILE write a PNG of the window to FILE: with --at or --at-frame once, then\n"
      "                    end; without them each time the program gets SIGUSR1\n"
      "  --at S            take the screenshot after S seconds of real time\n"
      "  --at-frame N      take the screenshot after frame N\n"
      "  --screenshot-world FILE\n"
      "                    with --screenshot: each screenshot also writes the 3D pass alone to\n"
      "                    FILE, at the resolution it was drawn at\n"
      "  --seed S          seed of the random source, so a run replays exactly\n"
      "  --assets-dir DIR  read resources from DIR instead of the game's assets/\n"
      "  --data-dir DIR    keep the saved data in DIR instead of $XDG_DATA_HOME/undead-days\n"
      "  --autoplay        a bot plays (in the window, or with --headless as fast as it can)\n"
      "  --days N          with --autoplay: finish N days, then stop (default 1)\n"
      "  --json            with --autoplay: one JSON line per day instead of a sentence\n"
      "  --day-stats       with --autoplay --json --headless: each line adds rss_kb (resident\n"
      "                    memory at the day's end, KiB) and worst_frame_cpu_ms (the most CPU\n"
      "                    time the main thread spent on one frame of the day)\n"
      "  --log-saves       log each save of the player's progress: its values, then once written\n"
      "  --record FILE     write every input event of the run to the journal FILE\n"
      "  --start D,G,F,GUNS  begin from this progress (day reached, gold, flashbangs, guns owned as\n"
      "                    0+1...), written to the saved data first; a journal's replay needs its start\n"
      "                    (and is then signed in to the game services, as an online session was)\n"
      "  --replay FILE     play the journal FILE back (with --headless, or in the window) and\n"
      "                    stop after its last frame; live input is ignored\n"
      "  --server URL      use the game-services server at URL (http://host:port) for the shared\n"
      "                    boards and saved games; the default is the setting UNDEAD_DAYS_SERVER\n"
      "                    or server= in the UNDEAD_DAYS_CONFIG file, else the device's own\n"
      "  --state-digest    at the end, print one line with a digest of the game's state\n"
      "  --check-model FILE --as KIND\n"
      "                    check the model FILE (.glb) against what the game needs of a KIND:\n"
      "                    level, zombie, weapon or item; prints each node, clip or key it\n"
      "                    lacks or breaks, one a line, and exits 0 only when it has none\n"
      "                    (docs/ASSETS.md)\n"
      "  --help            show this text\n",
      to);
}

// Seconds as plain decimal text: finite, not negative, within a float. No "inf", no "nan", no
// sign, no spaces.
std::optional<float> parse_seconds(std::string_view text) {
  double v = 0;
  // from_chars ignores the locale and skips no leading spaces. It stops at the first character
  // that does not fit, so "3x" gives 3 with end left on the x, and comparing end with the end of
  // the text refuses it.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The range is checked while v is still a double: 1e39 is a fine double but does not fit a
  // float, so it must be refused before the cast.
  if (text.empty() || err != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 ||
      v > std::numeric_limits<float>::max())
    return std::nullopt;
  return static_cast<float>(v);
}

// A whole number of 64 bits written in decimal digits only; too large is refused, not clamped.
std::optional<uint64_t> parse_whole(std::string_view text) {
  uint64_t v = 0;
  // The unsigned target makes from_chars refuse a minus sign, and 18446744073709551616, one past
  // the largest value, comes back as an error instead of wrapping to 0.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The option's value, or null when the command line ends here.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // One line for a missing or wrong value.
    auto refuse = [&](const char* what) {
      std::fprintf(stderr, "undead-days: %s wants %s\n", a.c_str(), what);
      return false;
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::printf("undead-days %s\n", std::string(ud::program_version()).c_str());
      std::exit(0);
    } else if (a == "--frames") {
      const char* v = value();
      auto frames = v ? parse_whole(v) : std::nullopt;
      if (!frames || *frames == 0) return refuse("a frame number from 1");
      o.frames = *frames;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      const char* v = value();
      auto seconds = v ? parse_seconds(v) : std::nullopt;
      if (!seconds) return refuse("a number of seconds");
      o.seconds = *seconds;
      o.seconds_given = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--screenshot") {
      const char* v = value();
      if (!v || !*v) return refuse("a file name");
      o.screenshot = v;
    } else if (a == "--screenshot-world") {
      const char* v = value();
      if (!v || !*v) return refuse("a file name");
      o.screenshot_world = v;
    } else if (a == "--at") {
      const char* v = value();
      auto seconds = v ? parse_seconds(v) : std::nullopt;
      if (!seconds) return refuse("a number of seconds");
      o.screenshot_at = *seconds;
    } else if (a == "--at-frame") {
      const char* v = value();
      auto frame = v ? parse_whole(v) : std::nullopt;
      if (!frame || *frame == 0) return refuse("a frame number from 1");
      o.screenshot_frame = *frame;
    } else if (a == "--seed") {
      const char* v = value();
      auto seed = v ? parse_whole(v) : std::nullopt;
      if (!seed) return refuse("a whole number from 0 to 18446744073709551615");
      o.seed = *seed;
      o.seed_given = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--days") {
      const char* v = value();
      auto days = v ? parse_whole(v) : std::nullopt;
      if (!days || *days == 0 || *days > 100000) return refuse("a number of days from 1 to 100000");
      o.days = static_cast<int>(*days);
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--assets-dir") {
      const char* v = value();
      if (!v || !*v) return refuse("a folder");
      o.assets_dir = v;
    } else if (a == "--data-dir") {
      const char* v = value();
      if (!v || !*v) return refuse("a folder");
      o.data_dir = v;
    } else if (a == "--record" || a == "--replay") {
      const char* v = value();
      if (!v || !*v) return refuse("a file name");
      (a == "--record" ? o.record : o.replay) = v;
    } else if (a == "--server") {
      const char* v = value();
      if (!v || !ud::parse_server_url(v)) return refuse("a server address, http://host[:port]");
      o.server = v;
    } else if (a == "--start") {
      const char* v = value();
      if (!v || !start_progress(v)) return refuse("DAY,GOLD,FLASHBANGS,GUNS with GUNS like 0+1");
      o.start = v;
    } else if (a == "--state-digest") {
      o.state_digest = true;
    } else if (a == "--log-saves") {
      o.log_saves = true;
    } else if (a == "--day-stats") {
      o.day_stats = true;
    } else if (a == "--check-model") {
      const char* v = value();
      if (!v || !*v) return refuse("a model file");
      o.check_model = v;
    } else if (a == "--as") {
      const char* v = value();
      if (!v || !ud::content::model_kind_named(v)) return refuse("a kind of model: level, zombie, weapon or item");
      o.check_as = v;
    } else {
      std::fprintf(stderr, "undead-days: unknown option %s\n", a.c_str());
      usage(stderr);
      return false;
    }
  }
  if (o.check_model.empty() != o.check_as.empty()) {
    std::fprintf(stderr, "undead-days: --check-model FILE and --as KIND go together\n");
    return false;
  }
  if ((o.screenshot_at >= 0 || o.screenshot_frame > 0 || !o.screenshot_world.empty()) && o.screenshot.empty()) {
    std::fprintf(stderr, "undead-days: --at, --at-frame and --screenshot-world need --screenshot FILE\n");
    return false;
  }
  if (!o.autoplay && (o.days != 1 || (o.json && !(o.headless && !o.replay.empty())))) {
    std::fprintf(stderr, "undead-days: --days needs --autoplay, and --json --autoplay or --headless --replay\n");
    return false;
  }
  if (o.day_stats && !(o.autoplay && o.json && o.headless)) {
    std::fprintf(stderr, "undead-days: --day-stats needs --autoplay --json --headless\n");
    return false;
  }
  if (o.autoplay && o.seconds_given) {
    std::fprintf(stderr, "undead-days: --autoplay runs whole days; leave out --seconds\n");
    return false;
  }
  if (o.autoplay && !o.replay.empty()) {
    std::fprintf(stderr, "undead-days: --replay plays the journal's input; leave out --autoplay\n");
    return false;
  }
  if (!o.record.empty() && !o.replay.empty()) {
    std::fprintf(stderr, "undead-days: --record and --replay cannot go together\n");
    return false;
  }
  if (!o.replay.empty() && (o.seed_given || o.seconds_given)) {
    std::fprintf(stderr, "undead-days: --replay takes the seed and the length of the run from the journal,"
                         " not from --seed or --seconds\n");
    return false;
  }
  if (o.frames && (!o.headless || o.seconds_given || !o.replay.empty())) {
    std::fprintf(stderr, "undead-days: --frames needs --headless, and neither --seconds nor --replay\n");
    return false;
  }
  if (o.headless && (!o.screenshot.empty() || o.fullscreen)) {
    std::fprintf(stderr, "undead-days: --screenshot and --fullscreen need the window, not --headless\n");
    return false;
  }
  return true;
}

// The resources the game cannot run without, as resource paths the engine reads; text
// resources may carry the same endings the engine tries.
std::vector<std::string> missing_resources(const std::string& root) {
  namespace fs = std::filesystem;
  // Looks for a regular file under root; text resources may match with an added ending, others
  // must match exactly. The error_code overload turns an unreadable path into "not there" instead
  // of an exception.
  auto there = [&](const std::string& path, bool text) {
    std::error_code ec;
    for (const char* ending : {"", ".json", ".txt"}) {
      if (fs::is_regular_file(fs::path(root) / (path + ending), ec)) return true;
      // The empty ending comes first, so leaving here means that only the exact name was tried.
      if (!text) break;
    }
    return false;
  };
  std::vector<std::string> missing;
  for (const std::string& path : {std::string(ud::ALLDATA::kWeaponDataPath), std::string(ud::content::kWeaponModelsPath),
                                  "111_LanguageFile/" + ud::ALLDATA::Language_Kind[0] + "/TextData",
                                  std::string(ud::content::kGameSettingsPath)})
    if (!there(path, true)) missing.push_back(path);
  // Sounds are gathered apart from the rest so that a wholly absent set can be reported as one
  // entry.
  std::vector<std::string> sounds;
  for (std::string_view file : ud::sound::kFiles)
    if (std::string path = "sounds/" + std::string(file) + ".wav"; !there(path, false)) sounds.push_back(path);
  // With every sound missing, one entry replaces the whole list; with only some missing, each is
  // named so that it can be restored.
  if (sounds.size() == ud::sound::kFiles.size())
    missing.push_back("sounds/ (the game's sounds)");
  else
    missing.insert(missing.end(), sounds.begin(), sounds.end());
  return missing;
}

// One line on an assets folder the game cannot run on; empty when it can.
std::string assets_problem(const std::string& root) {
  std::error_code ec;
  // Checked first, because without the folder every resource would be listed as missing and hide
  // the simple cause.
  if (!std::filesystem::is_directory(root, ec)) return "there is no assets folder at " + root;
  std::vector<std::string> missing = missing_resources(root);
  if (missing.empty()) return {};
  std::string line = "the assets folder " + root + " lacks what the game needs: ";
  // The separator goes before every entry but the first, giving "a, b, c" with no trailing comma.
  for (size_t i = 0; i < missing.size(); ++i) line += (i ? ", " : "") + missing[i];
  return line;
}

// Where the saved data is, or why it cannot be read or written, for the first line.
std::string saved_data_state(ud::PreferenceStore& prefs) {
  // A store that was shut at opening comes first, since then nothing was read either; a failed
  // write is the milder case and is looked at only after it.
  if (prefs.opening() == ud::StoreOpening::Shut)
    return "saved data not read and nothing will be saved (" + prefs.opening_detail() + ")";
  if (!prefs.last_failure().empty()) return "saved data cannot be written (" + prefs.last_failure() + ")";
  return "saved data in " + prefs.path();
}

// What the last line adds when changes never reached the file.
std::string unsaved_note(ud::PreferenceStore& prefs) {
  if (!prefs.has_unsaved_changes()) return {};
  // An empty reason means that no write has failed: the changes simply came after the last save,
  // and the note says so.
  const std::string& why = prefs.last_failure();
  return "; settings and progress NOT saved (" + (why.empty() ? std::string("changed after the last save") : why) + ")";
}

// Where the program's own sentences go: standard output, or standard error when standard output
// is kept for the JSON lines alone.
std::FILE* g_human = stdout;

// The most CPU time the main thread spent on one frame since the last day's line, in ms.
double g_worst_frame_ms = 0;

// Resident memory now, in KiB; 0 when /proc cannot tell.
long resident_kb() {
  // /proc/self/status holds one field per line. The 6 skips the characters of "VmRSS:", then
  // strtol passes over the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// CPU time of the calling thread alone, so time spent sleeping or in other threads does not count.
// Only the difference between two calls on the same thread means anything: 2 s and 500000000 ns
// read as 2500 ms.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The bot's report of a day, as the options ask for it.
void print_day(const ud::DayReport& r, bool json, bool stats) {
  // Adding the figures relies on the JSON form ending in a brace, which parse ensures by allowing
  // --day-stats only together with --json.
  std::string line = json ? ud::to_json(r) : ud::to_text(r);
  if (stats) {
    char more[96];
    std::snprintf(more, sizeof more, ",\"rss_kb\":%ld,\"worst_frame_cpu_ms\":%.3f}", resident_kb(), g_worst_frame_ms);
    line.pop_back();  // the object's closing brace
    line += more;
    // Starts the next day's maximum afresh; without this, one slow frame would be repeated in all
    // later lines.
    g_worst_frame_ms = 0;
  }
  std::printf("%s\n", line.c_str());
  // Flushed each day so that a program reading through a pipe sees the line now and not when the
  // buffer fills.
  std::fflush(stdout);
}

// A seed of the system's entropy, so that each session plays a day of its own; the journal's
// header keeps it for the replay.
uint64_t entropy_seed() {
  try {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (const std::exception& e) {
    // No entropy source: the clock still tells sessions apart.
    std::fprintf(stderr, "undead-days: no system entropy (%s); the seed comes from the clock\n", e.what());
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(std::time(nullptr)) << 20);
  }
}

// Every session that is not a replay or an explicit recording journals itself under the state
// folder; first, one line on the last session's journal when that session did not end cleanly.
// A journal that cannot be kept costs one warning, not the game.
std::unique_ptr<ud::SessionJournal> start_session_journal(ud::Engine& engine, const Options& o,
                                                          const std::string& version) {
  if (!o.record.empty() || !o.replay.empty()) return nullptr;
  const std::string dir = ud::state_dir();
  if (dir.empty()) {
    ud::log_warning("no state folder (XDG_STATE_HOME and HOME are not set): this session keeps no journal");
    return nullptr;
  }
  if (auto last = ud::unclean_session_journal(dir))
    ud::log_info("the last session did not end cleanly; its journal is " + *last +
                    " (undead-days --replay " + *last + " plays it back)");
  auto started = ud::SessionJournal::start(engine, dir, {version, o.seed, o.headless, o.headless ? 1.0f / 60 : 0.0f});
  if (!started) {
    ud::log_warning(started.reason() + ": this session keeps no journal");
    return nullptr;
  }
  return std::move(*started);
}

// Every session writes its log lines to a file under the state folder as well; one that cannot
// costs one warning, not the game.
std::unique_ptr<ud::SessionLog> start_session_log(uint64_t seed) {
  const std::string dir = ud::state_dir();
  if (dir.empty()) {
    ud::log_warning("no state folder (XDG_STATE_HOME and HOME are not set): this session keeps no log file");
    return nullptr;
  }
  auto started = ud::SessionLog::start(dir, "undead-days " + std::string(ud::program_version()) + ", seed " +
                                                std::to_string(seed));
  if (!started) {
    ud::log_warning(started.reason() + ": this session keeps no log file");
    return nullptr;
  }
  return std::move(*started);
}

// The keys the game saves for the player, as the digest reads them.
std::vector<std::string> saved_player_keys() {
  std::vector<std::string> keys = {"Player_Data_Check", "User_Gold", "User_MAX_Day", "User_Score", "User_Flashbang",
                                   "User_Review", "Time_FreeGold_State", "Option_Check", "Sound", "Control",
                                   "Zoom_Control", "Push", "Language", "User_ID"};
  // Adds the numbered keys User_Gun_Buy_Check_0 to User_Gun_Buy_Check_5.
  for (int i = 0; i < 6; ++i) keys.push_back("User_Gun_Buy_Check_" + std::to_string(i));
  return keys;
}


// Installs the online game-services client when a server is set (the command line, else the
// setting); a replay never goes online. Nullptr when the device's own client stays.
ud::OnlineGameServicesClient* install_online_client(ud::Engine& engine, const Options& o) {
  if (!o.replay.empty()) return nullptr;
  std::string url = o.server;
  if (url.empty()) url = ud::server_url_setting().value_or("");
  if (url.empty()) return nullptr;
  auto address = ud::parse_server_url(url);
  if (!address) {
    ud::log_warning(address.reason() + " (UNDEAD_DAYS_SERVER or server=): the game services stay on this device");
    return nullptr;
  }
  const std::string& where = address->scheme_host_port;
  if (where.rfind("http://", 0) == 0 && where.rfind("http://127.0.0.1", 0) != 0 && where.rfind("http://localhost", 0) != 0)
    ud::log_warning("the game-services server " + where + " is plain HTTP: the signatures hold, but names and saved"
                    " games cross the network in clear (use https:// through a proxy, docs/SERVER.md)");
  ud::Device& device = engine.device();
  auto client = std::make_unique<ud::OnlineGameServicesClient>(engine, device, *address);
  ud::OnlineGameServicesClient* raw = client.get();
  device.set_game_services_client(std::move(client));
  return raw;
}

// Posts each day the session clears to the online client, with the session's journal up to
// the frame that ended it and the progress the session started from, which a replay needs.
class DayPoster {
 public:
  DayPoster(ud::Engine& engine, ud::OnlineGameServicesClient& client, std::string journal_path, std::string version)
      : engine_(engine), client_(client), watch_(engine), path_(std::move(journal_path)), version_(std::move(version)) {
    ud::Link_Script& link = ud::Link_Script::of(engine);
    start_.start_day = link.User_MAX_Day;
    start_.start_gold = link.User_Gold;
    start_.start_flashbangs = link.User_Flashbang;
    for (size_t i = 0; i < link.User_Gun_Buy_Check.size(); ++i)
      if (link.User_Gun_Buy_Check[i] == 1) start_.start_guns.push_back(static_cast<int>(i));
    watch_.on_day = [this](const ud::DayReport& r) {
      if (r.result == "clear") post(r);
    };
  }
  void after_frame() { watch_.after_frame(); }

 private:
  void post(const ud::DayReport& r) {
    std::ifstream in(path_, std::ios::binary);
    std::string journal{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      ud::log_warning("day " + std::to_string(r.day) + " is not posted: the journal " + path_ + " cannot be read");
      return;
    }
    // Written up to this frame's input; the end line makes it the journal of a run that stopped here.
    journal += ud::journal_end_line(engine_.frame_count());
    ud::OnlineGameServicesClient::DayPost p = start_;
    p.version = version_;
    p.day = r.day;
    p.kills = r.kills;
    p.score = r.score;
    p.journal = std::move(journal);
    client_.post_day(p);
  }

  ud::Engine& engine_;
  ud::OnlineGameServicesClient& client_;
  ud::DayWatch watch_;
  std::string path_, version_;
  ud::OnlineGameServicesClient::DayPost start_;
};

int run_window(ud::Engine& engine, const Options& opt, const ud::Journal* replay, ud::Autoplay* bot,
               DayPoster* poster) {
  ud::WindowOptions w;
  // The window opens as the options left it.
  const ud::DisplaySettings& d = engine.display();
  w.x = d.window.x;
  w.y = d.window.y;
  w.width = d.window.width;
  w.height = d.window.height;
  w.fullscreen = d.fullscreen;
  if (bot || poster)
    w.before_frame = [&engine, bot, poster] {
      // Before this frame: the state the last one left.
      if (poster && engine.frame_count() > 0) poster->after_frame();
      if (!bot) return;
      bot->before_frame();
      if (bot->done()) engine.request_quit();
    };
  if (replay) {
    // The recorded screen size, or the touches land elsewhere; later the recorded resizes.
    w.width = replay->header.width;
    w.height = replay->header.height;
    w.follow_display = true;
  }
  w.fullscreen = w.fullscreen || opt.fullscreen;
  w.screenshot_path = opt.screenshot;
  w.world_screenshot_path = opt.screenshot_world;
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
  std::fprintf(g_human, "Undead Days: scene %s ran in the window for %llu frames (%.1f s), %zu live objects%s\n",
               engine.scene_name().c_str(), static_cast<unsigned long long>(engine.frame_count()),
               engine.real_time(), engine.live_object_count(), unsaved_note(engine.device().preferences()).c_str());
  if (!s) {
    std::fprintf(stderr, "undead-days: %s\n", s.reason().c_str());
    return 1;
  }
  return 0;
}

// --check-model: what the file lacks or breaks of its kind's contract, one line each, read with
// the game's own model reader and checked against the game's tables in the assets.
int check_model_file(const Options& o) {
  const auto kind = ud::content::model_kind_named(o.check_as);
  std::ifstream in(o.check_model, std::ios::binary);
  if (!in || !kind) {
    std::fprintf(stderr, "undead-days: cannot read %s\n", o.check_model.c_str());
    return 2;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const char* file = o.check_model.c_str();
  const std::string name = std::filesystem::path(o.check_model).stem().string();
  auto model = ud::decode_model(bytes, name);
  if (!model) {
    std::printf("%s: not a model the game can read: %s\n", file, model.reason().c_str());
    return 1;
  }
  const ud::Engine engine({o.assets_dir, o.data_dir, o.seed});
  auto needs = ud::content::model_needs(engine, *kind, name);
  if (!needs) {
    std::printf("%s: %s\n", file, needs.reason().c_str());
    return 1;
  }
  const std::vector<std::string> faults = ud::content::check_model(*model, *needs);
  for (const std::string& f : faults) std::printf("%s: %s\n", file, f.c_str());
  if (faults.empty()) std::printf("%s: keeps the %s contract\n", file, o.check_as.c_str());
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) return 2;
  if (!opt.check_model.empty()) return check_model_file(opt);
  if (opt.json) g_human = stderr;
  // A file grown past the process's size limit is a write that fails, which the store reports
  // and retries at the next save, not a reason to end the game.
  std::signal(SIGXFSZ, SIG_IGN);
  if (std::error_code ec; !opt.data_dir.empty() && std::filesystem::exists(opt.data_dir, ec) &&
                          !std::filesystem::is_directory(opt.data_dir, ec)) {
    std::fprintf(stderr, "undead-days: --data-dir %s is a file, not a folder\n", opt.data_dir.c_str());
    return 2;
  }
  std::optional<ud::Journal> journal;
  if (!opt.replay.empty()) {
    auto read = ud::read_journal_file(opt.replay);
    if (!read) {
      std::fprintf(stderr, "undead-days: %s\n", read.reason().c_str());
      return 2;
    }
    journal = std::move(*read);
    opt.seed = journal->header.seed;
  } else if (!opt.seed_given) {
    opt.seed = entropy_seed();
  }
  // The log goes to a file of the session's too, from here to the end, so a player can send it.
  std::unique_ptr<ud::SessionLog> log_file = start_session_log(opt.seed);
  ud::Engine engine({opt.assets_dir, opt.data_dir, opt.seed});
  engine.state<ud::PlayerSaveLog>().on = opt.log_saves;
  if (std::string problem = assets_problem(engine.assets_dir()); !problem.empty()) {
    std::fprintf(stderr, "undead-days: %s\n", problem.c_str());
    return 1;
  }
  // Both taps go in before the scene starts, so that nothing is saved by a run that is refused.
  const std::string version(ud::program_version());
  std::optional<ud::JournalPlayer> player;
  if (journal) {
    if (std::string problem = ud::journal_version_problem(*journal, version); !problem.empty()) {
      std::fprintf(stderr, "undead-days: the journal %s is refused: %s\n", opt.replay.c_str(), problem.c_str());
      return 2;
    }
    if (std::string problem = ud::Link_Script::Play_Options_Problem(journal->header.options); !problem.empty()) {
      std::fprintf(stderr, "undead-days: the journal %s is refused: %s\n", opt.replay.c_str(), problem.c_str());
      return 2;
    }
    player.emplace(engine, std::move(*journal));
  }
  std::unique_ptr<ud::JournalRecorder> recorder;
  if (!opt.record.empty()) {
    auto opened = ud::JournalRecorder::open(engine, opt.record,
                                            {version, opt.seed, opt.headless, opt.headless ? 1.0f / 60 : 0.0f});
    if (!opened) {
      std::fprintf(stderr, "undead-days: %s\n", opened.reason().c_str());
      return 1;
    }
    recorder = std::move(*opened);
  }
  std::unique_ptr<ud::SessionJournal> session = start_session_journal(engine, opt, version);
  ud::OnlineGameServicesClient* online = install_online_client(engine, opt);
  if (player && !opt.start.empty()) {
    // A posted day replays from its start; its session was online and so signed in all along.
    // The replay's client is too, or a ranking view opened between days would be a sign-in
    // prompt here, taking the taps that closed the view.
    auto local = std::make_unique<ud::LocalGameServicesClient>(engine, engine.device());
    local->sign_in_as("replay", "Player");
    engine.device().set_game_services_client(std::move(local));
  }
  // The scene loads before the window opens: a refusal then still reaches the player's screen.
  if (!opt.headless) ud::Window::tell_refusals_in_a_box();
  if (!opt.start.empty()) {
    if (ud::Status s = apply_start(engine, *start_progress(opt.start)); !s) {
      std::fprintf(stderr, "undead-days: cannot write the start progress: %s\n", s.reason().c_str());
      return 1;
    }
  }
  ud::content::register_all(engine);
  if (auto s = engine.load_scene(ud::content::kGameScene); !s) {
    std::fprintf(stderr, "undead-days: %s\n", s.reason().c_str());
    return 1;
  }
  // The app context has started with the scene: say what it found.
  ud::Link_Script& link = ud::Link_Script::of(engine);
  std::fprintf(g_human, "Undead Days: language %s, play day %d, gold %s, %s\n",
               ud::ALLDATA::Language_Kind[static_cast<size_t>(link.Option_Language)].c_str(), link.User_Play_Day,
               link.String_Format(ud::STRING_FORMAT::INTEGER_COMMA, link.User_Gold).c_str(),
               saved_data_state(engine.device().preferences()).c_str());
  std::fflush(g_human);
  // Cleared days go to the shared boards with the journal that replays them.
  std::optional<DayPoster> poster;
  if (online) {
    const std::string journal_path = !opt.record.empty() ? opt.record : session ? session->path() : std::string();
    if (journal_path.empty())
      ud::log_warning("this session keeps no journal: its days are not posted to the shared boards");
    else
      poster.emplace(engine, *online, journal_path, version);
  }
  std::optional<ud::Autoplay> bot;
  if (opt.autoplay) {
    bot.emplace(engine, ud::Autoplay::Settings{opt.days, true});
    bot->on_day = [json = opt.json, stats = opt.day_stats](const ud::DayReport& r) { print_day(r, json, stats); };
  }
  int status = 0;
  if (!opt.headless) {
    status = run_window(engine, opt, player ? &player->journal() : nullptr, bot ? &*bot : nullptr,
                        poster ? &*poster : nullptr);
  } else {
    if (bot) {
      // A day lasts minutes at most; a bot stuck for an hour of frames per day is a fault.
      const uint64_t limit = 3600ull * 60 * static_cast<uint64_t>(opt.days);
      const uint64_t last = opt.frames ? opt.frames : limit;
      while (!bot->done() && engine.frame_count() < last && !engine.quit_requested()) {
        const double start = opt.day_stats ? thread_cpu_ms() : 0;
        bot->before_frame();
        engine.step(1.0f / 60);
        if (poster) poster->after_frame();
        if (opt.day_stats) g_worst_frame_ms = std::max(g_worst_frame_ms, thread_cpu_ms() - start);
      }
      if (!bot->done() && !opt.frames) {
        std::fprintf(stderr, "undead-days: the bot finished %zu of %d days in %llu frames\n", bot->reports().size(),
                     opt.days, static_cast<unsigned long long>(engine.frame_count()));
        status = 1;
      }
    } else if (player) {
      // With --json each day the journal ends is one line, as the bot's are: what a check of a
      // posted score compares.
      std::optional<ud::DayWatch> watch;
      if (opt.json) {
        watch.emplace(engine);
        watch->on_day = [](const ud::DayReport& r) { print_day(r, true, false); };
      }
      while (!engine.quit_requested()) {
        engine.step();  // each frame on the recorded frame time
        if (watch) watch->after_frame();
      }
    } else if (opt.frames) {
      while (engine.frame_count() < opt.frames && !engine.quit_requested()) {
        engine.step(1.0f / 60);
        if (poster) poster->after_frame();
      }
    } else {
      engine.run_seconds(opt.seconds);
    }
    std::fprintf(g_human, "Undead Days: scene %s ran headless for %llu frames (%.1f s), %zu live objects%s\n",
                 engine.scene_name().c_str(), static_cast<unsigned long long>(engine.frame_count()),
                 engine.real_time(), engine.live_object_count(), unsaved_note(engine.device().preferences()).c_str());
  }
  if (recorder) {
    if (ud::Status s = recorder->close(); !s) {
      std::fprintf(stderr, "undead-days: %s\n", s.reason().c_str());
      status = 1;
    }
  }
  if (session) {
    if (ud::Status s = session->close(); !s) ud::log_warning(s.reason());
  }
  if (player && !player->finished())
    std::fprintf(g_human, "Undead Days: the replay stopped before the journal's end\n");
  if (opt.state_digest)
    std::fprintf(g_human, "Undead Days: state digest %016llx after frame %llu\n",
                 static_cast<unsigned long long>(ud::state_digest(engine, saved_player_keys())),
                 static_cast<unsigned long long>(engine.frame_count()));
  ud::flush_repeated_log_lines();
  return status;
}
