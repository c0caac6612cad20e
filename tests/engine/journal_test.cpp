// The input journal: damaged files are refused with their reason, every event reads back bit for
// bit, and a day recorded in the game scene replays into a new engine to the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "engine/journal.h"
#include "support/engine_fixture.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Hands journal text to the reader from memory, so a test can damage it or build it line by line.
// The JournalRead tests use it to pin the reasons for refusal and the exact round trip of header
// and events. The JournalReplay tests record a day to a file, close the recorder, take a digest of
// the engine's state, and read the file back. They then start the game on a fresh data folder,
// attach a JournalPlayer and step until it asks to quit; an equal digest means the day went the
// same way. Several also replay an altered journal, to show that the removed part mattered.
bool read_text(const std::string& text, Journal& j, std::string& why) {
  return read_journal({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, j, why);
}

// Format 1, from before the resize event: still read.
const std::string kHeader =
    "undead-days journal 1\nversion v0.1.0\nseed 42\nmode window\nstep 0\ndisplay 1280 720 96\n";
const std::string kHeader2 = "undead-days journal 2" + kHeader.substr(kHeader.find('\n'));
// Control and look events are read from this format on; format 2 refuses them as unknown kinds.
const std::string kHeader3 = "undead-days journal 3" + kHeader.substr(kHeader.find('\n'));
// Not complete by itself: format 4 wants an options line after the display, which the cases add or
// leave out.
const std::string kHeader4 = "undead-days journal 4" + kHeader.substr(kHeader.find('\n'));

TEST(JournalRead, RefusesDamagedFilesNamingTheReason) {
  // The end line may name a later frame than the last event: here events stop at frame 2 and the
  // run at frame 3.
  const std::string good = kHeader + "1 time 0.016\n1 touch 0 began 640.5 360.5\n2 time 0.017\n2 touch 0 ended 640.5 360.5\nend 3\n";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"another kind of file", "\x89PNG\r\n\x1a\n" + good, "line 1: not a journal of this game (bad magic)"},
      {"a later format", "undead-days journal 5\n" + good.substr(good.find('\n') + 1),
       "journal format 5, this program reads formats 1 to 4"},
      {"format 4 without its options", kHeader4 + "1 time 0.1\n", "line 7: wants 'options NAME=VALUE ...'"},
      {"an option without its value", kHeader4 + "options Control=\n1 time 0.1\n", "'Control=' is not NAME=VALUE"},
      {"an option without its name", kHeader4 + "options =1\n1 time 0.1\n", "'=1' is not NAME=VALUE"},
      {"an option twice", kHeader4 + "options Control=1 Control=2\n1 time 0.1\n", "'Control' comes twice"},
      {"a control in format 2", kHeader2 + "1 control fire down key\n", "line 7: unknown event kind 'control'"},
      {"an unknown control", kHeader3 + "1 control jump down key\n", "unknown control 'jump'"},
      {"a control neither down nor up", kHeader3 + "1 control fire held key\n", "not down or up"},
      {"a control from a finger", kHeader3 + "1 control fire down touch\n", "is not key or pad"},
      {"a turn past full tilt", kHeader3 + "1 look 1.5 0 pad\n", "is not two numbers from -1 to 1"},
      {"a turn without its device", kHeader3 + "1 look 0 0\n", "look wants x and y"},
      {"format 0", "undead-days journal 0\n" + good.substr(good.find('\n') + 1), "journal format 0"},
      {"a resize in format 1", kHeader + "1 resize 800 600 96\n", "line 7: unknown event kind 'resize'"},
      {"a resize to no size", kHeader2 + "1 resize 0 600 96\n", "line 7: the size '0 600 96' is not pixels"},
      {"a resize without its density", kHeader2 + "1 resize 800 600\n", "resize wants a width, a height and a density"},
      {"cut inside a line", good.substr(0, good.size() - 4), "truncated"},
      {"cut inside the header", kHeader.substr(0, 40), "truncated"},
      {"header without its display", kHeader.substr(0, kHeader.find("display")), "line 6: the header ends early"},
      {"frames going backwards", kHeader + "2 time 0.1\n1 time 0.1\n", "line 8: frame 1 comes after frame 2"},
      {"unknown event kind", kHeader + "1 time 0.1\n1 shake 3\n", "line 8: unknown event kind 'shake'"},
      {"position not a number", kHeader + "1 touch 0 began nan 5\n", "line 7: the position 'nan 5' is not a pair of numbers"},
      {"position with trailing bytes", kHeader + "1 touch 0 began 12x 5\n", "not a pair of numbers"},
      {"unknown phase", kHeader + "1 touch 0 hover 1 1\n", "unknown touch phase 'hover'"},
      {"touch missing a field", kHeader + "1 touch 0 began 1\n", "touch wants a finger, a phase, x and y"},
      {"negative frame time", kHeader + "1 time -1\n", "is not a number of seconds"},
      {"frame 0", kHeader + "0 time 0.1\n", "'0' is not a frame number from 1"},
      {"a stray space", kHeader + "1  time 0.1\n", "line 7: an empty word"},
      {"end before the last event", kHeader + "5 time 0.1\nend 4\n", "comes before the last event's frame 5"},
      {"more after the end", good + "4 time 0.1\n", "more after the end line"},
      {"no frame at all", kHeader, "holds no frame"},
      {"bad seed", "undead-days journal 1\nversion v0.1.0\nseed -3\n", "line 3: wants 'seed N'"},
      {"bad display", "undead-days journal 1\nversion x\nseed 1\nmode headless\nstep 0.0166\ndisplay 0 720 96\n",
       "line 6: wants 'display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal j;
    std::string why;
    EXPECT_FALSE(read_text(c.text, j, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // The same file whole is read; without its end line (a run that died) it ends at its last event.
  Journal j;
  std::string why;
  ASSERT_TRUE(read_text(good, j, why)) << why;
  EXPECT_TRUE(j.ended);
  EXPECT_EQ(j.last_frame, 3u);
  // Cut exactly between two lines, which is allowed; a cut inside a line is the "truncated" case
  // above. The same j is used again, so the read must replace ended and last_frame: true and 3
  // become false and 2.
  ASSERT_TRUE(read_text(good.substr(0, good.find("end 3")), j, why)) << why;
  EXPECT_FALSE(j.ended);
  EXPECT_EQ(j.last_frame, 2u);
  // An empty string means the versions agree.
  EXPECT_EQ(journal_version_problem(j, "v0.1.0"), "");
  EXPECT_EQ(journal_version_problem(j, "v0.2.0"), "recorded by version v0.1.0, this program is version v0.2.0");
}

TEST(JournalRead, EveryEventAndTheHeaderReadBackBitForBit) {
  // Values that lose something easily: the seed is the largest 64-bit number, and 1/60 has no
  // exact decimal form. The options are plain text to the reader, so a name the game does not
  // know, such as b, passes here; the game judges them at replay.
  JournalHeader h{"v9 beta", 18446744073709551615ull, true, 1.0f / 60, 1917, 1079, 95.5f, {{"Control", "1.25"}, {"b", "x"}}};
  // 719.99994 is the float next below 720, so writing too few digits would round it up and fail
  // the exact comparison below.
  const std::vector<InputEvent> events = {
      InputEvent::frame_time(1.0f / 60),
      InputEvent::touch(0, TouchPhase::Began, {0.1f, 719.99994f}),
      InputEvent::touch(3, TouchPhase::Moved, {-12.25f, 1e-7f}),
      InputEvent::touch(3, TouchPhase::Stationary, {1.0f / 3, 2}),
      InputEvent::touch(3, TouchPhase::Ended, {5, 5}),
      InputEvent::touch(1, TouchPhase::Canceled, {6, 6}),
      InputEvent::back_key(),
      {InputEvent::Kind::AppPause, 0, TouchPhase::Began, {}},
      {InputEvent::Kind::AppResume, 0, TouchPhase::Began, {}},
      InputEvent::resize(65536, 1, 1e-3f),
      InputEvent::resize(800, 1280, 401.5f),
      InputEvent::control_event(Control::Fire, true, InputSource::Keyboard),
      InputEvent::control_event(Control::FocusRight, false, InputSource::Pad),
      InputEvent::look({-1, 0.123456789f}, InputSource::Pad),
  };
  std::string text = journal_header_text(h) + journal_display_line(h);
  // Four events share a frame: with 14 events, i / 4 runs from 0 to 3, which gives frames 2 to 5,
  // the last with two events.
  for (size_t i = 0; i < events.size(); ++i) text += journal_event_line(2 + i / 4, events[i]);
  text += journal_end_line(9);
  Journal j;
  std::string why;
  ASSERT_TRUE(read_text(text, j, why)) << why << "\n" << text;
  EXPECT_EQ(j.header.version, h.version);
  EXPECT_EQ(j.header.seed, h.seed);
  EXPECT_TRUE(j.header.headless);
  EXPECT_EQ(j.header.step, h.step);
  EXPECT_EQ(j.header.width, 1917);
  EXPECT_EQ(j.header.height, 1079);
  EXPECT_EQ(j.header.dpi, 95.5f);
  EXPECT_EQ(j.header.options, h.options);
  EXPECT_EQ(j.last_frame, 9u);
  std::vector<InputEvent> back;
  std::vector<uint64_t> numbers;
  // Events of one frame come back together under its number. Frames without events, here 1 and 6
  // to 9, have no entry, though last_frame still counts up to 9.
  for (const JournalFrame& f : j.frames) {
    numbers.push_back(f.frame);
    back.insert(back.end(), f.events.begin(), f.events.end());
  }
  EXPECT_EQ(numbers, (std::vector<uint64_t>{2, 3, 4, 5}));
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(back.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].kind, events[i].kind);
    EXPECT_EQ(back[i].finger_id, events[i].finger_id);
    EXPECT_EQ(back[i].phase, events[i].phase);
    EXPECT_EQ(back[i].position, events[i].position);
    EXPECT_EQ(back[i].seconds, events[i].seconds);
    EXPECT_EQ(back[i].width, events[i].width);
    EXPECT_EQ(back[i].height, events[i].height);
    EXPECT_EQ(back[i].dpi, events[i].dpi);
    EXPECT_EQ(back[i].control, events[i].control);
    EXPECT_EQ(back[i].down, events[i].down);
    EXPECT_EQ(back[i].source, events[i].source);
  }
}

class JournalReplay : public test::GameFixture {
 protected:
  // Names of the saved values given to state_digest. Two digests can be compared only when both
  // were taken with the same list.
  std::vector<std::string> keys = {"User_Gold", "User_MAX_Day", "Sound", "User_ID"};
};

TEST_F(JournalReplay, ADayRecordedInTheGameSceneReplaysToTheSameDigestWhateverLiveInputComes) {
  const std::string path = data_dir + "/run.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {"v0.1.0", 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  // Changed after the recorder was opened, yet the header read back below must say 120: the
  // display cannot be fixed in the journal at open.
  engine->display().dpi = 120;  // the window sets the display after the scene loaded
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // Aim around with uneven frame times, as a window measures them, and pause once.
  test::drag(*engine, {900, 300}, {500, 420}, 5);
  // The steps cycle through 0.011, 0.018, 0.025, 0.032 and 0.039 seconds, so a replay at one even
  // step would drift away from the recorded day.
  for (int f = 0; f < 90; ++f) engine->step(0.011f + 0.007f * static_cast<float>(f % 5));
  test::press_back(*engine);
  engine->run_frames(30);
  ASSERT_TRUE((*recorder)->close());
  // No frame runs between the close and these two readings, so they describe the state the journal
  // ends at.
  const uint64_t recorded = state_digest(*engine, keys);
  const uint64_t frames = engine->frame_count();

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  EXPECT_EQ(journal.header.dpi, 120);
  EXPECT_EQ(journal.last_frame, frames);

  // A new process on fresh saved data, fed live taps and back keys that the replay must ignore.
  data_dir = test::make_temp_dir();
  restart_game();
  // Taken before the replay to show that the fresh game does not already have the recorded digest;
  // without this the equality at the end could prove nothing.
  const uint64_t before = state_digest(*engine, keys);
  JournalPlayer player(*engine, journal);
  // The player asks the engine to quit when the journal is through, which ends the loop. Each 0.5
  // s step is far from the recorded times, so the digests agree only if the replay puts its own
  // times in place of the live one.
  while (!engine->quit_requested()) {
    engine->input().push(InputEvent::back_key());
    engine->input().push(InputEvent::touch(5, TouchPhase::Began, {640, 360}));
    engine->step(0.5f);
  }
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(engine->frame_count(), frames);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE);
  EXPECT_EQ(engine->display().dpi, 120);
  EXPECT_EQ(state_digest(*engine, keys), recorded);
  EXPECT_NE(before, recorded);
}

