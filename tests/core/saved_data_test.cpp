// Saved progress and options: first run, later runs, saved data that cannot be read, the typed
// wrapper and the protected first-run flag.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "core/link_script.h"
#include "core/save_script.h"
#include "platform/codec.h"
#include "support/app_fixture.h"
#include "ui/note_popup_panel_script.h"

using namespace ud;

namespace {

// restart() builds a new engine over the same data_dir, so a value that survives it was read back
// from the store and not left in memory.
class SavedData : public test::AppFixture {};

TEST_F(SavedData, FirstRunWritesDefaultsAndLaterRunsReadThem) {
  Link_Script& link = start_context();
  EXPECT_EQ(link.User_Gold, 0);
  EXPECT_EQ(link.User_MAX_Day, 1);
  EXPECT_EQ(link.User_Score, 0);
  EXPECT_EQ(link.User_Flashbang, 10);
  EXPECT_EQ(link.User_Gun_Buy_Check, (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(link.Option_Sound, 0.5f);
  EXPECT_FLOAT_EQ(link.Option_Control, 0.5f);
  EXPECT_FLOAT_EQ(link.Option_Zoom_Control, 0.5f);
  SAVE_Script& save = SAVE_Script::of(*engine);
  // Progress and options each have their own flag, which tells a later start that the group has
  // been written and should be read instead of filled with defaults.
  EXPECT_EQ(save.Load_INT_Data("Player_Data_Check"), 1);
  EXPECT_EQ(save.Load_INT_Data("Option_Check"), 1);
  EXPECT_EQ(save.Load_INT_Data("User_Gun_Buy_Check_0"), 1);

  link.User_Gold = 1500;
  link.User_MAX_Day = 10;
  link.User_Gun_Buy_Check[3] = 1;
  // Saves progress only; the options changed next need their own Option_Data_Save.
  link.Player_Data_Save();
  link.Option_Control = 0.8f;
  link.Option_Data_Save();
  Link_Script& again = restart();
  EXPECT_EQ(again.User_Gold, 1500);
  EXPECT_EQ(again.User_MAX_Day, 10);
  // The play day is not set above: it starts from the highest day reached.
  EXPECT_EQ(again.User_Play_Day, 10);
  EXPECT_EQ(again.User_Gun_Buy_Check[3], 1);
  EXPECT_FLOAT_EQ(again.Option_Control, 0.8f);
}

TEST_F(SavedData, OptionsRemovedAloneAreRecreatedAndProgressKept) {
  Link_Script& link = start_context();
  link.User_Gold = 42;
  link.Player_Data_Save();
  link.Option_Sound = 0.9f;
  link.Option_Data_Save();
  // Only the flag goes, while the stored 0.9 stays under its own key. The default 0.5 after the
  // restart shows that the flag decides, not the presence of the values.
  SAVE_Script::of(*engine).DeleteKey_Data("Option_Check");
  SAVE_Script::of(*engine).Save_Data();
  Link_Script& again = restart();
  EXPECT_EQ(again.User_Gold, 42);
  EXPECT_FLOAT_EQ(again.Option_Sound, 0.5f);
}

// The desktop's options go to the store with the others and come back in the display settings
// the window applies, headless too (the window's place as the window last reported it).
TEST_F(SavedData, DesktopOptionsComeBackInTheDisplaySettings) {
  Link_Script& link = start_context();
  // Each option here is set away from its default (60, 1, 100, 0, 0, 1), so defaults alone cannot
  // satisfy the checks after the restart.
  link.Option_Frame_Cap = 30;
  link.Option_VSync = 0;
  link.Option_Render_Scale = 70;
  link.Option_Invert_Look = 1;
  link.Option_Reduced_Flashes = 1;
  link.Option_Rumble = 0;
  // Full screen and the window's place are set on the display, not on the context;
  // Option_Data_Save takes them from there.
  engine->display().fullscreen = true;
  engine->display().window = {150, 90, 1024, 600};
  link.Option_Data_Save();

  Link_Script& again = restart();
  // Taken after restart(), because the display settings belong to the engine and the earlier
  // engine has been replaced.
  const DisplaySettings& d = engine->display();
  EXPECT_EQ(d.target_frame_rate, 30);
  EXPECT_FALSE(d.vsync);
  // The option is a whole percentage and the display setting a fraction: 70 becomes 0.7.
  EXPECT_FLOAT_EQ(d.render_scale, 0.7f);
  EXPECT_TRUE(d.fullscreen);
  EXPECT_EQ(d.window, (WindowPlacement{150, 90, 1024, 600}));
  EXPECT_EQ(again.Option_Invert_Look, 1);
  EXPECT_EQ(again.Option_Reduced_Flashes, 1);
  EXPECT_EQ(again.Option_Rumble, 0);
  EXPECT_FLOAT_EQ(again.Flash_Strength(), Link_Script::kReducedFlashStrength);
}

// A store written before these options existed: what it holds loads as it was, and the new
// options play as the game did then (windowed 1280 x 720, centred, 60 frames a second, vsync,
// full 3D resolution, nothing inverted or dimmed, rumble on).
TEST_F(SavedData, AStoreOfTheEarlierVersionLoadsUnchangedWithTheNewOptionsAtTheirDefaults) {
  // The engine is made first without the context, so that the store can be filled before start-up
  // reads it.
  make_engine();
  PreferenceStore& old = engine->device().preferences();
  // Marks the options as already written; without it, start-up would put defaults over the values
  // below.
  old.set_int("Option_Check", 1);
  old.set_float("Sound", 0.2f);
  old.set_float("Control", 0.7f);
  old.set_float("Zoom_Control", 0.5f);
  old.set_int("Push", 0);
  old.set_int("Language", 3);
  old.set_string("User_ID", "OLDPLAYER123");
  ASSERT_TRUE(old.flush());
  Link_Script& link = start_context();
  EXPECT_FLOAT_EQ(link.Option_Sound, 0.2f);
  EXPECT_FLOAT_EQ(link.Option_Control, 0.7f);
  EXPECT_EQ(link.User_ID, "OLDPLAYER123");
  const DisplaySettings& d = engine->display();
  EXPECT_EQ(d.target_frame_rate, 60);
  EXPECT_TRUE(d.vsync);
  EXPECT_FLOAT_EQ(d.render_scale, 1.0f);
  EXPECT_FALSE(d.fullscreen);
  EXPECT_EQ(d.window, WindowPlacement{});
  EXPECT_EQ(link.Option_Invert_Look, 0);
  EXPECT_EQ(link.Option_Reduced_Flashes, 0);
  EXPECT_EQ(link.Option_Rumble, 1);
  EXPECT_FLOAT_EQ(link.Flash_Strength(), 1.0f);
}

// Values the options never offer (an edited store) become the nearest they do.
TEST_F(SavedData, DesktopOptionsOutOfRangeBecomeOnesTheScreenOffers) {
  struct Case {
    const char* key;
    int stored;
    // A pointer to member lets one loop check a different option in each case.
    int Link_Script::*field;
    int read;
  };
  // A frame cap that is not on offer goes to 60, while 0 is a valid choice and stays. The render
  // scale is clamped to 50 to 100, so 20 gives 50 and 250 gives 100. A window side out of range
  // returns to its default, 1280 or 720, and not to the nearest limit.
  const Case cases[] = {
      {"Frame_Cap", 45, &Link_Script::Option_Frame_Cap, 60},
      {"Frame_Cap", -5, &Link_Script::Option_Frame_Cap, 60},
      {"Frame_Cap", 0, &Link_Script::Option_Frame_Cap, 0},
      {"Render_Scale", 20, &Link_Script::Option_Render_Scale, 50},
      {"Render_Scale", 250, &Link_Script::Option_Render_Scale, 100},
      {"VSync", 7, &Link_Script::Option_VSync, 1},
      {"Window_Width", 10, &Link_Script::Option_Window_Width, 1280},
      {"Window_Height", 100000, &Link_Script::Option_Window_Height, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    make_engine();
    // This first start writes a complete set of options, so the edited key is the only odd value
    // that the restart reads.
    start_context();
    SAVE_Script::of(*engine).Save_Set_Data(c.key, c.stored);
    SAVE_Script::of(*engine).Save_Data();
    EXPECT_EQ(restart().*c.field, c.read);
    // Empties the store, so that each case begins from a first run and does not inherit the last
    // one's edit.
    std::filesystem::remove_all(data_dir);
    std::filesystem::create_directories(data_dir);
  }
}

// Where the player leaves the window is saved once it has rested a second, with no options
// screen closed, so the next start opens it there; a drag's every step is not.
TEST_F(SavedData, TheWindowsPlaceIsSavedOnceItRests) {
  start_context();
  engine->run_frames(3);
  engine->display().window = {40, 50, 900, 500};
  // These 30 frames fall short of the second of rest; with the 40 that follow, the window has
  // rested for 70 frames, which is long enough.
  engine->run_frames(30);
  EXPECT_NE(SAVE_Script::of(*engine).Load_INT_Data("Window_X"), 40) << "saved before it rested";
  engine->run_frames(40);
  // No options save was called, so the place can only have come from the save made while the
  // window rested.
  restart();
  EXPECT_EQ(engine->display().window, (WindowPlacement{40, 50, 900, 500}));
}

// Another process holds the file in an exclusive transaction all through the start-up.
TEST_F(SavedData, SavedDataThatCannotBeOpenedIsNoFirstRunAndIsNotWrittenOver) {
  Link_Script& first = start_context();
  first.User_Gold = 54321;
  first.User_MAX_Day = 42;
  first.Player_Data_Save();
  // Closes the game's own connection, so that the second one can take the exclusive lock.
  engine.reset();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((data_dir + "/prefs.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::string> lines;
  // The sink writes into a local vector, so the previous sink must be put back before the vector
  // goes out of scope.
  LogSink previous = set_log_sink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
  Link_Script& shut = restart();
  set_log_sink(previous);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_EQ(shut.User_Gold, 0) << "plays on the first-run values";
  EXPECT_EQ(shut.User_MAX_Day, 1);
  EXPECT_EQ(shut.User_Flashbang, 10);
  EXPECT_FLOAT_EQ(shut.Option_Sound, 0.5f);
  EXPECT_FALSE(SAVE_Script::of(*engine).Save_Data_Readable());
  // Start-up reads both progress and options, yet the failure is logged a single time.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("cannot be read") != std::string::npos; }),
            1);
  // The lock is gone; the saves of this run still leave the file alone.
  shut.User_Gold = 10;
  // The run began without reading the file, so its 10 gold must not replace the stored 54321. Both
  // saves leave the store as it was, even though the lock is gone by now.
  shut.Player_Data_Save();
  shut.Option_Data_Save();

  Link_Script& later = restart();
  EXPECT_TRUE(SAVE_Script::of(*engine).Save_Data_Readable());
  EXPECT_EQ(later.User_Gold, 54321);
  EXPECT_EQ(later.User_MAX_Day, 42);
}

TEST_F(SavedData, ADamagedFileKeptAsideIsToldOnceOnScreen) {
  start_context().Player_Data_Save();
  engine.reset();
  // 4096 letters are no SQLite header, so the file cannot be opened as a database. The temporary
  // stream closes at the end of the statement, which puts the bytes on disk before the restart.
  std::ofstream(data_dir + "/prefs.db", std::ios::trunc) << std::string(4096, 'x');
  restart();
  // Kept as a copy, since it is compared with the note's text after more frames have run.
  const std::string kept = SAVE_Script::of(*engine).Save_Data_Kept_Aside();
  ASSERT_NE(kept.find("prefs.db.corrupt-"), std::string::npos) << kept;
  EXPECT_TRUE(std::filesystem::exists(kept));
  auto notes = [&] {
    std::vector<std::string> shown;
    // Searches the children of every root and keeps only popups that are live and have a text, so
    // an empty result means no note is on screen.
    for (SceneObject* root : engine->roots())
      for (NOTE_POPUP_Panel_Script* p : root->get_in_children<NOTE_POPUP_Panel_Script>())
        if (p->object().live() && p->Note_Text) shown.push_back(p->Note_Text->text);
    return shown;
  };
  // Half a second of frames gives the note time to appear.
  for (int i = 0; i < 30; ++i) engine->step(1.0f / 60);
  auto shown = notes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("could not be read"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(kept), std::string::npos) << shown[0];
  // The damaged file was moved aside by the start before, so this one finds a readable store and
  // has nothing to tell.
  restart();
  for (int i = 0; i < 30; ++i) engine->step(1.0f / 60);
  EXPECT_TRUE(notes().empty()) << "told once, not at every start";
}

TEST_F(SavedData, TypedWrapperOperations) {
  start_context();
  SAVE_Script& save = SAVE_Script::of(*engine);
  save.Save_Set_Data("i", 7);
  save.Save_Set_Data("f", 2.5f);
  save.Save_Set_Data("s", "text");
  // The number is too large for a 32-bit int, and a double at this size steps by 1024, so the
  // final 1 survives only if the value stays a whole 64-bit number throughout.
  save.Save_Set_Data("l", int64_t{-5248000000000000001});
  EXPECT_EQ(save.Load_INT_Data("i"), 7);
  EXPECT_FLOAT_EQ(save.Load_FLOAT_Data("f"), 2.5f);
  EXPECT_EQ(save.Load_STRING_Data("s"), "text");
  EXPECT_EQ(save.Load_LONG_Data("l"), int64_t{-5248000000000000001});
  // A long can also be read as a string and gives its decimal digits, whereas the string "text"
  // read as an int below gives 0.
  EXPECT_EQ(save.Load_STRING_Data("l"), "-5248000000000000001");
  EXPECT_EQ(save.Load_LONG_Data("never"), 0);
  EXPECT_EQ(save.Load_INT_Data("s"), 0) << "another type reads as absent";
  save.DeleteKey_Data("i");
  EXPECT_EQ(save.Load_INT_Data("i"), 0);
  save.DeleteAll_Data();
  EXPECT_EQ(save.Load_FLOAT_Data("f"), 0);
}

TEST_F(SavedData, SaveFirstCheckIsTrueOnceAcrossRestartsAndStoredEnciphered) {
  start_context();
  // The first call returns true and records the flag, so the second call and the one after the
  // restart return false.
  EXPECT_TRUE(SAVE_Script::of(*engine).Save_First_Check());
  EXPECT_FALSE(SAVE_Script::of(*engine).Save_First_Check());
  restart();
  EXPECT_FALSE(SAVE_Script::of(*engine).Save_First_Check());
  // The fallback "NO" would come back if the key were absent, so "OK" shows that it was stored and
  // deciphered.
  EXPECT_EQ(engine->device().protected_preferences().get_string("Save_First", "NO"), "OK");
  engine.reset();  // close the database before reading it
  // What the file holds is text that only the store's key turns back into "OK".
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((data_dir + "/prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM protected WHERE key = 'Save_First'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // Copied into a string at once, because SQLite's text pointer is no longer valid after the
  // statement is finalized.
  std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_NE(stored, "OK");
  auto raw = base64_decode(stored);
  ASSERT_TRUE(raw) << raw.reason();
  // The first 16 bytes are the initialisation vector and the rest is the ciphertext. More than 16
  // are needed for the split below to leave anything to decipher.
  ASSERT_GT(raw->size(), 16u);
  Bytes iv(raw->begin(), raw->begin() + 16), cipher(raw->begin() + 16, raw->end());
  auto plain = aes256_cbc_decrypt(cipher, store_cipher_key().key, iv);
  ASSERT_TRUE(plain) << plain.reason();
  std::string text = to_string(*plain);
  // Only the ending is compared, so the check allows for other text before the value.
  EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "OK") << text;
  // Deciphering with the wrong key may fail on the padding or succeed with meaningless bytes.
  // Either outcome passes, and the result is tested before it is dereferenced.
  EXPECT_FALSE(aes256_cbc_decrypt(cipher, data_cipher_key().key, iv) && to_string(*aes256_cbc_decrypt(cipher, data_cipher_key().key, iv)).ends_with("OK"))
      << "the store has its own key";
}

}  // namespace
