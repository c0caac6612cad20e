// The preference store and its protected table: one SQLite database whose values are held in
// memory and committed in one transaction per flush.
#include <fcntl.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/codec.h"
#include "engine/os/linux/device_linux.h"
#include "engine/os/linux/sqlite_statement.h"

namespace ud {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prefs.db";
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};
// Bumped when the tables change shape.
constexpr int kSchemaVersion = 1;
// Stored values carry their type so that a value read with another type reads as absent.
enum Kind : int { kInt = 1, kFloat = 2, kString = 3 };
// First byte of every protected plaintext, so that a wrong key is caught even when the padding
// happens to check out, and so that an empty value has something to encipher.
constexpr uint8_t kProtectedFormat = 1;
constexpr size_t kIvSize = 16;
// A file that is there but cannot be read is tried this often, each try waiting up to the busy
// timeout for another process's lock, before the store gives up on it for this run.
constexpr int kOpenAttempts = 3;
constexpr int kBusyTimeoutMs = 1000;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// A save runs on the game's thread in the middle of play: it waits this long at most for
// another process's lock, then gives up and keeps the values pending for the next save.
constexpr int kSaveBusyTimeoutMs = 5;

using Value = std::variant<int, float, std::string>;

// One table's values and the changes not yet on disk.
struct Table {
  std::map<std::string, Value, std::less<>> values;
  std::set<std::string, std::less<>> dirty;  // keys set or deleted since the last good flush
  bool cleared = false;                      // delete_all since the last good flush

  bool pending() const { return cleared || !dirty.empty(); }
  void set(std::string_view key, Value v) {
    values.insert_or_assign(std::string(key), std::move(v));
    dirty.emplace(key);
  }
  void erase(std::string_view key) {
    if (auto it = values.find(key); it != values.end()) values.erase(it);
    dirty.emplace(key);
  }
  void clear() {
    values.clear();
    dirty.clear();
    cleared = true;
  }
  // Applies the pending changes on top of what the file held.
  void merge_onto(std::map<std::string, Value, std::less<>> disk) {
    if (cleared) disk.clear();
    for (const auto& key : dirty) {
      auto it = values.find(key);
      if (it != values.end())
        disk.insert_or_assign(key, it->second);
      else
        disk.erase(key);
    }
    values = std::move(disk);
  }
};

using sqlite::Db;
using Stmt = sqlite::Statement;

std::string db_reason(sqlite3* db, int rc) {
  std::string r = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int sys = db ? sqlite3_system_errno(db) : 0;
  if (sys != 0 && (rc & 0xff) != SQLITE_CORRUPT && (rc & 0xff) != SQLITE_NOTADB)
    r += std::string(" (") + std::strerror(sys) + ")";
  return r;
}

// Errors that say the file itself is bad. A lock, a lack of descriptors, a failing disk or a
// permission is in the way only for now: the file may hold the player's progress, so it is
// never replaced for those.
bool is_bad_file(int rc, int sys_errno) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // tables of another shape
      return true;
    case SQLITE_CANTOPEN:  // only asked when the file exists: a folder stands in its place
      return sys_errno == EISDIR;
    default:
      return false;
  }
}

enum class FileState { Missing, Present, Unknown };

FileState file_state(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return FileState::Present;
  return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unknown;
}

// Why files cannot be made in `dir`, when that is a matter of permission; empty otherwise.
std::string folder_permission_problem(const std::string& dir) {
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  int e = errno;
  if (e != EACCES && e != EPERM && e != EROFS) return {};
  return "no permission to write in the folder " + dir + " (" + std::strerror(e) + ")";
}

std::string timestamp_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool path_exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Renames the bad file (and its journal files) out of the way; returns the new name.
Result<std::string> move_aside(const std::string& path) {
  std::string base = path + ".corrupt-" + timestamp_now();
  std::string target = base;
  for (int n = 2; path_exists(target); ++n) target = base + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) return Result<std::string>::Error("cannot rename it: " + ec.message());
  // A journal left beside a fresh file would be played back into it.
  for (const char* s : kSidecars) {
    if (!path_exists(path + s)) continue;
    fs::rename(path + s, target + s, ec);
    if (ec) return Result<std::string>::Error("cannot rename " + path + s + ": " + ec.message());
  }
  return target;
}

}  // namespace