TEST_F(JournalReplay, KeysFireAndReloadAsTheButtonsDo) {
  start_game();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  WEAPON_Script& gun = use_weapon("PISTOL");
  hold_view_on_sky();
  // Pushes the control itself, past the mapping from physical keys, and runs a frame so that a
  // press and its release fall in different frames.
  auto key = [&](Control c, bool down) {
    engine->input().push(InputEvent::control_event(c, down, InputSource::Keyboard));
    frames(1);
  };
  const int loaded = gun.Magazine_NOW;
  key(Control::Fire, true);
  frames(40);
  key(Control::Fire, false);
  EXPECT_LT(gun.Magazine_NOW, loaded) << "Space fires as the FIRE button does";
  // Read after the release, so the 30 frames that follow must not use up a single round more.
  const int after_fire = gun.Magazine_NOW;
  frames(30);
  EXPECT_EQ(gun.Magazine_NOW, after_fire) << "the key's release stops the fire";
  // Down for one frame only: a short press starts the whole reload, which then gets 240 frames to
  // finish.
  key(Control::Reload, true);
  key(Control::Reload, false);
  frames(240);
  EXPECT_EQ(gun.Magazine_NOW, gun.Magazine_MAX) << "R reloads";
}

TEST_F(JournalReplay, ADayPlayedWithKeysAndTurnsReplaysToTheSameDigest) {
  const std::string path = data_dir + "/keys.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {"v0.1.0", 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  // The event is taken in the first of the frames that follow; the others let its effect run on.
  auto push = [&](const InputEvent& e, int then) {
    engine->input().push(e);
    frames(then);
  };
  // Points into the running scene, so it must not be used after the replay below restarts the
  // game.
  SceneObject* eye = game->Camera_Script->Camera_Transform;
  const float yaw = eye->euler().y;
  push(InputEvent::look({1, 0.3f}, InputSource::Keyboard), 30);
  // One look event keeps the view turning through the frames after it; this empty one stops the
  // turn.
  push(InputEvent::look({}, InputSource::Keyboard), 30);
  EXPECT_GT(std::fabs(eye->euler().y - yaw), 5) << "the arrows turn the view";
  push(InputEvent::control_event(Control::Fire, true, InputSource::Keyboard), 40);
  push(InputEvent::control_event(Control::Fire, false, InputSource::Keyboard), 5);
  push(InputEvent::control_event(Control::SwapWeapon, true, InputSource::Keyboard), 1);
  push(InputEvent::control_event(Control::SwapWeapon, false, InputSource::Keyboard), 60);
  push(InputEvent::look({-1, -1}, InputSource::Pad), 20);
  push(InputEvent::look({}, InputSource::Pad), 60);
  ASSERT_TRUE((*recorder)->close());
  const uint64_t recorded = state_digest(*engine, keys);

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  // Each replay gets its own empty folder, set before the restart so that the new game starts from
  // it. The digest is computed while the player still exists, since that is destroyed only after
  // the return value is made.
  auto replay = [&](const Journal& j) {
    data_dir = test::make_temp_dir();
    restart_game();
    JournalPlayer player(*engine, j);
    while (!engine->quit_requested()) engine->step(0.5f);
    return state_digest(*engine, keys);
  };
  EXPECT_EQ(replay(journal), recorded);
  // Without the keys' events the day goes otherwise: they are what the replay turned on.
  Journal keyless = journal;
  for (JournalFrame& f : keyless.frames)
    std::erase_if(f.events, [](const InputEvent& e) {
      return e.kind == InputEvent::Kind::Control || e.kind == InputEvent::Kind::Look;
    });
  // The frames and their times were left in place, so the difference comes from the removed
  // controls and turns alone.
  EXPECT_NE(replay(keyless), recorded);
}

