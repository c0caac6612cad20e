// Fuzzes the wall-clock store reading what is stored under a moment's name. The input is lines:
// the stored moment's text, the stored since-boot reading's text, then (each optional, decimal)
// the since-boot clock now in ms, the wall clock now in ns since 1970 and the zone's offset in s.
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/device.h"
#include "services/real_time_script.h"
#include "support.h"

using namespace ud;
namespace dt = ud::date_time;

namespace {

struct Clocks {
  int64_t wall_ns = 1'717'243'200'000'000'000;  // 2024-06-01 12:00:00 UTC
  int32_t offset_s = 0;
  int64_t boot_ms = 3'600'000;
};

struct Wall final : WallClock {
  explicit Wall(const Clocks& c) : c(c) {}
  int64_t now_ns() override { return c.wall_ns; }
  int32_t utc_offset_s(int64_t) override { return c.offset_s; }
  const Clocks& c;
};
struct Boot final : BootClock {
  explicit Boot(const Clocks& c) : c(c) {}
  int64_t since_boot_ms() override { return c.boot_ms; }
  const Clocks& c;
};

struct World {
  Clocks clocks;
  std::unique_ptr<Engine> engine;
  World() {
    fuzz::silence_log();
    // The store stays in memory: nothing here flushes it, so no input costs a disk write.
    engine = std::make_unique<Engine>(EngineConfig{{}, fuzz::scratch_dir("wall-clock"), 1});
    engine->device().set_wall_clock(std::make_unique<Wall>(clocks));
    engine->device().set_boot_clock(std::make_unique<Boot>(clocks));
    // The developer warnings are written too.
    fuzz::start_context(*engine).Serive_ON = false;
  }
};

std::optional<int64_t> number(std::string_view t) {
  int64_t v = 0;
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (err != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::vector<std::string_view> line = lines(fuzz::as_text(data, size));
  auto field = [&](size_t i) { return i < line.size() ? number(line[i]) : std::nullopt; };
  Clocks& c = world.clocks;
  c = {};
  // Readings within what the seams promise: a since-boot clock from 0, a zone within a day.
  if (auto v = field(2); v && *v >= 0) c.boot_ms = *v;
  if (auto v = field(3)) c.wall_ns = *v;
  if (auto v = field(4); v && *v >= -86'400 && *v <= 86'400) c.offset_s = static_cast<int32_t>(*v);

  REAL_TIME_Script& store = REAL_TIME_Script::of(*world.engine);
  store.Save_Set_Data("Moment", std::string(line[0]));
  if (line.size() > 1)
    store.Save_Set_Data("Moment_ElapsedRealTime", std::string(line[1]));
  else
    store.DeleteKey_Data("Moment_ElapsedRealTime");

  const DateTime moment = store.Load_DateTime("Moment");
  if (moment.Ticks < 0 || moment.Ticks > dt::kMaxTicks || static_cast<int>(moment.Kind) > 2) std::abort();
  const int64_t drift = store.Load_DateTime_Range("Moment");
  if (drift < 0) std::abort();  // a clock set back reads as no drift
  fuzz::use(static_cast<size_t>(moment.Ticks) + static_cast<size_t>(drift));
  return 0;
}