Result<std::string> default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "undead-days").string();
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty())
    return Result<std::string>::Error(
        "no data folder: XDG_DATA_HOME and HOME are not set and the account has no home folder");
  return (fs::path(home) / ".local" / "share" / "undead-days").string();
}

// ---------------------------------------------------------------------------------------------

struct PreferenceStore::Impl {
  std::string dir;
  std::string path;
  std::string no_dir_reason;  // set when there is no data folder at all

  Db db;
  bool tried_open = false;
  bool started = false;  // the start-up read is over: from now on the file is opened for saves
  StoreOpening opening = StoreOpening::Fresh;
  std::string opening_detail;
  Table prefs;
  Table secured;
  std::set<std::string, std::less<>> undecipherable_reported;
  std::string last_logged_failure;
  std::string last_failure;

  enum class Outcome { Ok, BadFile, Unavailable };

  // Opens the file and merges what it holds under the pending changes. Bad files are moved
  // aside (with one log line) and replaced by a fresh one; `kept` then names the old file.
  Status open(bool existed, std::string* kept = nullptr) {
    if (!no_dir_reason.empty()) return Status::Error(no_dir_reason);
    std::string reason;
    std::map<std::string, Value, std::less<>> disk_prefs, disk_secured;
    Outcome out = try_open(existed, reason, disk_prefs, disk_secured);
    if (out == Outcome::BadFile) {
      db.reset();
      auto moved = move_aside(path);
      if (!moved) {
        return Status::Error("preference store " + path + " cannot be read (" + reason + ") and " +
                             moved.reason());
      }
      log_warning("preference store " + path + " cannot be read (" + reason +
                  "); starting with first-run values; the old file is kept as " + *moved);
      if (kept) *kept = *moved;
      disk_prefs.clear();
      disk_secured.clear();
      out = try_open(false, reason, disk_prefs, disk_secured);
    }
    if (out != Outcome::Ok) {
      db.reset();
      return Status::Error("preference store " + path + ": " + reason);
    }
    prefs.merge_onto(std::move(disk_prefs));
    secured.merge_onto(std::move(disk_secured));
    return Status::Ok();
  }

  Outcome try_open(bool existed, std::string& reason, std::map<std::string, Value, std::less<>>& p,
                   std::map<std::string, Value, std::less<>>& s) {
    // Reading the progress at start-up may wait for a lock; opening again for a save may not.
    const int busy_ms = started ? kSaveBusyTimeoutMs : kBusyTimeoutMs;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
      reason = "the data folder " + dir + " is a file, not a folder";
      return Outcome::Unavailable;
    }
    fs::create_directories(dir, ec);
    if (ec) {
      reason = "cannot create the folder " + dir + ": " + ec.message();
      return Outcome::Unavailable;
    }
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.reset(raw);
    auto fail = [&](int code) {
      reason = db_reason(db.get(), code);
      // SQLite's last try reads "No such file" where the folder refused the new file.
      if (!existed)
        if (std::string p = folder_permission_problem(dir); !p.empty()) reason = p;
      bool bad = existed && is_bad_file(code, db ? sqlite3_system_errno(db.get()) : 0);
      db.reset();
      return bad ? Outcome::BadFile : Outcome::Unavailable;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busy_ms);
    // A rollback journal synced at every commit: a crash or power cut keeps one whole state.
    for (const char* sql : {"PRAGMA synchronous=FULL", "PRAGMA journal_mode=DELETE"}) {
      rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
    }
    {
      // The full check: the quick one misses rows out of key order, and in such a file a saved
      // value can land beside the old one instead of replacing it, so saves read back wrong.
      Stmt check(db.get(), "PRAGMA integrity_check");
      if (!check.prepared()) return fail(check.rc());
      std::string first;
      int rows = 0;
      while ((rc = check.step()) == SQLITE_ROW)
        if (rows++ == 0) first = check.text(0);
      if (rc != SQLITE_DONE) return fail(rc);
      if (rows != 1 || first != "ok") {
        reason = "integrity check failed: " + first;
        db.reset();
        return existed ? Outcome::BadFile : Outcome::Unavailable;
      }
    }
    if (Outcome o = ensure_tables(existed, reason); o != Outcome::Ok) return o;