TEST_F(JournalReplay, AScreenResizedMidDayReplaysItsLayoutAndWithoutTheResizeGoesOtherwise) {
  const std::string path = data_dir + "/resized.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {"v0.1.0", 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  test::drag(*engine, {900, 300}, {500, 420}, 5);
  // Narrower and taller, as a window turned upright: the canvas shrinks into a band.
  engine->input().push(InputEvent::resize(900, 1000, 160));
  // The new size has to be in effect before the next drag and tap are worked out for it.
  frames(1);
  ASSERT_EQ(engine->display().width, 900);
  test::drag(*engine, {400, 500}, {600, 450}, 5);
  tap_button("Option_Button");
  ASSERT_TRUE(run_until(GAME_STATE::GAME_PAUSE));
  frames(10);
  ASSERT_TRUE((*recorder)->close());
  const uint64_t recorded = state_digest(*engine, keys);

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  // The header keeps the size the recording began with; 900 by 1000 comes later, as an event.
  EXPECT_EQ(journal.header.width, 1280);

  auto replay = [&](const Journal& j) {
    data_dir = test::make_temp_dir();
    restart_game();
    JournalPlayer player(*engine, j);
    while (!engine->quit_requested()) engine->step(0.5f);
  };
  replay(journal);
  EXPECT_EQ(engine->display().width, 900);
  EXPECT_EQ(engine->display().height, 1000);
  EXPECT_EQ(state(), GAME_STATE::GAME_PAUSE);
  EXPECT_EQ(state_digest(*engine, keys), recorded);

  // The same journal without its resize: the tap misses the button, as replays used to.
  Journal unsized = journal;
  size_t dropped = 0;
  for (JournalFrame& f : unsized.frames)
    dropped += std::erase_if(f.events, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Resize; });
  // Exactly one event is missing, so nothing but the resize can explain the different outcome.
  ASSERT_EQ(dropped, 1u);
  replay(unsized);
  // At the first size the recorded tap position no longer meets the button, so the day is never
  // paused.
  EXPECT_EQ(engine->display().width, 1280);
  EXPECT_NE(state(), GAME_STATE::GAME_PAUSE);
}

