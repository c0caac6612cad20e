// Saved progress against the worst a device does while the bot plays: the process killed at any
// moment, a full disk, a file size limit and a folder that turns read-only. The file must always
// hold one whole acknowledged save (or the one being written), and the game must play on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"
#include "support/program.h"

extern char** environ;

using namespace ud;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
// Everything runs about three times slower under the sanitizers.
constexpr double kSlow = 3;
#else
constexpr double kSlow = 1;
#endif

// The player's keys one save writes, by name.
using Save = std::map<std::string, int>;

std::string describe(const Save& s) {
  if (s.empty()) return "(no player keys)";
  std::string out;
  for (const auto& [k, v] : s) out += k + "=" + std::to_string(v) + " ";
  return out;
}

// The program with its standard output and error on pipes, read as they come: a file size
// limit must not stop its log, and a kill can follow a line within microseconds.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(out[0]), close(out[1]);
      return;
    }
    const std::string program = test::program_path();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, err[1], 2);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    close(out[1]), close(err[1]);
    fds_[0] = out[0], fds_[1] = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) kill_now();
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return text_[0]; }
  const std::string& err() const { return text_[1]; }

  // Reads what has come within `ms`; false once both pipes are closed.
  bool pump(int ms) {
    pollfd p[2];
    int n = 0;
    for (int i = 0; i < 2; ++i)
      if (fds_[i] >= 0) p[n++] = {fds_[i], POLLIN, 0};
    if (n == 0) return false;
    if (poll(p, static_cast<nfds_t>(n), ms) <= 0) return true;
    for (int j = 0; j < n; ++j) {
      if (!(p[j].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = p[j].fd == fds_[0] ? 0 : 1;
      char buf[65536];
      ssize_t got = read(fds_[i], buf, sizeof buf);
      if (got > 0) {
        text_[i].append(buf, static_cast<size_t>(got));
      } else {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
    return true;
  }
  // Reads until `done` holds, the pipes close or `seconds` pass; whether `done` held.
  bool read_until(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= until || !pump(5)) return done();
    }
    return true;
  }
  // Everything already in the pipes, without waiting.
  void drain() {
    while (pump(0) && has_data()) {
    }
  }
  void kill_now() {
    kill(pid_, SIGKILL);
    wait_end(10);
  }
  // The exit status (128 + signal), -1 when it still runs after `seconds`. Reads the rest.
  int wait_end(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!reaped_ && Clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      pump(5);
    }
    if (!reaped_) return -1;
    read_until([] { return false; }, 5);  // to the end of both pipes
    return status_;
  }

 private:
  bool has_data() const {
    for (int fd : fds_) {
      pollfd p{fd, POLLIN, 0};
      if (fd >= 0 && poll(&p, 1, 0) > 0) return true;
    }
    return false;
  }
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  std::string text_[2];
  bool reaped_ = false;
  int status_ = -1;
};

// The saves a run's log (--log-saves) tells of: what each wrote, and which were acknowledged.
struct SaveLog {
  struct Entry {
    int n;
    Save values;
    bool written = false;
  };
  std::vector<Entry> entries;

  static SaveLog parse(const std::string& log) {
    SaveLog s;
    std::istringstream in(log);
    const std::string tag = "[debug] progress save ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(tag, 0) != 0) continue;
      std::istringstream words(line.substr(tag.size()));
      std::string number, word;
      words >> number;
      if (!number.empty() && number.back() == ':') {
        Entry e{std::stoi(number), {}};
        while (words >> word) {
          size_t eq = word.find('=');
          if (eq != std::string::npos) e.values[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
        }
        s.entries.push_back(std::move(e));
      } else if (words >> word && word == "written") {
        for (Entry& e : s.entries)
          if (e.n == std::stoi(number)) e.written = true;
      }
    }
    return s;
  }
  const Entry* last_written() const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->written) return &*it;
    return nullptr;
  }
  // The save begun after the last acknowledged one and not acknowledged: it may be on disk.
  const Entry* in_flight() const {
    if (entries.empty() || entries.back().written) return nullptr;
    return &entries.back();
  }
};

