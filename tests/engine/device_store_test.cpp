// The preference store and the protected store on a real SQLite file in a fresh folder: typed
// values, flush atomicity under SIGKILL, corrupt files, files that cannot be opened, failing
// flushes, enciphered values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "platform/device.h"

namespace ud {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects log lines while alive.
class LogCapture {
 public:
  LogCapture() {
    // The returned sink is kept for the destructor. The lambda holds this object's address, so a
    // capture must not be copied or moved while it is installed.
    previous_ = set_log_sink([this](LogLevel, std::string_view m) { lines_.emplace_back(m); });
  }
  ~LogCapture() { set_log_sink(previous_); }
  // Lines that contain `part`.
  std::vector<std::string> with(std::string_view part) const {
    // Returns copies, so the result stays valid when more lines are logged later.
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  LogSink previous_;
  std::vector<std::string> lines_;
};

// Gives each test a new folder for its database. Tests reopen the store on that folder to tell
// what reached the file from what was only in memory.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ud-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // A failed-flush test may leave the folder at 0500, in which nothing could be deleted, so
    // write permission comes back first.
    chmod(dir_.c_str(), 0700);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path db_path() const { return dir_ / "prefs.db"; }
  // Finds the files set aside from a damaged database: rfind(..., 0) == 0 matches only names that
  // start with the prefix. Journals belonging to such a copy are left out so that one damaged
  // database counts as one copy.
  std::vector<fs::path> corrupt_copies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0 &&
          e.path().filename().string().find("-journal") == std::string::npos)
        out.push_back(e.path());
    return out;
  }

  fs::path dir_;
};

TEST_F(StoreTest, TypedValuesSurviveReopeningAndOtherTypesReadAbsent) {
  // The explicit length keeps the NUL and the 'b' after it; from a plain literal the string would
  // end after 'a'.
  const std::string with_nul("a\0b", 3);
  // A key that would break the SQL if it were pasted into a statement; it must come back as an
  // ordinary key.
  const std::string hostile_key = "k'); DROP TABLE prefs; --";
  {
    PreferenceStore s(dir_.string());
    EXPECT_EQ(s.path(), db_path().string());
    s.set_int("gold", -123456);
    s.set_float("sound", 0.2f);
    s.set_string("id", "A1B2C3D4E5F6");
    s.set_string("bytes", with_nul);
    s.set_int(hostile_key, 7);
    s.set_int("changed", 1);
    // The last write decides the type too: after this the key holds a string, and reading it as an
    // integer gives 0.
    s.set_string("changed", "now a string");
    ASSERT_TRUE(s.flush().ok());
  }
  // The first store has gone out of scope, so everything read from here on comes from the file.
  PreferenceStore s(dir_.string());
  EXPECT_EQ(s.get_int("gold"), -123456);
  EXPECT_EQ(s.get_float("sound"), 0.2f);
  EXPECT_EQ(s.get_string("id"), "A1B2C3D4E5F6");
  EXPECT_EQ(s.get_string("bytes"), with_nul);
  EXPECT_EQ(s.get_int(hostile_key), 7);
  EXPECT_EQ(s.get_string("changed"), "now a string");
  EXPECT_EQ(s.get_int("changed"), 0);
  // A value read with another type is absent.
  EXPECT_EQ(s.get_float("gold"), 0.0f);
  EXPECT_EQ(s.get_string("gold"), "");
  // A float is not converted to an integer: the stored 0.2 reads as absent, not as a rounded
  // number.
  EXPECT_EQ(s.get_int("sound"), 0);
  EXPECT_EQ(s.get_int("id"), 0);
  EXPECT_TRUE(s.has_key("sound"));
  EXPECT_FALSE(s.has_key("never"));
  EXPECT_EQ(s.get_int("never"), 0);
  EXPECT_EQ(s.get_string("never"), "");
}