// The look and zoom sensitivity change what the same drag does, so a replay plays at the recorded
// ones whatever the replaying machine has saved.
TEST_F(JournalReplay, ADayPlayedAtThePlayersSensitivityReplaysAtItOnFreshData) {
  const std::string path = data_dir + "/options.journal";
  start_game();
  Link_Script::of(*engine).Option_Control = 1.7f;
  Link_Script::of(*engine).Option_Zoom_Control = 0.9f;
  Link_Script::of(*engine).Option_Invert_Look = 1;
  // Saved before the restart, as the new session takes its options from the saved data.
  Link_Script::of(*engine).Option_Data_Save();
  restart_game();  // a later session, on the player's saved options
  auto recorder = JournalRecorder::open(*engine, path, {"v0.1.0", 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  test::drag(*engine, {900, 300}, {500, 420}, 5);
  frames(60);
  ASSERT_TRUE((*recorder)->close());
  // The three options are in this list by name, so the digest covers them along with the day
  // itself.
  const std::vector<std::string> saved = {"Control", "Zoom_Control", "Invert_Look", "User_Gold", "Sound"};
  const uint64_t recorded = state_digest(*engine, saved);

  auto read = read_journal_file(path);
  ASSERT_TRUE(read) << read.reason();
  const Journal& journal = *read;
  // The values are written in short decimal form, 1.7 and not 1.70000005, and reading them must
  // still give the same float.
  EXPECT_EQ(journal.header.options, (PlayOptions{{"Control", "1.7"}, {"Invert_Look", "1"}, {"Zoom_Control", "0.9"}}));
  auto replay = [&](const Journal& j) {
    data_dir = test::make_temp_dir();
    restart_game();
    JournalPlayer player(*engine, j);
    while (!engine->quit_requested()) engine->step(0.5f);
    EXPECT_TRUE(player.finished());
    return state_digest(*engine, saved);
  };
  EXPECT_EQ(replay(journal), recorded);
  EXPECT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 1.7f);
  EXPECT_EQ(Link_Script::of(*engine).Option_Invert_Look, 1);
  // Without them the replay plays at the defaults, and the same drag turns the view otherwise.
  Journal bare = journal;
  bare.header.options.clear();
  EXPECT_NE(replay(bare), recorded);
  EXPECT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 0.5f);
}