const char* const kPlayerKeys[] = {"User_Gold",
                                   "User_MAX_Day",
                                   "User_Score",
                                   "User_Flashbang",
                                   "User_Review",
                                   "User_Gun_Buy_Check_0",
                                   "User_Gun_Buy_Check_1",
                                   "User_Gun_Buy_Check_2",
                                   "User_Gun_Buy_Check_3",
                                   "User_Gun_Buy_Check_4",
                                   "User_Gun_Buy_Check_5",
                                   "Time_FreeGold_State"};

// What the store in `data` holds, read as the game would find it: a copy of the file and its
// journal is opened (so SQLite's recovery runs on the copy, and the game meets the original),
// checked whole, and its player keys read. An error text when it cannot be.
struct StoreState {
  std::string error;
  Save player;
  int data_check = 0;
};

StoreState read_store(const std::string& data, const std::string& scratch) {
  StoreState st;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::error_code ec;
  if (!fs::exists(data + "/prefs.db", ec)) {
    if (fs::exists(data + "/prefs.db-journal", ec)) st.error = "a journal without its database";
    return st;
  }
  for (const char* f : {"prefs.db", "prefs.db-journal"})
    if (fs::exists(data + "/" + f, ec)) fs::copy_file(data + "/" + f, scratch + "/" + f, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((scratch + "/prefs.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    st.error = std::string("does not open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return st;
  }
  auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) {
      st.error = std::string(sql) + ": " + sqlite3_errmsg(db);
      return;
    }
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) row(q);
    if (rc != SQLITE_DONE) st.error = std::string(sql) + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(q);
  };
  std::vector<std::string> integrity;
  rows("PRAGMA integrity_check",
       [&](sqlite3_stmt* q) { integrity.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))); });
  if (st.error.empty() && (integrity.size() != 1 || integrity[0] != "ok"))
    st.error = "integrity check: " + (integrity.empty() ? std::string("no answer") : integrity[0]);
  // A file from before the tables were made holds no progress yet.
  bool tables = false;
  rows("SELECT 1 FROM sqlite_master WHERE name = 'prefs'", [&](sqlite3_stmt*) { tables = true; });
  if (st.error.empty() && tables)
    rows("SELECT key, value FROM prefs WHERE kind = 1", [&](sqlite3_stmt* q) {
      std::string key = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      int v = sqlite3_column_int(q, 1);
      if (key == "Player_Data_Check") st.data_check = v;
      if (std::find(std::begin(kPlayerKeys), std::end(kPlayerKeys), key) != std::end(kPlayerKeys)) st.player[key] = v;
    });
  sqlite3_close(db);
  return st;
}