    Stmt rows(db.get(), "SELECT key, kind, value FROM prefs");
    if (!rows.prepared()) return fail(rows.rc());
    while ((rc = rows.step()) == SQLITE_ROW) {
      sqlite3_stmt* st = rows.get();
      int kind = sqlite3_column_int(st, 1);
      int type = sqlite3_column_type(st, 2);
      std::string key = rows.text(0);
      if (kind == kInt && type == SQLITE_INTEGER) {
        int64_t v = sqlite3_column_int64(st, 2);
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
          p.emplace(std::move(key), static_cast<int>(v));
      } else if (kind == kFloat && type == SQLITE_FLOAT) {
        p.emplace(std::move(key), static_cast<float>(sqlite3_column_double(st, 2)));
      } else if (kind == kString && type == SQLITE_TEXT) {
        p.emplace(std::move(key), rows.text(2));
      }
    }
    if (rc != SQLITE_DONE) return fail(rc);
    Stmt secured_rows(db.get(), "SELECT key, value FROM protected");
    if (!secured_rows.prepared()) return fail(secured_rows.rc());
    while ((rc = secured_rows.step()) == SQLITE_ROW)
      s.emplace(secured_rows.text(0), secured_rows.text(1));
    if (rc != SQLITE_DONE) return fail(rc);
    return Outcome::Ok;
  }

  Outcome ensure_tables(bool existed, std::string& reason) {
    int found = 0;
    {
      Stmt q(db.get(),
             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('prefs', "
             "'protected')");
      if (!q.prepared() || q.step() != SQLITE_ROW) {
        reason = db_reason(db.get(), q.rc());
        bool bad = existed && is_bad_file(q.rc(), sqlite3_system_errno(db.get()));
        db.reset();
        return bad ? Outcome::BadFile : Outcome::Unavailable;
      }
      found = sqlite3_column_int(q.get(), 0);
    }
    if (found == 2) return Outcome::Ok;
    // Written only when missing, so that a read-only file with its tables still loads.
    static const std::string create =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
        " value) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS protected (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"
        " WITHOUT ROWID;"
        "PRAGMA user_version = " +
        std::to_string(kSchemaVersion) + ";COMMIT;";
    int rc = sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      reason = db_reason(db.get(), rc);
      if (!sqlite3_get_autocommit(db.get()))
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      db.reset();
      return Outcome::Unavailable;
    }
    return Outcome::Ok;
  }

  // Opens at first use. No file yet: a failure leaves an empty store in memory that later
  // flushes try to save. A file that is there but stays unreadable shuts the store for this
  // run, since saving first-run values over it would wipe the player's progress.
  void ensure_open() {
    if (tried_open) return;
    tried_open = true;
    read_at_start();
    started = true;
    if (db) sqlite3_busy_timeout(db.get(), kSaveBusyTimeoutMs);
  }

  void read_at_start() {
    std::string reason;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
      if (attempt > 1) std::this_thread::sleep_for(kRetryPause);
      FileState state = file_state(path);
      std::string kept;
      Status s = open(state != FileState::Missing, &kept);
      if (s) {
        opening = !kept.empty() ? StoreOpening::KeptAside
                  : state == FileState::Missing ? StoreOpening::Fresh
                                                : StoreOpening::Read;
        opening_detail = kept;
        return;
      }
      if (state == FileState::Missing || !no_dir_reason.empty()) {
        report(s.reason() + "; values are kept in memory until a save succeeds");
        return;
      }
      reason = s.reason();
    }
    opening = StoreOpening::Shut;
    opening_detail = reason;
    log_error(reason + " (tried " + std::to_string(kOpenAttempts) +
              " times); the saved progress cannot be read, so the game runs on first-run values "
              "and saves nothing until it is restarted, keeping the file as it is");
  }

  // One log line per distinct failure, however often it repeats.
  void report(const std::string& reason) {
    if (reason == last_logged_failure) return;
    last_logged_failure = reason;
    log_error(reason);
  }

  Status fail_flush(std::string reason) {
    if (std::string p = folder_permission_problem(dir); !p.empty() && reason.find(p) == std::string::npos)
      reason += "; " + p;
    report(reason + "; not saved, the changes stay in memory for the next save");
    last_failure = reason;
    return Status::Error(reason);
  }

  bool write_table(const Table& t, const char* clear_sql, const char* upsert_sql,
                   const char* delete_sql, bool typed, int& rc) {
    if (t.cleared &&
        (rc = sqlite3_exec(db.get(), clear_sql, nullptr, nullptr, nullptr)) != SQLITE_OK)
      return false;
    for (const auto& key : t.dirty) {
      auto it = t.values.find(key);
      Stmt st(db.get(), it == t.values.end() ? delete_sql : upsert_sql);
      if (!st.prepared()) {
        rc = st.rc();
        return false;
      }
      st.bind(1, key);
      if (it != t.values.end()) {
        const Value& v = it->second;
        if (!typed) {
          st.bind(2, std::get<std::string>(v));
        } else if (auto* i = std::get_if<int>(&v)) {
          st.bind(2, int64_t{kInt});
          st.bind(3, int64_t{*i});
        } else if (auto* f = std::get_if<float>(&v)) {
          st.bind(2, int64_t{kFloat});
          st.bind(3, static_cast<double>(*f));
        } else {
          st.bind(2, int64_t{kString});
          st.bind(3, std::get<std::string>(v));
        }
      }
      if ((rc = st.step()) != SQLITE_DONE) return false;
    }
    return true;
  }

  Status flush() {
    ensure_open();
    if (opening == StoreOpening::Shut) {
      // Said once when it shut; every save of the run ends here.
      last_failure = "it could not be read at start-up: " + opening_detail;
      return Status::Error(last_failure);
    }
    if (!db) {
      if (Status s = open(file_state(path) != FileState::Missing); !s) return fail_flush(s.reason());
    }
    if (!prefs.pending() && !secured.pending()) return succeeded();
    sqlite3* d = db.get();
    int rc = sqlite3_exec(d, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bool ok = rc == SQLITE_OK &&
              write_table(prefs, "DELETE FROM prefs",
                          "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)",
                          "DELETE FROM prefs WHERE key = ?1", true, rc) &&
              write_table(secured, "DELETE FROM protected",
                          "INSERT OR REPLACE INTO protected (key, value) VALUES (?1, ?2)",
                          "DELETE FROM protected WHERE key = ?1", false, rc) &&
              (rc = sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr)) == SQLITE_OK;
    if (!ok) {
      std::string reason = "preference store " + path + ": " + db_reason(d, rc);
      if (!sqlite3_get_autocommit(d)) sqlite3_exec(d, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail_flush(reason);
    }
    for (Table* t : {&prefs, &secured}) {
      t->dirty.clear();
      t->cleared = false;
    }
    return succeeded();
  }

  Status succeeded() {
    last_failure.clear();
    if (!last_logged_failure.empty()) {
      last_logged_failure.clear();
      log_info("preference store " + path + " saved again");
    }
    return Status::Ok();
  }
};

