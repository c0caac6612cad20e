// Writes the fuzz targets' seed corpora from the game's assets and with the game's own writers:
// `fuzz-corpus tests/fuzz` fills tests/fuzz/<target>_corpus/ (run again when a format changes).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "actors/alldata.h"
#include "actors/encryption_script.h"
#include "engine/journal.h"
#include "platform/device.h"
#include "platform/model.h"
#include "services/real_time_script.h"
#include "support.h"

using namespace ud;
namespace fs = std::filesystem;

namespace {

// Set by main from the command line before any seeder runs, since seed() builds each output path
// from it. Every seeder below makes its inputs in memory or reads them from the assets and hands
// them to seed(). A step that fails ends the process, leaving the seeds already written in place.
fs::path g_out;
const fs::path g_assets = fs::path(UD_SOURCE_ASSETS_DIR);

// Only the opening is checked: a file that cannot be opened ends the run with status 1, while an
// empty one gives an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A seed of the same name is replaced and others in the folder stay, so a renamed seed leaves its
// old file behind. For example, target "model" and name "rig.glb" give model_corpus/rig.glb under
// g_out.
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
  fs::create_directories(g_out / (target + "_corpus"));
  fuzz::write_file((g_out / (target + "_corpus") / name).string(), bytes);
}

// Unwraps a result or ends the run with its reason. The result is taken by value, so its content
// can be moved out.
template <class T>
T must(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.reason().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

void weapon_file() {
  const std::string shipped = read(g_assets / ALLDATA::kWeaponDataPath);
  seed("weapon_file", "shipped", shipped);
  // The target also enciphers its input: the deciphered rows are seeds of the JSON behind it.
  seed("weapon_file", "shipped_rows.json", must(EncryptionScript::get_StringDecrypt(shipped), "weapon file"));
  // The second row puts a string, a null, a number and an object where the first has a number and
  // three strings.
  seed("weapon_file", "lenient_rows.json", R"([[1,"Pistol","HG","Magazine"],["2",null,7.0,{"a":1}]])");
}

void language_file() {
  const std::string en = read(g_assets / "111_LanguageFile/en/TextData");
  const std::string kr = read(g_assets / "111_LanguageFile/kr/TextData");
  seed("language_file", "en", en);
  // The character '\0' adds one real zero byte, the separator at which the target splits the
  // tables; the literal "\0" would add nothing.
  seed("language_file", "en_kr", en + '\0' + kr);
  // The std::string wrapper is needed because a raw literal plus '\0' is pointer arithmetic, not
  // joining. The Korean table has one entry against two in the English one.
  seed("language_file", "short_kr", std::string(R"([{"IDX": 0, "Text": "DAY {0}"}, {"IDX": "1", "Text": 2}])") + '\0' +
                                        R"([{"IDX": 0, "Text": "{0}일"}])");
}

// Positions, normals and the optional colours run in parallel, one per vertex, and the indices
// point into them.
MeshPart triangle(bool colored) {
  MeshPart p;
  p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  p.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  if (colored) p.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5f}};
  p.indices = {0, 1, 2};
  p.material.name = "paint";
  p.material.base_color = {0.8f, 0.2f, 0.1f, 1};
  return p;
}

void model() {
  Model m;
  m.name = "triangle";
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "tri";
  mesh->parts.push_back(triangle(false));
  m.meshes.push_back(mesh);
  ModelNode root;
  root.name = "root";
  root.mesh = 0;
  m.nodes.push_back(root);
  // Roots, like the mesh and parent fields, are indices into the model's own lists, so this names
  // the node pushed just above.
  m.roots = {0};
  seed("model", "triangle.glb", must(encode_model(m), "triangle"));

  // A hierarchy with a tagged collider, vertex colours and a clip on every kind of channel.
  Model h = m;
  h.name = "rig";
  auto colored = std::make_shared<Mesh>();
  colored->parts.push_back(triangle(true));
  // The copied list already holds the plain triangle at 0, so this mesh becomes index 1, which the
  // child node names.
  h.meshes.push_back(colored);
  ModelNode child;
  child.name = "barrel";
  child.parent = 0;
  child.mesh = 1;
  child.tag = "Barrel";
  child.static_collider = true;
  child.translation = {0, 1, 2};
  // The link is kept at both ends: the child, pushed next as node 1, names parent 0, and node 0
  // lists 1.
  h.nodes[0].children = {1};
  h.nodes.push_back(child);
  AnimationClip clip;
  clip.name = "Fire";
  // Each channel starts with its node index and fills one of two value lists, with one value per
  // key time: vectors for translation and scale, quaternions for rotation.
  AnimationChannel move{1, ChannelPath::Translation, Interpolation::Linear, {0, 0.5f}, {{0, 0, 0}, {0, 0, 1}}, {}};
  // The second key is a quarter turn about Y: 0.7071 is the sine and cosine of 45 degrees, half
  // the angle.
  AnimationChannel turn{0, ChannelPath::Rotation, Interpolation::Step, {0, 1}, {}, {{0, 0, 0, 1}, {0, 0.7071f, 0, 0.7071f}}};
  AnimationChannel grow{1, ChannelPath::Scale, Interpolation::Linear, {0.25f}, {{2, 2, 2}}, {}};
  clip.channels = {move, turn, grow};
  h.clips.push_back(clip);
  seed("model", "rig.glb", must(encode_model(h), "rig"));
  seed("model", "weapon_snub_revolver.glb", read(g_assets / "models/weapon_snub_revolver.glb"));
}