TEST_F(JournalReplay, AJournalOfThePreviousFormatReplaysAtTheDefaults) {
  const std::string path = data_dir + "/old.journal";
  start_game();
  auto recorder = JournalRecorder::open(*engine, path, {"v0.1.0", 1, false, 0});
  ASSERT_TRUE(recorder) << recorder.reason();
  ASSERT_NO_FATAL_FAILURE(enter_day());
  test::drag(*engine, {900, 300}, {500, 420}, 5);
  frames(60);
  ASSERT_TRUE((*recorder)->close());
  const uint64_t recorded = state_digest(*engine, keys);

  // As the previous version wrote it: format 3, no options line.
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure of the format before the text is patched. The words before the digit hold no 4, so
  // the first one found below is the format number.
  ASSERT_EQ(text.rfind("undead-days journal 4\n", 0), 0u) << text.substr(0, 40);
  text[text.find('4')] = '3';
  const size_t options = text.find("\noptions ");
  ASSERT_NE(options, std::string::npos);
  // The match begins at the newline before the line, and that newline stays. Counting from there
  // to the next newline gives the length of the options line with its own newline, so no empty
  // line is left behind.
  text.erase(options + 1, text.find('\n', options + 1) - options);
  Journal journal;
  std::string why;
  ASSERT_TRUE(read_text(text, journal, why)) << why;
  EXPECT_TRUE(journal.header.options.empty());

  // Replayed on data where the player turned the sensitivity up: the day still plays at the
  // defaults it was recorded with.
  data_dir = test::make_temp_dir();
  restart_game();
  Link_Script::of(*engine).Option_Control = 1.7f;
  Link_Script::of(*engine).Option_Data_Save();
  // The restart makes 1.7 the option the game starts with, so the replay has to set the default
  // itself and cannot just inherit it.
  restart_game();
  JournalPlayer player(*engine, journal);
  while (!engine->quit_requested()) engine->step(0.5f);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(state_digest(*engine, keys), recorded);
}