// Progress that a save never takes back: the day reached, the best score, the guns bought.
std::string lost_progress(const Save& now, const Save& before) {
  std::string lost;
  for (const auto& [key, v] : before) {
    const bool kept = key == "User_MAX_Day" || key == "User_Score" || key.rfind("User_Gun_Buy_Check_", 0) == 0;
    auto it = now.find(key);
    if (kept && (it == now.end() || it->second < v)) lost += key + " " + std::to_string(v) + " ";
  }
  return lost;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

int json_lines(const std::string& out) { return count_of(out, "{\"day\":"); }

// ---------------------------------------------------------------------------------------------
// Killed at random moments.

struct KillFigures {
  int kills = 0, at_start = 0, in_play = 0, at_save = 0;
  int found_in_flight = 0;  // the save being written when the kill came was already whole on disk
  int acknowledged = 0;
  int day_reached = 0;
  std::vector<std::string> problems;
};

// The gold the program's first line says it started with, digits only; none before that line.
std::optional<std::string> start_gold(const std::string& out) {
  const size_t line = out.find("Undead Days: language ");
  if (line == std::string::npos) return std::nullopt;
  const size_t at = out.find(", gold ", line);
  if (at == std::string::npos) return std::nullopt;
  std::string digits;
  for (size_t i = at + 7; i < out.size() && (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ','); ++i)
    if (out[i] != ',') digits += out[i];
  return digits;
}

// One folder killed `kills` times in a row; each run starts on what the last one left.
KillFigures kill_chain(const std::string& data, const std::string& scratch, uint32_t seed, int kills) {
  KillFigures f;
  std::mt19937 rng(seed);
  Save durable;  // what the last check found on disk
  std::optional<int> gold_on_disk;
  for (int k = 0; k < kills && f.problems.empty(); ++k) {
    const std::string run_seed = std::to_string(rng() % 100000);
    Child c({"--headless", "--autoplay", "--days", "100000", "--seed", run_seed, "--json", "--log-saves", "--data-dir",
             data});
    if (!c.started()) {
      f.problems.push_back("the program did not start");
      break;
    }
    const int kind = static_cast<int>(rng() % 3);
    // Waits `ms` reading the pipes; the last two milliseconds without sleeping, for precision.
    auto spin_ms = [&](double ms) {
      const auto until = Clock::now() + std::chrono::duration<double, std::milli>(ms);
      for (auto now = Clock::now(); now < until; now = Clock::now())
        c.pump(until - now > std::chrono::milliseconds(2) ? 1 : 0);
    };
    if (kind == 0) {
      // Anywhere in start-up and the first moments of play.
      spin_ms(std::uniform_real_distribution<double>(0, 400 * kSlow)(rng));
      ++f.at_start;
    } else if (kind == 1) {
      // In play, once the run has finished a day (and acknowledged its save), up to the next.
      c.read_until([&] { return json_lines(c.out()) >= 1; }, 30 * kSlow);
      spin_ms(std::uniform_real_distribution<double>(0, 600 * kSlow)(rng));
      ++f.in_play;
    } else {
      // Inside a save: the line before the write, then a few milliseconds at most.
      c.read_until([&] { return c.err().find("[debug] progress save ") != std::string::npos; }, 20 * kSlow);
      spin_ms(std::uniform_real_distribution<double>(0, 4)(rng));
      ++f.at_save;
    }
    c.kill_now();
    ++f.kills;
    const std::string where = "kill " + std::to_string(k + 1) + " (moment kind " + std::to_string(kind) + ")";

    // The run started on what the last check found.
    if (std::optional<std::string> digits = start_gold(c.err()); gold_on_disk && digits) {
      if (*digits != std::to_string(*gold_on_disk))
        f.problems.push_back(where + ": the run started with gold " + *digits + ", the file held " +
                             std::to_string(*gold_on_disk));
    }
    for (const char* bad : {"[warning]", "[error]", "runtime error", "Sanitizer"})
      if (c.err().find(bad) != std::string::npos)
        f.problems.push_back(where + ": the log says " + bad + ":\n" + c.err());

    const SaveLog log = SaveLog::parse(c.err());
    const SaveLog::Entry* acked = log.last_written();
    const SaveLog::Entry* flight = log.in_flight();
    for (const SaveLog::Entry& e : log.entries) f.acknowledged += e.written ? 1 : 0;
    const Save expected = acked ? acked->values : durable;
    StoreState st = read_store(data, scratch);
    if (!st.error.empty()) {
      f.problems.push_back(where + ": the store " + st.error);
      break;
    }
    const bool is_expected = st.player == expected, is_flight = flight && st.player == flight->values;
    if (!is_expected && !is_flight) {
      f.problems.push_back(where + ": the store holds " + describe(st.player) + "\n  the last acknowledged save was " +
                           describe(expected) +
                           (flight ? "\n  the one being written " + describe(flight->values) : ""));
      break;
    }
    if (!st.player.empty() && (st.player.size() != std::size(kPlayerKeys) || st.data_check != 1))
      f.problems.push_back(where + ": the progress is there without all its keys or its first-run mark");
    if (std::string lost = lost_progress(st.player, expected); !lost.empty())
      f.problems.push_back(where + ": progress lost against the last acknowledged save: " + lost);
    if (is_flight && !is_expected) ++f.found_in_flight;
    durable = st.player;
    if (!durable.empty()) gold_on_disk = durable.at("User_Gold"), f.day_reached = durable.at("User_MAX_Day");
  }
  return f;
}

class SavedProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::program_path())) << test::program_path() << " is not built";
    dir = test::make_temp_dir("ud-saved");
  }
  void TearDown() override {
    for (const auto& m : mounts) umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_directory()) unlock(e.path().string());
    fs::remove_all(dir, ec);
  }
  static void unlock(const std::string& path) {
    test::set_immutable(path, false);
    chmod(path.c_str(), 0700);
  }

 public:
  std::string dir;
  std::vector<std::string> mounts;  // unmounted at the end
};