TEST_F(StoreTest, DeletesReachTheFileAtFlushAndSpareTheProtectedStore) {
  {
    PreferenceStore s(dir_.string());
    // The protected store works on top of the preference store, so it is declared after it and
    // destroyed before it, and s.flush() saves both.
    ProtectedStore p(s);
    for (const char* k : {"a", "b", "c"}) s.set_int(k, 1);
    ASSERT_TRUE(p.set_string("Save_First", "OK").ok());
    ASSERT_TRUE(s.flush().ok());
    s.delete_key("a");
    EXPECT_FALSE(s.has_key("a"));
    // Not flushed yet: the file still has it.
    EXPECT_TRUE(PreferenceStore(dir_.string()).has_key("a"));
    ASSERT_TRUE(s.flush().ok());
  }
  {
    PreferenceStore s(dir_.string());
    EXPECT_FALSE(s.has_key("a"));
    EXPECT_EQ(s.get_int("b"), 1);
    // The order matters: delete_all drops the keys set so far, while Test_Version, set after it,
    // must survive the same flush.
    s.delete_all();
    s.set_int("Test_Version", 101);
    EXPECT_FALSE(s.has_key("b"));
    ASSERT_TRUE(s.flush().ok());
  }
  PreferenceStore s(dir_.string());
  ProtectedStore p(s);
  EXPECT_FALSE(s.has_key("b"));
  EXPECT_FALSE(s.has_key("c"));
  EXPECT_EQ(s.get_int("Test_Version"), 101);
  // delete_all cleared the preferences only; the protected value saved in the first block is still
  // there.
  EXPECT_EQ(p.get_string("Save_First", "NO"), "OK");
}

// A child saves generation after generation into every key and is killed at random moments;
// the file must always hold one whole generation.
TEST_F(StoreTest, FlushKeepsAllOrNothingWhenKilled) {
  constexpr int kKeys = 20;
  constexpr int kRounds = 10;
  // The seed is new for each run and appears in the failure trace, so the delays of a failing run
  // can be produced again.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_ms(0, 100);
  auto key = [](int k) { return "key_" + std::to_string(k); };

  // The generation found after the previous kill; each round must end above it.
  int last = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The child says when its first save is through, so a slow disk cannot make a round
    // that never saved; the kill then lands at a random moment of the saves that follow.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child only writes to the pipe, and the parent only reads.
      close(ready[0]);
      PreferenceStore s(dir_.string());
      // Continues from the saved generation, so the numbers keep rising from round to round and
      // lost saves can be noticed.
      int gen = s.get_int(key(0));
      bool told = false;
      // Bounds the child's life, so it does not run on for ever if the parent ends before killing
      // it.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < until) {
        ++gen;
        for (int k = 0; k < kKeys; ++k) s.set_int(key(k), gen);
        s.set_string("label", "generation " + std::to_string(gen));
        // _exit leaves at once without running the exit handlers and stream flushes that the child
        // copied from the test process.
        if (!s.flush().ok()) _exit(2);
        // Sends a single byte after the first successful flush; once it is written, told stays
        // true and the pipe is left alone.
        if (!told) told = write(ready[1], "s", 1) == 1;
      }
      _exit(3);
    }
    // With the parent's copy of the write end closed, a child that dies before its first save
    // makes read() return 0 instead of blocking for ever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child saved nothing";
    close(ready[0]);
    // Anything from 0 to 100 ms, so the kill lands at different stages of a save.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Only a death by signal counts. Exit code 2 would mean that a flush failed, 3 that the 20
    // seconds ran out.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;

    // Opening the file again lets SQLite undo a transaction that the kill interrupted, so what is
    // read is the last committed generation.
    PreferenceStore s(dir_.string());
    int gen = s.get_int(key(0));
    // Each key must carry the number found in key_0; a mixture would mean that a flush was saved
    // in part.
    for (int k = 1; k < kKeys; ++k) ASSERT_EQ(s.get_int(key(k)), gen) << "round " << round;
    ASSERT_EQ(s.get_string("label"), "generation " + std::to_string(gen));
    // The child reported one finished save before the kill. If the last round ended at generation
    // 7, this one starts with 8, so finding 7 again would mean that a reported save was lost.
    ASSERT_GT(gen, last) << "round " << round << ": the saves since the last kill are lost";
    last = gen;
  }
}