PreferenceStore::PreferenceStore(std::string data_dir) : impl_(std::make_unique<Impl>()) {
  if (data_dir.empty()) {
    auto d = default_data_dir();
    if (d)
      data_dir = *d;
    else
      impl_->no_dir_reason = d.reason();
  }
  if (!data_dir.empty()) {
    impl_->dir = data_dir;
    impl_->path = (fs::path(data_dir) / kFileName).string();
  }
}

PreferenceStore::~PreferenceStore() = default;

int PreferenceStore::get_int(std::string_view key) const {
  impl_->ensure_open();
  auto it = impl_->prefs.values.find(key);
  if (it == impl_->prefs.values.end()) return 0;
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : 0;
}

float PreferenceStore::get_float(std::string_view key) const {
  impl_->ensure_open();
  auto it = impl_->prefs.values.find(key);
  if (it == impl_->prefs.values.end()) return 0.0f;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : 0.0f;
}

std::string PreferenceStore::get_string(std::string_view key) const {
  impl_->ensure_open();
  auto it = impl_->prefs.values.find(key);
  if (it == impl_->prefs.values.end()) return {};
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

bool PreferenceStore::has_key(std::string_view key) const {
  impl_->ensure_open();
  return impl_->prefs.values.find(key) != impl_->prefs.values.end();
}

void PreferenceStore::set_int(std::string_view key, int value) {
  impl_->ensure_open();
  impl_->prefs.set(key, value);
}

void PreferenceStore::set_float(std::string_view key, float value) {
  impl_->ensure_open();
  impl_->prefs.set(key, value);
}

void PreferenceStore::set_string(std::string_view key, std::string_view value) {
  impl_->ensure_open();
  impl_->prefs.set(key, std::string(value));
}

void PreferenceStore::delete_key(std::string_view key) {
  impl_->ensure_open();
  impl_->prefs.erase(key);
}

void PreferenceStore::delete_all() {
  impl_->ensure_open();
  impl_->prefs.clear();
}

Status PreferenceStore::flush() { return impl_->flush(); }

StoreOpening PreferenceStore::opening() const {
  impl_->ensure_open();
  return impl_->opening;
}

const std::string& PreferenceStore::opening_detail() const {
  impl_->ensure_open();
  return impl_->opening_detail;
}

bool PreferenceStore::has_unsaved_changes() const {
  return impl_->prefs.pending() || impl_->secured.pending();
}

const std::string& PreferenceStore::last_failure() const { return impl_->last_failure; }

const std::string& PreferenceStore::path() const { return impl_->path; }

// ---------------------------------------------------------------------------------------------

namespace {

// Base64 of IV followed by the ciphertext of the format byte and the value.
Result<std::string> encipher(std::string_view value) {
  const CipherKey& k = store_cipher_key();
  Bytes iv(kIvSize);
  if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
    return Result<std::string>::Error("no random bytes for the IV");
  Bytes plain;
  plain.reserve(value.size() + 1);
  plain.push_back(kProtectedFormat);
  plain.insert(plain.end(), value.begin(), value.end());
  auto cipher = aes256_cbc_encrypt(plain, k.key, iv);
  if (!cipher) return Result<std::string>(cipher.status());
  iv.insert(iv.end(), cipher->begin(), cipher->end());
  return base64_encode(iv);
}

Result<std::string> decipher(std::string_view text) {
  auto raw = base64_decode(text);
  if (!raw) return Result<std::string>(raw.status());
  if (raw->size() < kIvSize + 16) return Result<std::string>::Error("too short");
  Bytes iv(raw->begin(), raw->begin() + kIvSize);
  Bytes cipher(raw->begin() + kIvSize, raw->end());
  const CipherKey& k = store_cipher_key();
  auto plain = aes256_cbc_decrypt(cipher, k.key, iv);
  if (!plain) return Result<std::string>(plain.status());
  if (plain->empty() || plain->front() != kProtectedFormat)
    return Result<std::string>::Error("unknown format (wrong key?)");
  return std::string(plain->begin() + 1, plain->end());
}

}  // namespace

ProtectedStore::ProtectedStore(PreferenceStore& store) : store_(&store) {}

std::string ProtectedStore::get_string(std::string_view key, std::string_view fallback) const {
  auto& impl = *store_->impl_;
  impl.ensure_open();
  auto it = impl.secured.values.find(key);
  if (it == impl.secured.values.end()) return std::string(fallback);
  auto plain = decipher(std::get<std::string>(it->second));
  if (plain) return *plain;
  if (impl.undecipherable_reported.emplace(key).second)
    log_warning("protected store: the value of \"" + std::string(key) +
                "\" cannot be deciphered (" + plain.reason() + "); using the default");
  return std::string(fallback);
}

Status ProtectedStore::set_string(std::string_view key, std::string_view value) {
  auto& impl = *store_->impl_;
  impl.ensure_open();
  auto text = encipher(value);
  if (!text) {
    std::string reason = "protected store: cannot encipher the value of \"" + std::string(key) +
                         "\": " + text.reason();
    log_error(reason);
    return Status::Error(reason);
  }
  impl.secured.set(key, std::move(*text));
  if (auto it = impl.undecipherable_reported.find(key); it != impl.undecipherable_reported.end())
    impl.undecipherable_reported.erase(it);
  return Status::Ok();
}

Status ProtectedStore::flush() { return store_->flush(); }

}  // namespace ud