TEST_F(SavedProgress, KilledAtAnyMomentTheFileHoldsOneWholeAcknowledgedSave) {
  // Eight folders killed in turn side by side; the seeds make the moments repeatable.
  constexpr int kChains = 8;
  constexpr int per_chain = 25;
  std::vector<KillFigures> figures(kChains);
  std::vector<std::thread> chains;
  for (int i = 0; i < kChains; ++i)
    chains.emplace_back([&, i] {
      const std::string base = dir + "/chain" + std::to_string(i);
      figures[static_cast<size_t>(i)] =
          kill_chain(base + "/data", base + "/check", 1000u + static_cast<uint32_t>(i), per_chain);
    });
  for (auto& t : chains) t.join();
  KillFigures all;
  for (const KillFigures& f : figures) {
    for (const std::string& p : f.problems) ADD_FAILURE() << p;
    all.kills += f.kills, all.at_start += f.at_start, all.in_play += f.in_play, all.at_save += f.at_save;
    all.found_in_flight += f.found_in_flight, all.acknowledged += f.acknowledged;
    all.day_reached = std::max(all.day_reached, f.day_reached);
  }
  EXPECT_EQ(all.kills, kChains * per_chain);
  // The runs made progress between the kills, or the kills proved nothing: each kill in play
  // came after a finished day.
  EXPECT_GE(all.acknowledged, all.in_play);
  EXPECT_GT(all.day_reached, 5);
  std::printf("kills survived: %d (%d in start-up, %d in play, %d inside a save); saves acknowledged %d; "
              "a save being written was found whole %d times; furthest day %d\n",
              all.kills, all.at_start, all.in_play, all.at_save, all.acknowledged, all.found_in_flight,
              all.day_reached);
}

// ---------------------------------------------------------------------------------------------
// Saving blocked while the bot plays.

struct Blocker {
  const char* name;
  // Prepares the data folder under `root`; empty with `skip` set when this machine cannot.
  std::function<std::string(SavedProgress& t, const std::string& root, std::string& skip)> prepare;
  std::function<bool(const std::string& data, pid_t child)> block, unblock;
};

void PrintTo(const Blocker& b, std::ostream* os) { *os << b.name; }