void preference_store() {
  const std::string dir = fuzz::scratch_dir("corpus-store");
  {
    PreferenceStore store(dir);
    ProtectedStore secured(store);
    store.set_int("User_Gold", 500);
    store.set_int("User_MAX_Day", 3);
    store.set_float("Sound", 0.75f);
    store.set_string("User_ID", "a1b2c3d4e5f60718293a4b5c6d7e8f90");
    // The flush has to come before the file is read back below, and the scope ends the store first
    // as well.
    if (!secured.set_string("Save_First", "YES") || !store.flush()) std::exit(1);
  }
  seed("preference_store", "game_keys.db", read(fs::path(dir) / "prefs.db"));
  // The shape of a first run: the tables and nothing in them.
  const std::string empty = fuzz::scratch_dir("corpus-store-empty");
  {
    PreferenceStore store(empty);
    store.set_int("x", 1);
    // Setting and deleting the same key before the flush leaves no row of it to save.
    store.delete_key("x");
    if (!store.flush()) std::exit(1);
  }
  seed("preference_store", "empty_tables.db", read(fs::path(empty) / "prefs.db"));
}

// What the store writes for a moment saved at `wall_ns` with the since-boot clock at `boot_ms`,
// read back `later_ms` further on.
struct Fixed final : WallClock {
  int64_t ns = 0;
  int32_t offset = 0;
  int64_t now_ns() override { return ns; }
  int32_t utc_offset_s(int64_t) override { return offset; }
};
struct FixedBoot final : BootClock {
  int64_t ms = 0;
  int64_t since_boot_ms() override { return ms; }
};

void wall_clock() {
  Engine engine(EngineConfig{{}, fuzz::scratch_dir("corpus-wall-clock"), 1});
  auto wall = std::make_unique<Fixed>();
  auto boot = std::make_unique<FixedBoot>();
  // The device takes ownership of both clocks, so these raw pointers are how the loop moves them;
  // they are used only while the engine lives.
  Fixed* w = wall.get();
  FixedBoot* b = boot.get();
  engine.device().set_wall_clock(std::move(wall));
  engine.device().set_boot_clock(std::move(boot));
  fuzz::start_context(engine);
  REAL_TIME_Script& store = REAL_TIME_Script::of(engine);
  struct Case {
    const char* name;
    int64_t wall_ns;
    int32_t offset;
    // Here later_ms moves both clocks and may be negative, while forward_ms moves the wall clock
    // alone.
    int64_t boot_ms, later_ms, forward_ms;
  };
  // For set_forward, the since-boot clock ends at 123'456 + 60'000 = 183'456 ms and the wall clock
  // 7'260 s ahead. For restarted, the since-boot clock falls from 90'000'000 to 1'000'000 ms,
  // below the saved reading.
  for (const Case& c : {Case{"an_hour_later", 1'717'243'200'000'000'000, 0, 3'600'000, 3'600'000, 0},
                        Case{"set_forward", 1'577'836'800'000'000'000, 19'800, 123'456, 60'000, 7'200'000},
                        Case{"restarted", 1'717'243'200'000'000'000, -18'000, 90'000'000, -89'000'000, 0}}) {
    // The clocks must be set before the save, which reads them.
    w->ns = c.wall_ns;
    w->offset = c.offset;
    b->ms = c.boot_ms;
    store.Save_DateTime("Moment");
    // The five lines stand in the order the target reads them: stored moment, stored reading,
    // since-boot now, wall now in ns, zone offset.
    const std::string text = store.Load_STRING_Data("Moment") + "\n" + store.Load_STRING_Data("Moment_ElapsedRealTime") +
                             "\n" + std::to_string(c.boot_ms + c.later_ms) + "\n" +
                             std::to_string(c.wall_ns + (c.later_ms + c.forward_ms) * 1'000'000) + "\n" +
                             std::to_string(c.offset) + "\n";
    seed("wall_clock", c.name, text);
  }
}

void journal() {
  JournalHeader h;
  h.version = "v0.1.0";
  h.seed = 42;
  h.headless = false;
  h.step = 0;
  h.dpi = 96;
  std::string events;
  events += journal_event_line(1, InputEvent::frame_time(1.0f / 60));
  events += journal_event_line(1, InputEvent::touch(0, TouchPhase::Began, {640, 360.5f}));
  events += journal_event_line(2, InputEvent::touch(0, TouchPhase::Moved, {650.25f, 370}));
  events += journal_event_line(3, InputEvent::touch(0, TouchPhase::Ended, {650.25f, 370}));
  events += journal_event_line(3, InputEvent::resize(900, 1000, 96));
  events += journal_event_line(4, InputEvent::back_key());
  InputEvent pause;
  pause.kind = InputEvent::Kind::AppPause;
  InputEvent resume;
  resume.kind = InputEvent::Kind::AppResume;
  // Frame numbers rise but may skip: frames 6 to 8 have no line.
  events += journal_event_line(5, pause) + journal_event_line(9, resume);
  const std::string head = journal_header_text(h) + journal_display_line(h);
  // The end line names frame 12, past the last event at 9; the target aborts on a journal it
  // accepts whose events outrun its last frame.
  seed("journal", "window_run", head + events + journal_end_line(12));
  // Without the end line, the journal reads as one that never ended.
  seed("journal", "killed_run", head + events);
  JournalHeader headless = h;
  headless.headless = true;
  headless.step = 1.0f / 60;
  seed("journal", "headless_run",
       journal_header_text(headless) + journal_display_line(headless) +
           journal_event_line(30, InputEvent::touch(2, TouchPhase::Canceled, {1, 2})) + journal_end_line(600));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-corpus FOLDER (tests/fuzz)\n");
    return 2;
  }
  g_out = argv[1];
  fuzz::silence_log();
  weapon_file();
  language_file();
  model();
  preference_store();
  wall_clock();
  journal();
  return 0;
}