// A way to damage the database, with the name that the test instance gets.
struct BadFile {
  const char* name;
  // Spoils the file at `path` (a store with values already flushed there).
  void (*spoil)(const fs::path& path);
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class CorruptFileTest : public StoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(CorruptFileTest, StartsEmptyKeepsTheBadFileAndSaysSoOnce) {
  {
    PreferenceStore s(dir_.string());
    // 300 values of 100 characters are 30,000 bytes, so the database takes up several pages and
    // there is one to damage behind the first 4096 bytes.
    for (int i = 0; i < 300; ++i) s.set_string("key_" + std::to_string(i), std::string(100, 'v'));
    ASSERT_TRUE(s.flush().ok());
  }
  GetParam().spoil(db_path());
  // Stays empty when the database was replaced by a directory; the byte comparison further down is
  // then skipped.
  const std::string bad = fs::is_regular_file(db_path()) ? read_file(db_path()) : "";

  LogCapture log;
  {
    PreferenceStore s(dir_.string());
    EXPECT_FALSE(s.has_key("key_0"));
    EXPECT_EQ(s.get_string("key_1"), "");
    // The store has to be usable after the damage: this value goes into a new file in place of the
    // bad one.
    s.set_int("fresh", 5);
    ASSERT_TRUE(s.flush().ok());
  }
  auto copies = corrupt_copies();
  ASSERT_EQ(copies.size(), 1u);
  if (!bad.empty()) {
    // The damaged file is set aside byte for byte, so whatever it still holds is not lost.
    EXPECT_EQ(read_file(copies[0]), bad);
  }
  auto lines = log.with("prefs.db");
  // Exactly one line, which must say that the game begins as on a first run and where the old file
  // went.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("first-run"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(copies[0].filename().string()), std::string::npos) << lines[0];
  EXPECT_EQ(PreferenceStore(dir_.string()).get_int("fresh"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptFileTest,
    ::testing::Values(BadFile{"garbage",
                              [](const fs::path& p) {
                                // Truncating and rewriting leaves nothing of the database, not
                                // even its header.
                                std::ofstream(p, std::ios::binary | std::ios::trunc)
                                    << std::string(5000, '\x5a') << "not a database";
                              }},
                      // The header survives, a page of the table does not.
                      BadFile{"damaged_page",
                              [](const fs::path& p) {
                                // Opening for both reading and writing keeps the existing content;
                                // output alone would truncate the file.
                                std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
                                // Starts right behind the first 4096 bytes, so the SQLite header
                                // at the start of the file is untouched and the damage shows only
                                // when the later page is read.
                                f.seekp(4096);
                                f << std::string(4096, '\xab');
                              }},
                      // Cannot be opened as a file at all, even by root.
                      BadFile{"a_directory",
                              [](const fs::path& p) {
                                fs::remove(p);
                                fs::create_directory(p);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

enum class WriteFailure { ReadOnlyFolder, DiskFull };
void PrintTo(WriteFailure f, std::ostream* os) {
  *os << (f == WriteFailure::ReadOnlyFolder ? "ReadOnlyFolder" : "DiskFull");
}

// Makes real writes fail through the operating system, not through a double, and undoes it again
// so that the same store can show its recovery.
class FailedFlushTest : public StoreTest, public ::testing::WithParamInterface<WriteFailure> {
 protected:
  // Makes writes fail until restore().
  void spoil() {
    if (GetParam() == WriteFailure::ReadOnlyFolder) {
      // Read and search permission remain, but no file can be created in the folder, which SQLite
      // needs for its journal.
      ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    } else {
      // Writes that would grow a file fail with EFBIG, as on a full disk; this binds root too.
      old_xfsz_ = signal(SIGXFSZ, SIG_IGN);
      // The old limit is kept so that restore() can put it back.
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit_), 0);
      rlimit tiny = old_limit_;
      // Only the soft limit is lowered. A process without privileges may raise it again up to the
      // hard limit, which stays as it was.
      tiny.rlim_cur = 1;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    }
  }
  void restore() {
    if (GetParam() == WriteFailure::ReadOnlyFolder) {
      chmod(dir_.c_str(), 0700);
    } else {
      // The limit is lifted before the signal gets its old handling back, so no write in between
      // can meet both the small limit and the default action.
      setrlimit(RLIMIT_FSIZE, &old_limit_);
      signal(SIGXFSZ, old_xfsz_);
    }
  }

  rlimit old_limit_{};
  // The default action of SIGXFSZ ends the process. Ignoring it while the limit is low turns an
  // oversized write into an error that flush() can return.
  sighandler_t old_xfsz_ = SIG_DFL;
};

TEST_P(FailedFlushTest, ReturnsAnErrorLogsOnceAndKeepsTheLastGoodFile) {
  if (GetParam() == WriteFailure::ReadOnlyFolder && geteuid() == 0)
    GTEST_SKIP() << "root writes into a chmod 0500 folder anyway; the DiskFull case covers a "
                    "failing flush for root";
  PreferenceStore s(dir_.string());
  for (int k = 0; k < 5; ++k) s.set_int("k" + std::to_string(k), 1);
  ASSERT_TRUE(s.flush().ok());
  // These values exist only in memory when the failures begin; the file still holds 1 for each
  // key.
  for (int k = 0; k < 5; ++k) s.set_int("k" + std::to_string(k), 2);

  LogCapture log;
  spoil();
  Status first = s.flush();
  Status second = s.flush();
  // Runs before any check, because the file size limit binds the whole process, including any file
  // the test run itself writes to.
  restore();
  EXPECT_FALSE(first.ok());
  EXPECT_FALSE(second.ok());
  EXPECT_NE(first.reason().find("prefs.db"), std::string::npos) << first.reason();
  // Two failed flushes, but one log line: a failure that repeats must not fill the log.
  EXPECT_EQ(log.with("not saved").size(), 1u);

  EXPECT_EQ(s.get_int("k3"), 2) << "the unsaved values stay in memory";
  {
    // A second store reads what is really on disk: all five keys still have their old value, so
    // the failed flush changed nothing there.
    PreferenceStore on_disk(dir_.string());
    for (int k = 0; k < 5; ++k) EXPECT_EQ(on_disk.get_int("k" + std::to_string(k)), 1);
  }
  // Nothing is set again before this flush, so the store itself must have remembered which values
  // were unsaved.
  ASSERT_TRUE(s.flush().ok()) << "a later flush succeeds";
  PreferenceStore on_disk(dir_.string());
  for (int k = 0; k < 5; ++k) EXPECT_EQ(on_disk.get_int("k" + std::to_string(k)), 2);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedFlushTest,
                         ::testing::Values(WriteFailure::ReadOnlyFolder, WriteFailure::DiskFull),
                         [](const auto& info) {
                           return info.param == WriteFailure::ReadOnlyFolder ? "ReadOnlyFolder"
                                                                             : "DiskFull";
                         });

// What keeps a store whose file is there from opening it. Both run in a child process so that
// the descriptor limit never binds this one; the child's exit code tells what went wrong.
enum class Blocker { HeldLock, NoDescriptors };
void PrintTo(Blocker b, std::ostream* os) { *os << (b == Blocker::HeldLock ? "HeldLock" : "NoDescriptors"); }

// Holds a transaction on the file through a second connection: by default an exclusive one, as
// another process in the middle of a save would.
class HeldLock {
 public:
  // Check held() afterwards: opening or locking may fail, and the constructor does not report it
  // in any other way.
  explicit HeldLock(const fs::path& db, const char* begin = "BEGIN EXCLUSIVE") {
    if (sqlite3_open(db.c_str(), &db_) == SQLITE_OK)
      held_ = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~HeldLock() { release(); }
  bool held() const { return held_; }
  // May be called twice, as happens when a test releases the lock before the destructor does: db_
  // is null by then, and closing a null handle does nothing in SQLite. Closing also frees the
  // handle that a failed open can leave behind.
  void release() {
    if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
    held_ = false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

// Takes every free descriptor below a low limit until release().
class NoDescriptors {
 public:
  NoDescriptors() {
    rlimit low{};
    getrlimit(RLIMIT_NOFILE, &low);
    // At most 64, or the hard limit if that is lower, so only a few descriptors have to be taken.
    low.rlim_cur = std::min<rlim_t>(low.rlim_max, 64);
    setrlimit(RLIMIT_NOFILE, &low);
    // Opens until the first failure, which leaves its reason in errno for exhausted().
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken_.push_back(fd);
  }
  ~NoDescriptors() { release(); }
  // Reads the errno left by the last open() in the constructor, so call it straight after
  // construction, before another call can change errno.
  bool exhausted() const { return !taken_.empty() && errno == EMFILE; }
  // Gives the descriptors back but leaves the lowered limit in place; the child process that uses
  // this ends soon afterwards.
  void release() {
    for (int fd : taken_) close(fd);
    taken_.clear();
  }

 private:
  std::vector<int> taken_;
};

// Another process holding the file is waited for only a moment: a save on the game's thread gives
// up at once, keeps its values and lands them at the first save after the lock is gone.
TEST_F(StoreTest, ASaveUnderAnotherProcesssLockReturnsAtOnceAndLandsLater) {
  PreferenceStore s(dir_.string());
  s.set_int("User_Gold", 100);
  ASSERT_TRUE(s.flush().ok());
  // Raised before each save, so the last of the three values tells which save reached the file:
  // 103 after the writer, 106 after the reader.
  int gold = 100;
  struct Holder {
    const char* what;
    const char* begin;
  };
  // A writer mid-save stops the save at its start; a reader mid-read stops it at its commit.
  for (const Holder& h : {Holder{"writer", "BEGIN EXCLUSIVE"}, Holder{"reader", "BEGIN; SELECT count(*) FROM prefs"}}) {
    SCOPED_TRACE(h.what);
    // A second connection in this same process is enough, because SQLite locks connections against
    // each other. For the reader, BEGIN alone takes no lock; the SELECT after it does, and the
    // open transaction keeps it.
    HeldLock lock(db_path(), h.begin);
    ASSERT_TRUE(lock.held());
    std::chrono::steady_clock::duration longest{};
    for (int save = 0; save < 3; ++save) {
      s.set_int("User_Gold", ++gold);
      s.set_string("Label", std::string(h.what) + " " + std::to_string(save));
      auto start = std::chrono::steady_clock::now();
      Status saved = s.flush();
      // Keeps the slowest of the three saves, so a single slow one is enough to fail the check
      // below.
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      EXPECT_FALSE(saved.ok());
      EXPECT_TRUE(s.has_unsaved_changes());
    }
    // SQLite's own busy wait of a second would show here three times over.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 200);
    // The reason must mention the lock, so that this failure can be told from a full disk or a
    // damaged file.
    EXPECT_NE(s.last_failure().find("locked"), std::string::npos) << s.last_failure();
    lock.release();
    // The first flush after the release saves the values from all the failed attempts; the file
    // then has the newest gold and the label ending in 2.
    ASSERT_TRUE(s.flush().ok());
    EXPECT_FALSE(s.has_unsaved_changes());
    PreferenceStore on_disk(dir_.string());
    EXPECT_EQ(on_disk.get_int("User_Gold"), gold);
    EXPECT_EQ(on_disk.get_string("Label"), std::string(h.what) + " 2");
  }
}

class ShutStoreTest : public StoreTest, public ::testing::WithParamInterface<Blocker> {};

// A store that could not read its file starts with no values. If it were allowed to save later,
// those defaults would overwrite real progress, here 54321 gold with 0. It must therefore refuse
// to save even after the obstacle is gone.
TEST_P(ShutStoreTest, KeepsTheSavedProgressAndSavesNothingUntilReadAgain) {
  {
    PreferenceStore s(dir_.string());
    s.set_int("Player_Data_Check", 1);
    s.set_int("User_Gold", 54321);
    s.set_int("User_MAX_Day", 42);
    ASSERT_TRUE(s.flush().ok());
  }
  // Empties the output buffers before the fork, so the child does not carry a copy of text the
  // parent has yet to print.
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LogCapture log;
    // Optionals, so that only the blocker chosen by the parameter is created, and it exists before
    // the store is opened.
    std::optional<HeldLock> lock;
    std::optional<NoDescriptors> fds;
    if (GetParam() == Blocker::HeldLock) {
      if (!lock.emplace(db_path()).held()) _exit(10);
    } else if (!fds.emplace().exhausted()) {
      _exit(11);
    }
    PreferenceStore s(dir_.string());
    if (s.opening() != StoreOpening::Shut) _exit(12);
    // A shut store answers with the defaults and does not stop the game.
    if (s.get_int("User_Gold") != 0) _exit(13);
    // The way is free again, and the game saves what it played on.
    if (lock) lock->release();
    if (fds) fds->release();
    s.set_int("Player_Data_Check", 1);
    s.set_int("User_Gold", 0);
    s.set_int("User_MAX_Day", 1);
    // The file could be opened by now, but this store never read it, so the flush has to fail.
    if (s.flush().ok()) _exit(14);
    // The refusal must be visible to the caller: a reason is kept and the values still count as
    // unsaved.
    if (s.last_failure().empty() || !s.has_unsaved_changes()) _exit(15);
    if (log.with("cannot be read").size() != 1) _exit(16);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // A GoogleTest failure inside the child would not reach the parent's results, so the exit code
  // carries the step that went wrong.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10-11: not blocked, 12: not shut, 13: read values, "
                                       "14: the flush wrote, 15: unsaved changes not told, "
                                       "16: not logged once";
  PreferenceStore later(dir_.string());
  // A new store opens the same file normally and finds the old progress, not the child's values.
  EXPECT_EQ(later.opening(), StoreOpening::Read);
  EXPECT_EQ(later.get_int("User_Gold"), 54321);
  EXPECT_EQ(later.get_int("User_MAX_Day"), 42);
  EXPECT_TRUE(corrupt_copies().empty()) << "a file that could not be opened is not damaged";
}

INSTANTIATE_TEST_SUITE_P(Blockers, ShutStoreTest,
                         ::testing::Values(Blocker::HeldLock, Blocker::NoDescriptors),
                         [](const auto& info) {
                           return info.param == Blocker::HeldLock ? "HeldLock" : "NoDescriptors";
                         });

TEST_F(StoreTest, NoUsableFolderLeavesAWorkingStoreInMemory) {
  // A data folder below a plain file can never be made.
  std::ofstream(dir_ / "file") << "x";
  LogCapture log;
  PreferenceStore s((dir_ / "file" / "data").string());
  s.set_int("gold", 3);
  EXPECT_EQ(s.get_int("gold"), 3);
  // The values work in memory, but saving must still report an error, and its reason must name the
  // folder as the cause.
  Status st = s.flush();
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.reason().find("folder"), std::string::npos) << st.reason();
  EXPECT_FALSE(log.with("prefs.db").empty());
}

// Reads the stored protected texts straight from the file.
std::vector<std::string> stored_protected_texts(const fs::path& db) {
  sqlite3* raw = nullptr;
  std::vector<std::string> out;
  // Read-only, so that looking at the file cannot create or change it.
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Sorted by key, so callers know the order: "empty", "first", "second" in the test below.
    sqlite3_prepare_v2(raw, "SELECT value FROM protected ORDER BY key", -1, &st, nullptr);
    // st stays null if the statement could not be prepared; the result is then empty and the
    // caller's size check fails.
    while (st && sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(raw);
  return out;
}

TEST_F(StoreTest, ProtectedValuesAreNotInTheClearAndDecipherBack) {
  // Recognisable text, so that a search through the raw database bytes would find it if it were
  // stored as it is.
  const std::string secret = "OK-plain-marker-4f1d";
  {
    PreferenceStore s(dir_.string());
    ProtectedStore p(s);
    ASSERT_TRUE(p.set_string("first", secret).ok());
    ASSERT_TRUE(p.set_string("second", secret).ok());
    ASSERT_TRUE(p.set_string("empty", "").ok());
    ASSERT_TRUE(s.flush().ok());
  }
  const std::string bytes = read_file(db_path());
  EXPECT_EQ(bytes.find("plain-marker"), std::string::npos);
  auto texts = stored_protected_texts(db_path());
  ASSERT_EQ(texts.size(), 3u);
  // Index 1 is "first" and index 2 is "second", which hold the same secret.
  EXPECT_NE(texts[1], texts[2]) << "equal values must not give equal stored texts";

  PreferenceStore s(dir_.string());
  ProtectedStore p(s);
  EXPECT_EQ(p.get_string("first", "NO"), secret);
  EXPECT_EQ(p.get_string("second", "NO"), secret);
  // A stored empty string comes back as empty; the default is only for a key that is absent or
  // cannot be deciphered.
  EXPECT_EQ(p.get_string("empty", "NO"), "");
  EXPECT_EQ(p.get_string("absent", "NO"), "NO");
  EXPECT_FALSE(s.has_key("first")) << "the protected table is not the preference table";
}

struct Spoiled {
  const char* name;
  // Damages the stored value or the key it needs (TearDown restores the key settings).
  void (*apply)(const fs::path& db);
};
void PrintTo(const Spoiled& s, std::ostream* os) { *os << s.name; }

class UndecipherableTest : public StoreTest, public ::testing::WithParamInterface<Spoiled> {
 protected:
  // The variable is removed before the settings are reloaded, so the reload picks up the normal
  // key again and later tests are not affected.
  void TearDown() override {
    unsetenv("UNDEAD_DAYS_STORE_KEY");
    reload_cipher_settings();
    StoreTest::TearDown();
  }
};

// Replaces the stored text behind the store's back. There is no WHERE, so each protected row gets
// the same text; the test keeps only one.
void overwrite_protected(const fs::path& db, const char* text) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "UPDATE protected SET value = ?1", -1, &st, nullptr),
            SQLITE_OK);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
  sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_P(UndecipherableTest, ReadsTheDefaultWithOneLogLine) {
  {
    PreferenceStore s(dir_.string());
    ProtectedStore p(s);
    ASSERT_TRUE(p.set_string("Save_First", "OK").ok());
    ASSERT_TRUE(s.flush().ok());
  }
  // The damage is done after the first store is closed and before the second one opens, so the
  // second meets it on its first read.
  GetParam().apply(db_path());
  LogCapture log;
  PreferenceStore s(dir_.string());
  ProtectedStore p(s);
  EXPECT_EQ(p.get_string("Save_First", "NO"), "NO");
  // Reading a second time must give the default again without a second log line for the same key.
  EXPECT_EQ(p.get_string("Save_First", "NO"), "NO");
  auto lines = log.with("Save_First");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("deciphered"), std::string::npos) << lines[0];
  // Writing it again heals it.
  ASSERT_TRUE(p.set_string("Save_First", "OK").ok());
  // The new value is written and read with the settings now in force, so this works even in the
  // wrong_key case.
  EXPECT_EQ(p.get_string("Save_First", "NO"), "OK");
}

// The cases fail at different points: the key does not match, the text is not base64, it decodes
// to too few bytes, or it is base64 that was never produced by the cipher. The caller sees the
// default in each of them.
INSTANTIATE_TEST_SUITE_P(
    Values, UndecipherableTest,
    ::testing::Values(
        Spoiled{"wrong_key",
                [](const fs::path&) {
                  setenv("UNDEAD_DAYS_STORE_KEY",
                         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 1);
                  // Setting the variable is followed by a reload, so that the store opened next
                  // uses the other key.
                  reload_cipher_settings();
                }},
        Spoiled{"not_base64",
                [](const fs::path& db) { overwrite_protected(db, "%%% not base64 %%%"); }},
        Spoiled{"too_short", [](const fs::path& db) { overwrite_protected(db, "AAAA"); }},
        Spoiled{"garbage_blocks",
                [](const fs::path& db) {
                  overwrite_protected(
                      db, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ud