// Fills the file system of `data` up to its last byte with a file beside it.
bool fill(const std::string& data) {
  int fd = open((data + "/../filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  for (char c = 'x'; write(fd, &c, 1) > 0;) {
  }
  close(fd);
  return true;
}

bool set_file_size_limit(pid_t pid, rlim_t soft) {
  rlimit now{};
  if (prlimit(pid, RLIMIT_FSIZE, nullptr, &now) != 0) return false;
  rlimit next{std::min(soft, now.rlim_max), now.rlim_max};
  return prlimit(pid, RLIMIT_FSIZE, &next, nullptr) == 0;
}

// Another process in the middle of a transaction on the file: one connection of this test's,
// held from block to unblock.
sqlite3* g_holder = nullptr;
bool hold_file(const std::string& data) {
  if (sqlite3_open_v2((data + "/prefs.db").c_str(), &g_holder, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return false;
  return sqlite3_exec(g_holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}
bool let_go() {
  const bool ended = sqlite3_exec(g_holder, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(g_holder);
  g_holder = nullptr;
  return ended;
}

class SavingBlocked : public SavedProgress, public ::testing::WithParamInterface<Blocker> {};

TEST_P(SavingBlocked, TheGamePlaysOnSaysSoOnceKeepsTheLastSaveAndSavesOnceItCan) {
  std::string skip;
  const std::string data = GetParam().prepare(*this, dir, skip);
  if (data.empty()) GTEST_SKIP() << skip;
  constexpr int kDays = 7;
  Child c({"--headless", "--autoplay", "--days", std::to_string(kDays), "--seed", "7", "--json", "--log-saves",
           "--data-dir", data});
  ASSERT_TRUE(c.started());
  // The first-run save and day one's, and the day's line that follows its save.
  ASSERT_TRUE(c.read_until(
      [&] { return c.err().find("progress save 2 written") != std::string::npos && json_lines(c.out()) >= 1; },
      60 * kSlow))
      << c.err();
  ASSERT_TRUE(GetParam().block(data, c.pid())) << "cannot block saving: " << strerror(errno);
  const int days_before = json_lines(c.out());
  const size_t blocked_at = c.err().size();
  ASSERT_TRUE(c.read_until([&] { return json_lines(c.out()) >= days_before + 2; }, 60 * kSlow)) << c.err();
  c.drain();
  const std::string while_blocked = c.err().substr(blocked_at);
  const SaveLog log = SaveLog::parse(c.err());
  const int failed = static_cast<int>(
      std::count_if(log.entries.begin(), log.entries.end(), [](const SaveLog::Entry& e) { return !e.written; }));
  EXPECT_GE(failed, 2) << "the days played while blocked saved nothing:\n" << c.err();
  EXPECT_EQ(count_of(while_blocked, "[error]"), 1) << while_blocked;
  EXPECT_EQ(count_of(while_blocked, "not saved"), 1) << while_blocked;
  {
    // Still there as last written, and whole.
    StoreState st = read_store(data, dir + "/check");
    ASSERT_TRUE(st.error.empty()) << st.error;
    ASSERT_NE(log.last_written(), nullptr);
    EXPECT_EQ(describe(st.player), describe(log.last_written()->values));
  }

  ASSERT_TRUE(GetParam().unblock(data, c.pid())) << strerror(errno);
  c.drain();
  const SaveLog before = SaveLog::parse(c.err());
  const size_t known = before.entries.size();
  ASSERT_EQ(c.wait_end(120 * kSlow), 0) << c.err();
  EXPECT_EQ(json_lines(c.out()), kDays);
  const SaveLog after = SaveLog::parse(c.err());
  ASSERT_GT(after.entries.size(), known) << "no save after saving was possible again";
  EXPECT_TRUE(after.entries[known].written) << "the first save once it could failed:\n" << c.err();
  EXPECT_TRUE(after.entries.back().written);
  EXPECT_EQ(count_of(c.err(), "saved again"), 1) << c.err();
  EXPECT_EQ(count_of(c.err(), "[error]"), 1) << c.err();
  EXPECT_EQ(c.err().find("NOT saved"), std::string::npos) << c.err();
  StoreState st = read_store(data, dir + "/check");
  ASSERT_TRUE(st.error.empty()) << st.error;
  EXPECT_EQ(describe(st.player), describe(after.entries.back().values));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SavingBlocked,
    ::testing::Values(
        Blocker{"a full disk",
                [](SavedProgress& t, const std::string& root, std::string& skip) {
                  const std::string mount = root + "/small";
                  fs::create_directory(mount);
                  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2m") != 0) {
                    skip = std::string("cannot mount a small file system here (") + strerror(errno) +
                           "); the file size limit stands in";
                    return std::string();
                  }
                  t.mounts.push_back(mount);
                  fs::create_directory(mount + "/data");
                  return mount + "/data";
                },
                [](const std::string& data, pid_t) { return fill(data); },
                [](const std::string& data, pid_t) { return unlink((data + "/../filler").c_str()) == 0; }},
        Blocker{"a file size limit",
                [](SavedProgress&, const std::string& root, std::string&) { return root + "/data"; },
                [](const std::string&, pid_t pid) { return set_file_size_limit(pid, 0); },
                [](const std::string&, pid_t pid) { return set_file_size_limit(pid, RLIM_INFINITY); }},
        Blocker{"a lock held by another process",
                [](SavedProgress&, const std::string& root, std::string&) { return root + "/data"; },
                [](const std::string& data, pid_t) { return hold_file(data); },
                [](const std::string&, pid_t) { return let_go(); }},
        Blocker{"a read-only folder",
                [](SavedProgress&, const std::string& root, std::string& skip) {
                  const std::string data = root + "/data";
                  fs::create_directory(data);
                  // Root writes through modes: only the immutable flag stops it.
                  if (geteuid() == 0 && !(test::set_immutable(data, true) && test::set_immutable(data, false))) {
                    skip = "this file system has no immutable flag and root ignores modes";
                    return std::string();
                  }
                  return data;
                },
                [](const std::string& data, pid_t) {
                  return chmod(data.c_str(), 0500) == 0 && (test::set_immutable(data, true) || geteuid() != 0);
                },
                [](const std::string& data, pid_t) {
                  test::set_immutable(data, false);
                  return chmod(data.c_str(), 0700) == 0;
                }}),
    [](const ::testing::TestParamInfo<Blocker>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