TEST_F(JournalReplay, OptionsTheGameCannotTakeAreRefusedAndChangeNothing) {
  const std::pair<PlayOptions, const char*> cases[] = {
      {{{"Control", "fast"}}, "the option Control=fast is not a finite number"},
      {{{"Control", "1.5"}, {"Zoom_Control", "inf"}}, "the option Zoom_Control=inf is not a finite number"},
      {{{"Control", "0.5x"}}, "is not a finite number"},
      {{{"Aim_Assist", "1"}}, "unknown option 'Aim_Assist'"},
  };
  // Checked without a game running. The values inf and 0.5x show that reading as a number is not
  // enough: it must be finite and use up the whole text.
  for (const auto& [options, reason] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_NE(Link_Script::Play_Options_Problem(options).find(reason), std::string::npos)
        << Link_Script::Play_Options_Problem(options);
  }
  EXPECT_EQ(Link_Script::Play_Options_Problem({{"Control", "1.5"}}), "");

  // A replay handed such options stops at its first frame, on the options the game had.
  Journal journal;
  // The good option comes before the bad one on purpose. Both must be checked before either is
  // applied, or Control would be left at 1.5 instead of the 0.5 expected at the end.
  journal.header.options = {{"Control", "1.5"}, {"Zoom_Control", "nan"}};
  journal.frames = {{1, {InputEvent::frame_time(0.1f)}}, {2, {InputEvent::frame_time(0.1f)}}};
  journal.last_frame = 2;
  start_game();
  JournalPlayer player(*engine, journal);
  engine->step(0.5f);
  EXPECT_TRUE(engine->quit_requested());
  // Both a refusal and a journal played to its end ask the engine to quit; finished() tells them
  // apart, and refusal() gives the reason.
  EXPECT_FALSE(player.finished());
  EXPECT_NE(player.refusal().find("Zoom_Control=nan"), std::string::npos) << player.refusal();
  EXPECT_FLOAT_EQ(Link_Script::of(*engine).Option_Control, 0.5f);
}

}  // namespace
