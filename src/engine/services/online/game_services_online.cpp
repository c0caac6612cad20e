// The online client: the device key, the queue in the store, the sender thread and the
// requests it makes, and the answers handed to the game at the pump's point of the frame.
#include "engine/services/online/game_services_online.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "engine/core/settings.h"
#include "engine/os/linux/sqlite_statement.h"
#include "engine/services/online/request_signing.h"

namespace ud {

using nlohmann::json;

Result<ServerAddress> parse_server_url(const std::string& url) {
  using R = Result<ServerAddress>;
  std::string u = url;
  while (!u.empty() && u.back() == '/') u.pop_back();
  const size_t colon = u.find("://");
  if (colon == std::string::npos || (u.substr(0, colon) != "http" && u.substr(0, colon) != "https"))
    return R::Error("the server address " + url + " does not start with http:// or https://");
  const std::string rest = u.substr(colon + 3);
  // Requests bring their own absolute paths such as /v1/players, so a path, query, fragment, user
  // part or space here is an error and is not dropped silently.
  if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos)
    return R::Error("the server address " + url + " is not http(s)://host[:port]");
  return ServerAddress{u};
}

std::optional<std::string> server_url_setting() { return setting_value("UNDEAD_DAYS_SERVER", "server"); }

namespace {

using Stmt = sqlite::Statement;
using Clock = std::chrono::steady_clock;

// Entry of the protected preferences that holds the secret key as hex. Under another name the kept
// key would not be found, and the device would become a new player at the next sign-in.
constexpr const char* kKeyName = "Game_Services_Device_Key";
// Any value but 0 means the player signed out; authenticate() sets it back to 0.
constexpr const char* kSignedOutKey = "Game_Services_Signed_Out";
// Serves both as the limit asked of the server and as the length at which the player's own row
// takes the place of the last one.
constexpr int kBoardRows = LocalGameServicesClient::kRows;

// AUTOINCREMENT matters: ids are not reused, even after the newest row is deleted. If row 7 is
// being sent while add() replaces it, the new row gets 8, and the sender's later remove(7) cannot
// delete it. Rising ids also give the sending order.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS online_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, player TEXT NOT NULL,"
    " kind TEXT NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL, body TEXT NOT NULL, made_ms INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS online_players (player TEXT NOT NULL PRIMARY KEY, registered INTEGER NOT NULL)"
    " WITHOUT ROWID;";

// Wall-clock time, for times that are stored. Waits and deadlines use the steady Clock, which a
// change of the system time does not move.
int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string base64(const std::vector<uint8_t>& bytes) {
  // The length from libsodium counts the closing zero byte: 3 bytes need 5 characters here, and 4
  // are left once it is popped.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminator
  return out;
}

std::optional<std::vector<uint8_t>> unbase64(const std::string& text) {
  // Four characters carry at most three bytes; the extra 3 covers a length that is no multiple of
  // four and keeps the buffer from being empty.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  // With no characters to ignore and no end pointer, the whole text must be valid base64; a stray
  // space or line break makes the call fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The queue's tables, on a connection of their own: one for the main thread, one for the sender.
class QueueDb {
 public:
  explicit QueueDb(std::string path) : path_(std::move(path)) {}

  struct Row {
    int64_t id = 0;
    std::string kind, method, path, body;
  };

  // Opens on first use, and the other public methods call it before touching db_. A failure leaves
  // db_ empty, so the next call tries again.
  Status open() {
    if (db_) return Status::Ok();
    if (path_.empty()) return Status::Error("game services: there is no data folder for the queue");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite can hand back a connection even when opening fails, so it gets an owner before rc is
    // looked at. It is null when not even that could be allocated, hence the two sources of the
    // message below.
    sqlite::Db d(raw);
    if (rc != SQLITE_OK) return Status::Error("game services: the queue cannot be opened: " +
                                              std::string(d ? sqlite3_errmsg(d.get()) : sqlite3_errstr(rc)));
    // Two connections write to the same file from two threads, so a lock held by the other is
    // waited for, up to 3 seconds, before a statement fails as busy.
    sqlite3_busy_timeout(d.get(), 3000);
    if (sqlite3_exec(d.get(), kCreate, nullptr, nullptr, nullptr) != SQLITE_OK)
      return Status::Error("game services: the queue cannot be made: " + std::string(sqlite3_errmsg(d.get())));
    db_ = std::move(d);
    return Status::Ok();
  }

  // Queues a request; with `replace`, earlier ones of the same kind and path go (only the last
  // name or save matters).
  Status add(const std::string& player, const std::string& kind, const std::string& method, const std::string& path,
             const std::string& body, bool replace) {
    if (Status s = open(); !s) return s;
    // Takes the write lock at the start, so the delete and the insert below happen together or not
    // at all. When this fails no transaction is open, so there is nothing to roll back.
    if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return Status::Error("game services: the queue is busy: " + std::string(sqlite3_errmsg(db_.get())));
    if (replace) {
      // The method is not compared, so a queued upload of a save is dropped by a later delete of
      // the same save, and the other way round. The new row goes to the end of the queue, not to
      // the place of the old one.
      Stmt del(db_.get(), "DELETE FROM online_queue WHERE player = ?1 AND kind = ?2 AND path = ?3");
      del.bind(1, player).bind(2, kind).bind(3, path);
      if (del.step() != SQLITE_DONE) return rollback(del.reason());
    }
    Stmt st(db_.get(),
            "INSERT INTO online_queue (player, kind, method, path, body, made_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.bind(1, player).bind(2, kind).bind(3, method).bind(4, path).bind(5, body).bind(6, unix_ms());
    if (st.step() != SQLITE_DONE) return rollback(st.reason());
    // A COMMIT that fails as busy leaves the transaction open; without the rollback the next BEGIN
    // on this connection would fail too.
    if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return rollback(sqlite3_errmsg(db_.get()));
    return Status::Ok();
  }

  // An empty optional means nothing waits for this player; an error means the queue could not be
  // read. The sender goes idle on the first and tries again later on the second.
  Result<std::optional<Row>> oldest(const std::string& player) {
    using R = Result<std::optional<Row>>;
    if (Status s = open(); !s) return R(s);
    Stmt st(db_.get(), "SELECT id, kind, method, path, body FROM online_queue WHERE player = ?1 ORDER BY id LIMIT 1");
    st.bind(1, player);
    const int rc = st.step();
    if (rc == SQLITE_DONE) return std::optional<Row>();
    if (rc != SQLITE_ROW) return R::Error("game services: " + st.reason());
    return std::optional<Row>(Row{st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4)});
  }

  // Deleting an id that is already gone also succeeds, which happens when add() replaced the row
  // while it was being sent.
  Status remove(int64_t id) {
    if (Status s = open(); !s) return s;
    Stmt st(db_.get(), "DELETE FROM online_queue WHERE id = ?1");
    st.bind(1, id);
    return st.step() == SQLITE_DONE ? Status::Ok() : Status::Error("game services: " + st.reason());
  }

  // A store that cannot be opened or read counts as 0.
  int64_t count(const std::string& player) {
    if (!open()) return 0;
    Stmt st(db_.get(), "SELECT count(*) FROM online_queue WHERE player = ?1");
    st.bind(1, player);
    return st.step() == SQLITE_ROW ? st.integer(0) : 0;
  }

  // False also when the store cannot be read; the cost is one more sign-up request.
  bool registered(const std::string& player) {
    if (!open()) return false;
    Stmt st(db_.get(), "SELECT registered FROM online_players WHERE player = ?1");
    st.bind(1, player);
    return st.step() == SQLITE_ROW && st.integer(0) != 0;
  }

  // The outcome of the write is not reported: if the mark is lost, the sender just signs up again.
  void set_registered(const std::string& player, bool on) {
    if (!open()) return;
    Stmt st(db_.get(), "INSERT OR REPLACE INTO online_players (player, registered) VALUES (?1, ?2)");
    st.bind(1, player).bind(2, int64_t{on ? 1 : 0});
    st.step();
  }

 private:
  // The reason arrives as a string of its own because ROLLBACK replaces the connection's last
  // error message.
  Status rollback(const std::string& why) {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return Status::Error("game services: the queue cannot be written: " + why);
  }

  std::string path_;
  sqlite::Db db_;
};

// What the server takes as a saved game's name, which goes into the request's path.
bool valid_save_name(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  // isalnum is undefined for negative values, which the bytes of non-ASCII text have where char is
  // signed; hence the cast.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
  return true;
}

// An answer of the server: status 0 when none came (with why).
struct Answer {
  int status = 0;
  // Holds nlohmann's "discarded" value when the answer was not JSON, so readers check is_object()
  // before looking inside.
  json body;
  std::string error;
  // Just these two codes count as taken; another 2xx code would be handled as a refusal.
  bool ok() const { return status == 200 || status == 202; }
  // The server's reason, or the transport's.
  std::string reason() const {
    if (status == 0) return error;
    std::string why = body.is_object() ? body.value("error", "") : "";
    return "HTTP " + std::to_string(status) + (why.empty() ? "" : ": " + why);
  }
};

// Worth sending again later: no answer, the server or its database away, a limit, a clock.
bool transient(const Answer& a) {
  // A 401 is worth repeating because request() signs each attempt anew with the current time.
  // Codes not named here, such as 400, are final and cost the row its place in the queue.
  if (a.status == 0 || a.status == 401 || a.status == 429 || a.status >= 500) return true;
  // A 409 with a different text is final.
  if (a.status == 409 && a.body.is_object() && a.body.value("error", "") == "replayed request") return true;
  return false;
}

// Needs both the code and the exact text, since another 403 is a plain refusal. send_next() asks
// this before transient().
bool unknown_player(const Answer& a) {
  return a.status == 403 && a.body.is_object() && a.body.value("error", "") == "unknown player";
}

}  // namespace

namespace online_detail {

class Sender;

// What the sender thread and the main thread share.
struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  // Set together with stop: how long the sender may go on emptying the queue while the game exits.
  Clock::time_point drain_until{};
  bool queue_waiting = true;  // a row may wait (there may be some from an earlier run)
  // The default lies at the clock's epoch, so the first attempt need not wait.
  Clock::time_point next_try{};
  // Failures in a row; a row that leaves the queue sets it back to 0. It sets the length of the
  // next wait and decides whether exit tries to drain the queue.
  int failures = 0;
  // While this is empty the sender leaves the queue alone, as nothing can be signed.
  std::optional<online::KeyPair> key;
  std::string player;  // the key's public half, hex
  std::string name;    // for the sign-up
  bool debug_log = true;
  // One-off requests for the game, each answered once; run before the queue.
  std::deque<std::function<std::function<void()>(Sender&)>> jobs;
  // Continuations for the main thread.
  std::vector<std::function<void()>> inbox;
};

// The sender: one thread, its own HTTP client and queue connection.
class Sender {
 public:
  Sender(std::shared_ptr<Shared> shared, ServerAddress server, std::string db_path,
         OnlineGameServicesClient::Backoff backoff)
      : shared_(std::move(shared)), http_(server.scheme_host_port), queue_(std::move(db_path)), backoff_(backoff) {
    // Core's destructor joins this thread, so a request under way can hold up the exit for as long
    // as these limits allow.
    http_.set_connection_timeout(2, 0);
    http_.set_read_timeout(10, 0);
    http_.set_write_timeout(10, 0);
    http_.set_keep_alive(true);
  }

  // Every round picks one piece of work under the lock, a job first and otherwise the oldest queue
  // row, and does it with the lock released. Working one row at a time lets a job asked for
  // meanwhile go ahead of the rest of the queue.
  void run() {
    for (;;) {
      std::function<std::function<void()>(Sender&)> job;
      {
        std::unique_lock lock(shared_->mutex);
        for (;;) {
          const auto now = Clock::now();
          if (shared_->stop) {
            shared_->jobs.clear();  // no game is left to answer
            // Exit drains the queue only while sending works: after a failure the remaining rows
            // stay in the store for the next run. The deadline is checked between requests and
            // does not cut one short.
            const bool drain = shared_->queue_waiting && shared_->failures == 0 && shared_->key &&
                               now < shared_->drain_until;
            if (!drain) return;
            break;
          }
          if (!shared_->jobs.empty()) {
            job = std::move(shared_->jobs.front());
            shared_->jobs.pop_front();
            break;
          }
          // Jobs skip this check on purpose: a player who opens the board gets an attempt at once,
          // even while the queue waits after a failure.
          if (shared_->queue_waiting && shared_->key && now >= shared_->next_try) break;
          if (shared_->queue_waiting && shared_->key)
            shared_->wake.wait_until(lock, shared_->next_try);
          else
            shared_->wake.wait(lock);
        }
        // Copies taken under the lock, so the request can be built without it while the main
        // thread changes the name or the log switch. A change counts from the next round on.
        key_ = shared_->key;
        player_ = shared_->player;
        name_ = shared_->name;
        debug_log_ = shared_->debug_log;
      }
      if (job) {
        // Runs unlocked because it waits for the network; with the mutex held, the main thread
        // would freeze at its next call.
        std::function<void()> answer = job(*this);
        std::lock_guard lock(shared_->mutex);
        if (answer) shared_->inbox.push_back(std::move(answer));
        continue;
      }
      send_next();
    }
  }

  // A signed request now; the key must be known.
  Answer request(const std::string& method, const std::string& path, const std::string& body = "") {
    Answer a;
    if (!key_) {
      a.error = "not signed in";
      return a;
    }
    // Signed at the moment of sending, not when queued: a row may have waited for days, and a
    // retry needs a fresh time and nonce to avoid being taken for a replay.
    const online::Signature s = online::sign_request(*key_, method, path, std::time(nullptr), body);
    const httplib::Headers headers = {{online::kPlayerHeader, player_},
                                      {online::kTimeHeader, s.time},
                                      {online::kNonceHeader, s.nonce},
                                      {online::kSignatureHeader, s.signature}};
    // Any method other than GET, PUT and DELETE is sent as POST.
    httplib::Result r = method == "GET"      ? http_.Get(path.c_str(), headers)
                        : method == "PUT"    ? http_.Put(path.c_str(), headers, body, "application/json")
                        : method == "DELETE" ? http_.Delete(path.c_str(), headers, body, "application/json")
                                             : http_.Post(path.c_str(), headers, body, "application/json");
    if (!r) {
      a.error = "no answer from the server (" + httplib::to_string(r.error()) + ")";
      return a;
    }
    a.status = r->status;
    // The false turns exceptions off: an HTML error page from a proxy becomes a discarded value
    // and does not throw on the sender thread.
    a.body = json::parse(r->body, nullptr, false);
    return a;
  }

  // Signs the key up with the server once; true when it knows the player.
  bool ensure_registered() {
    if (queue_.registered(player_)) return true;
    Answer a = request("POST", "/v1/players", json{{"name", name_}}.dump());
    if (!a.ok()) {
      log_warning("game services: sign-up with the server failed: " + a.reason());
      failed();
      return false;
    }
    queue_.set_registered(player_, true);
    return true;
  }

 private:
  // Sends the oldest row and removes it only after a final answer. If the game dies in between,
  // the row is sent again in the next run.
  void send_next() {
    if (!ensure_registered()) return;
    auto row = queue_.oldest(player_);
    if (!row) {
      log_warning(row.reason());
      failed();
      return;
    }
    if (!*row) {
      std::lock_guard lock(shared_->mutex);
      shared_->queue_waiting = false;
      return;
    }
    const QueueDb::Row& r = **row;
    Answer a = request(r.method, r.path, r.body);
    if (unknown_player(a)) {
      // The server lost or never kept the sign-up: sign up again, then this row.
      queue_.set_registered(player_, false);
      failed();
      return;
    }
    // The row keeps its place at the head and the later ones wait behind it, so requests reach the
    // server in the order they were queued.
    if (!a.ok() && transient(a)) {
      if (debug_log_) log_debug("game services: " + r.kind + " not sent yet: " + a.reason());
      failed();
      return;
    }
    if (!a.ok()) log_warning("game services: the server refused a " + r.kind + ": " + a.reason());
    // Taken or refused for good: either way it leaves the queue. A repeat the server already
    // had answers as taken, so a post whose answer was lost is stored once.
    if (Status s = queue_.remove(r.id); !s) {
      log_warning(s.reason());
      failed();
      return;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->failures = 0;
    shared_->next_try = Clock::now();
  }

  // The wait doubles with each failure in a row up to max_seconds. With first_seconds 1 and
  // max_seconds 60 it would be 1, 2, 4, 8, 16, 32, then 60, before the spread.
  void failed() {
    std::lock_guard lock(shared_->mutex);
    // The exponent is the count before this failure, so the first wait is first_seconds itself.
    // The cap at 16 keeps the shift within an int however long the server is away.
    const int n = std::min(shared_->failures++, 16);
    double wait = std::min(backoff_.max_seconds, backoff_.first_seconds * double(1 << n));
    // A little spread, so that many clients that lost the server together do not return together.
    wait *= std::uniform_real_distribution<double>(0.8, 1.2)(random_);
    shared_->next_try = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
  }

  std::shared_ptr<Shared> shared_;
  httplib::Client http_;
  QueueDb queue_;
  OnlineGameServicesClient::Backoff backoff_;
  std::minstd_rand random_{std::random_device{}()};
  std::optional<online::KeyPair> key_;
  std::string player_, name_;
  bool debug_log_ = true;
};

}  // namespace online_detail

using online_detail::Sender;
using online_detail::Shared;

// ---------------------------------------------------------------------------------------------

struct OnlineGameServicesClient::Core : std::enable_shared_from_this<OnlineGameServicesClient::Core> {
  Core(Engine& e, Device& d, ServerAddress server, Backoff backoff)
      : engine(e), device(d), local(e, d), cache(d.preferences()), queue(d.preferences().path()),
        shared(std::make_shared<Shared>()),
        pump(e, "Online_Game_Services_Client", [this](float) { deliver(); }) {
    sender = std::make_unique<Sender>(shared, std::move(server), d.preferences().path(), backoff);
    // Started last, when the other members exist. The bare pointer holds because the destructor
    // joins the thread before sender is destroyed.
    thread = std::thread([s = sender.get()] { s->run(); });
  }

  // The deadline is set together with stop, so the sender cannot see one without the other.
  // Continuations still in the inbox are dropped.
  ~Core() {
    {
      std::lock_guard lock(shared->mutex);
      shared->stop = true;
      shared->drain_until = Clock::now() + std::chrono::seconds(2);
    }
    shared->wake.notify_all();
    if (thread.joinable()) thread.join();
  }

  Engine& engine;
  Device& device;
  LocalGameServicesClient local;
  GameServicesStore cache;
  QueueDb queue;
  std::shared_ptr<Shared> shared;
  ClientPump pump;
  std::unique_ptr<Sender> sender;
  std::thread thread;
  // The main thread's copy, read without a lock; the sender has its own, filled from Shared.
  bool debug_log = true;
  bool key_read = false;
  std::optional<online::KeyPair> key;
  std::string player;  // public key, hex
  std::string offline_note = "The shared board cannot be reached: these are this device's scores.";

  void debug(const std::string& line) const {
    if (debug_log) log_debug("game services: " + line);
  }

  // Uses the first four hex digits of the public key: a key beginning 3fa9 gives "Player 3FA9". It
  // needs player to be set already.
  std::string default_name() const {
    std::string tag = player.substr(0, 4);
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "Player " + tag;
  }

  // The kept key, read once; with `make`, a new one when there is none (the first sign-in).
  bool load_key(bool make) {
    if (!key_read) {
      // Set before the result is known, so a damaged key is read and logged once, not at every
      // call.
      key_read = true;
      const std::string kept = device.protected_preferences().get_string(kKeyName);
      if (!kept.empty()) {
        key = online::key_pair_from_hex(kept);
        if (!key) log_error("game services: the kept device key is damaged; a new one is made at sign-in");
      }
    }
    if (!key && make) {
      if (!online::crypto_ready()) {
        log_error("game services: no device key can be made (the crypto library cannot start)");
        return false;
      }
      online::KeyPair fresh = online::make_key_pair();
      const std::string hex = online::to_hex(fresh.secret_key.data(), fresh.secret_key.size());
      // The new key is used only after it was both stored and flushed. Otherwise scores could be
      // posted under an identity that the next run cannot load.
      if (Status s = device.protected_preferences().set_string(kKeyName, hex); !s) {
        log_error("game services: the device key cannot be kept: " + s.reason());
        return false;
      }
      if (Status s = device.preferences().flush(); !s) {
        log_error("game services: the device key cannot be kept: " + s.reason());
        return false;
      }
      key = fresh;
    }
    // True once, when the key first becomes known, whether loaded or made.
    if (key && player.empty()) {
      player = online::to_hex(key->public_key.data(), key->public_key.size());
      local.sign_in_as(player, default_name());
      std::lock_guard lock(shared->mutex);
      shared->key = key;
      shared->player = player;
      // Read after sign_in_as(), which has just been given the default name for this player.
      shared->name = local.display_name();
      // Rows from an earlier run may be in the store, so the sender is told to look.
      shared->queue_waiting = true;
      shared->wake.notify_all();
    }
    return key.has_value();
  }

  // Choosing the server is the player's consent: the first need signs in, unless the player
  // signed out since.
  bool signed_in() { return device.preferences().get_int(kSignedOutKey) == 0 && load_key(true); }

  // Leaves next_try alone, so new requests do not cut short the wait after a failure.
  void kick() {
    {
      std::lock_guard lock(shared->mutex);
      shared->queue_waiting = true;
    }
    shared->wake.notify_all();
  }

  // Queues a request for the server; false (logged) when the store cannot keep it.
  bool enqueue(const std::string& kind, const std::string& method, const std::string& path, const std::string& body,
               bool replace = false) {
    Status s = queue.add(player, kind, method, path, body, replace);
    if (!s) {
      log_warning(s.reason());
      return false;
    }
    // After the row is committed, so that the woken sender finds it.
    kick();
    return true;
  }

  // Runs `job` on the sender before the queue; what it returns runs on the main thread.
  void ask(std::function<std::function<void()>(Sender&)> job) {
    // The answer is handed over by deliver(), which runs from the pump.
    pump.ensure();
    {
      std::lock_guard lock(shared->mutex);
      shared->jobs.push_back(std::move(job));
    }
    shared->wake.notify_all();
  }

  // For answers known at once: the game still gets them from the pump and not from inside its own
  // call.
  void post(std::function<void()> f) { pump.post(std::move(f)); }

  void deliver() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(shared->mutex);
      // Swapped out so the callbacks run unlocked. They may call ask() or enqueue(), which lock
      // the same mutex, and std::mutex would deadlock there.
      due.swap(shared->inbox);
    }
    for (auto& f : due) f();
  }

  // --- The boards -------------------------------------------------------------------------
  struct SharedBoard {
    bool ok = false;
    std::vector<LocalGameServicesClient::BoardRow> rows;
  };

  // Runs on the sender thread, so it is static and gets the player's id as a copy.
  static SharedBoard fetch_board(Sender& s, const std::string& me) {
    SharedBoard b;
    Answer top = s.request("GET", "/v1/boards/best?limit=" + std::to_string(kBoardRows));
    // Looking up a missing "entries" yields null, which fails the array check, so an unexpected
    // answer counts as none.
    if (!top.ok() || !top.body.is_object() || !top.body["entries"].is_array()) return b;
    for (const json& e : top.body["entries"]) {
      if (!e.is_object()) continue;
      b.rows.push_back({e.value("rank", 0), e.value("name", ""), e.value("score", int64_t{0}), 0,
                        e.value("player", "") == me});
    }
    // Set before the player's own rank is asked for: if that second request fails, the top list is
    // still shown.
    b.ok = true;
    if (std::any_of(b.rows.begin(), b.rows.end(), [](const auto& r) { return r.own; })) return b;
    // The player's own rank, when the board is longer than its top: in place of the last row.
    if (!s.ensure_registered()) return b;
    Answer mine = s.request("GET", "/v1/boards/best/me?around=0");
    if (!mine.ok() || !mine.body.is_object() || !mine.body["rank"].is_number_integer()) return b;
    for (const json& e : mine.body["entries"])
      if (e.is_object() && e.value("player", "") == me) {
        // Only a full list gives up its last row; a shorter one simply gains a row.
        if (b.rows.size() == static_cast<size_t>(kBoardRows)) b.rows.pop_back();
        b.rows.push_back({e.value("rank", 0), e.value("name", ""), e.value("score", int64_t{0}), 0, true});
      }
    return b;
  }

  void show_leaderboards() {
    // Open at once; the rows come when the server answers.
    local.show_board({"All players", {}, {}});
    auto weak = weak_from_this();
    const std::string me = player;
    ask([weak, me](Sender& s) -> std::function<void()> {
      SharedBoard b = fetch_board(s, me);
      return [weak, b = std::move(b)] {
        auto c = weak.lock();
        // Without this check a late answer would open the board again after the player closed it.
        if (!c || !c->local.board_open()) return;  // closed meanwhile
        if (b.ok) {
          c->local.show_board({"All players", b.rows, b.rows.empty() ? "No scores yet" : ""});
        } else {
          LocalGameServicesClient::Board own = c->local.local_board();
          // A note the local board already carries is kept; the offline text only fills an empty
          // one.
          own.note = own.note.empty() ? c->offline_note : own.note;
          c->local.show_board(own);
        }
      };
    });
  }

  // --- Saved games ------------------------------------------------------------------------
  struct Remote {
    bool ok = false;  // answered (found or not)
    std::optional<GameServicesStore::SavedGame> game;
  };

  static Remote fetch_save(Sender& s, const std::string& filename) {
    Remote r;
    if (!s.ensure_registered()) return r;
    Answer a = s.request("GET", "/v1/saves/" + filename);
    if (a.status == 404) {
      r.ok = true;
      return r;
    }
    if (!a.ok() || !a.body.is_object()) return r;
    auto data = unbase64(a.body.value("data", ""));
    // Data that cannot be decoded counts as no answer, so it cannot replace the copy on the
    // device.
    if (!data) return r;
    r.ok = true;
    r.game = GameServicesStore::SavedGame{a.body.value("description", ""), a.body.value("played_ticks", int64_t{0}),
                                          std::move(*data)};
    return r;
  }

  static SavedGameMeta meta_of(const std::string& filename, SavedGameConflict conflict,
                               const std::optional<GameServicesStore::SavedGame>& g) {
    SavedGameMeta m;
    m.filename = filename;
    m.conflict = conflict;
    if (g) {
      m.description = g->description;
      m.played_time = PlayedTime(g->played_ticks);
      m.exists = true;
    }
    return m;
  }

  void queue_save(const std::string& filename, const GameServicesStore::SavedGame& g) {
    enqueue("save", "PUT", "/v1/saves/" + filename,
            json{{"description", g.description}, {"played_ticks", g.played_ticks}, {"data", base64(g.data)}}.dump(),
            true);
  }
};

OnlineGameServicesClient::OnlineGameServicesClient(Engine& engine, Device& device, ServerAddress server,
                                                   Backoff backoff)
    : core_(std::make_shared<Core>(engine, device, std::move(server), backoff)) {
  // What an earlier run queued goes out now, whatever this run asks.
  core_->load_key(false);
}

OnlineGameServicesClient::~OnlineGameServicesClient() = default;

void OnlineGameServicesClient::initialize(const GameServicesConfig&) { core_->debug("initialised"); }

// The switch is kept in three places: here, in the local client and, under the lock, for the
// sender.
void OnlineGameServicesClient::set_debug_log(bool on) {
  core_->debug_log = on;
  core_->local.set_debug_log(on);
  std::lock_guard lock(core_->shared->mutex);
  core_->shared->debug_log = on;
}

void OnlineGameServicesClient::activate() { core_->debug("active"); }

void OnlineGameServicesClient::authenticate(std::function<void(bool)> done) {
  Core& c = *core_;
  PreferenceStore& prefs = c.device.preferences();
  // The key comes first: if none can be had, the signed-out mark stays as it was.
  const bool ok = c.load_key(true);
  if (ok && prefs.get_int(kSignedOutKey) != 0) {
    prefs.set_int(kSignedOutKey, 0);
    if (Status s = prefs.flush(); !s) log_warning("game services: the sign-in is not kept: " + s.reason());
  }
  c.debug(ok ? "signed in" : "sign-in failed");
  if (ok) c.kick();
  if (done) c.post([done, ok] { done(ok); });
}

bool OnlineGameServicesClient::authenticated() const { return core_->signed_in(); }

std::string OnlineGameServicesClient::user_id() const { return core_->signed_in() ? core_->player : std::string(); }

void OnlineGameServicesClient::set_popup_position(PopupPosition position) { core_->local.set_popup_position(position); }

// Goes to the local client only. What the server gets as a score is queued by post_day().
void OnlineGameServicesClient::report_score(const std::string& leaderboard_id, int64_t score,
                                            std::function<void(bool)> done) {
  if (!core_->signed_in()) {
    if (done) core_->post([done] { done(false); });
    return;
  }
  core_->local.report_score(leaderboard_id, score, std::move(done));
}

void OnlineGameServicesClient::show_leaderboards() {
  if (core_->signed_in()) core_->show_leaderboards();
}

void OnlineGameServicesClient::report_progress(const std::string& achievement_id, double progress,
                                               std::function<void(bool)> done) {
  Core& c = *core_;
  if (!c.signed_in() || achievement_id.empty()) {
    if (done) c.post([done] { done(false); });
    return;
  }
  // Not a replacing request, so each report keeps its own row. The clamp applies to the server's
  // copy; the local client gets the value as given, and its result is what the game hears.
  c.enqueue("achievement", "PUT", "/v1/achievements/" + achievement_id,
            json{{"progress", std::clamp(progress, 0.0, 100.0)}}.dump());
  c.local.report_progress(achievement_id, progress, std::move(done));
}

void OnlineGameServicesClient::show_achievements() {
  if (core_->signed_in()) core_->local.show_achievements();
}

// Only the mark changes. The key stays, so signing in again brings back the same player, and rows
// already queued are still sent.
void OnlineGameServicesClient::sign_out() {
  PreferenceStore& prefs = core_->device.preferences();
  prefs.set_int(kSignedOutKey, 1);
  if (Status s = prefs.flush(); !s) log_warning("game services: the sign-out is not kept: " + s.reason());
  core_->debug("signed out");
}

// The sender fetches the server's copy, then the main thread compares it with the cached one and
// settles the winner there, since the cache belongs to the main thread. Invalid names and
// signed-out players are answered without a request.
void OnlineGameServicesClient::open_saved_game(const std::string& filename, SavedGameSource source,
                                               SavedGameConflict conflict,
                                               std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  Core& c = *core_;
  if (!c.signed_in() || !valid_save_name(filename)) {
    if (c.signed_in()) log_warning("game services: a saved game's name is 1 to 100 of A-Z a-z 0-9 _ . -, not " + filename);
    SavedGameMeta m;
    m.filename = filename;
    m.conflict = conflict;
    const SavedGameStatus status = c.signed_in() ? SavedGameStatus::Failure : SavedGameStatus::NotSignedIn;
    if (done) c.post([done, m, status] { done(status, m); });
    return;
  }
  auto weak = c.weak_from_this();
  c.ask([weak, filename, source, conflict, done](Sender& s) -> std::function<void()> {
    Core::Remote remote = Core::fetch_save(s, filename);
    return [weak, filename, source, conflict, done, remote = std::move(remote)] {
      auto c = weak.lock();
      if (!c) return;
      // Two layers: the outer one is empty when the cache could not be read, the inner one when it
      // holds no such game.
      auto cached = c->cache.saved(c->player, filename);
      std::optional<GameServicesStore::SavedGame> kept;
      SavedGameStatus status = SavedGameStatus::Success;
      if (!remote.ok && source == SavedGameSource::NetworkOnly) {
        status = SavedGameStatus::Failure;
      } else if (!cached && !remote.ok) {
        status = SavedGameStatus::Failure;
      } else {
        if (cached && *cached) kept = **cached;
        if (remote.game) {
          // Unless MostRecentlySaved is chosen, the longer played time wins: with 400 ticks on the
          // server and 500 here, the device's copy stays and is queued for upload. With 500 on
          // both, nothing is written or sent. Under MostRecentlySaved the server's copy wins
          // whatever the times.
          const bool remote_wins = !kept || conflict == SavedGameConflict::MostRecentlySaved ||
                                   remote.game->played_ticks > kept->played_ticks;
          if (remote_wins) {
            kept = remote.game;
            c->cache.save(c->player, filename, *kept, unix_ms());
          } else if (kept->played_ticks > remote.game->played_ticks) {
            c->queue_save(filename, *kept);  // the device's is ahead: the server should have it
          }
        }
      }
      // Success with no game on either side is possible: the meta then lacks the exists mark, and
      // the caller can start a new save.
      if (done) done(status, Core::meta_of(filename, conflict, kept));
    };
  });
}

void OnlineGameServicesClient::commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change,
                                                 std::vector<uint8_t> data,
                                                 std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  Core& c = *core_;
  SavedGameStatus status = SavedGameStatus::NotSignedIn;
  std::optional<GameServicesStore::SavedGame> kept;
  if (c.signed_in()) {
    auto stored = c.cache.saved(c.player, meta.filename);
    status = stored ? SavedGameStatus::Success : SavedGameStatus::Failure;
    if (stored) {
      // Only a strictly longer stored time protects the old save. Stored 500 against a new 400
      // keeps the 500, and the call still reports Success with the stored save's details; 500
      // against 500 is overwritten.
      const bool keep_stored = *stored && meta.conflict == SavedGameConflict::LongestPlayedTime &&
                               (*stored)->played_ticks > change.played_time.count();
      if (keep_stored) {
        kept = **stored;
      } else {
        GameServicesStore::SavedGame g{change.description, change.played_time.count(), std::move(data)};
        // The device's copy is written first, and a failure there sends nothing, so the server
        // does not get a save that the device lacks.
        if (Status s = c.cache.save(c.player, meta.filename, g, unix_ms()); !s) {
          status = SavedGameStatus::Failure;
        } else {
          c.queue_save(meta.filename, g);
          kept = std::move(g);
        }
      }
    }
  }
  SavedGameMeta out = kept ? Core::meta_of(meta.filename, meta.conflict, kept) : meta;
  if (done) c.post([done, status, out] { done(status, out); });
}

// No request is made. A save that does not exist gives Success with no bytes.
void OnlineGameServicesClient::read_saved_game(const SavedGameMeta& meta,
                                               std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) {
  Core& c = *core_;
  SavedGameStatus status = SavedGameStatus::NotSignedIn;
  std::vector<uint8_t> bytes;
  if (c.signed_in()) {
    // The open put the winning version in the cache.
    auto found = c.cache.saved(c.player, meta.filename);
    status = found ? SavedGameStatus::Success : SavedGameStatus::Failure;
    if (found && *found) bytes = (*found)->data;
  }
  if (done) c.post([done, status, bytes = std::move(bytes)] { done(status, bytes); });
}

void OnlineGameServicesClient::delete_saved_game(const SavedGameMeta& meta) {
  Core& c = *core_;
  // Asks for the key and not for signed_in(), so a delete also works while signed out.
  if (!c.load_key(false)) return;
  c.cache.erase(c.player, meta.filename);
  // The same kind and path as queue_save(), with replace on, so an upload still waiting is
  // dropped. One already on its way has a smaller id and reaches the server before this delete.
  c.enqueue("save", "DELETE", "/v1/saves/" + meta.filename, "", true);
}

std::string OnlineGameServicesClient::display_name() const {
  core_->load_key(false);  // the default name comes from the key
  return core_->local.display_name();
}

bool OnlineGameServicesClient::set_display_name(const std::string& name) {
  Core& c = *core_;
  // The local client decides whether the name is acceptable; a refused name reaches neither the
  // sender nor the queue.
  if (!c.local.set_display_name(name)) return false;
  {
    std::lock_guard lock(c.shared->mutex);
    // For a sign-up still to come. A player already signed up gets the new name through the queued
    // request below.
    c.shared->name = name;
  }
  if (c.load_key(false)) c.enqueue("name", "PUT", "/v1/players/me", json{{"name", name}}.dump(), true);
  return true;
}

void OnlineGameServicesClient::set_offline_note(const std::string& text) {
  // An empty text is ignored, so the board keeps its earlier note.
  if (!text.empty()) core_->offline_note = text;
}

void OnlineGameServicesClient::post_day(const DayPost& p) {
  Core& c = *core_;
  if (!c.signed_in()) return;
  c.pump.ensure();
  // Drawn once and stored inside the row, so every retry of this post carries the same client_id,
  // unlike the nonce, which changes with each attempt.
  const json body = {{"client_id", online::random_hex(16)},
                     {"version", p.version},
                     {"day", p.day},
                     {"result", "clear"},
                     {"kills", p.kills},
                     {"score", p.score},
                     {"start",
                      {{"day", p.start_day},
                       {"gold", p.start_gold},
                       {"flashbangs", p.start_flashbangs},
                       {"guns", p.start_guns}}},
                     {"journal", p.journal}};
  // Queued without replace: each finished day is a row of its own, and none may push out another.
  if (c.enqueue("day", "POST", "/v1/scores", body.dump()))
    c.debug("day " + std::to_string(p.day) + " queued for the shared boards");
}

int64_t OnlineGameServicesClient::queued() const {
  // Rows are counted per player, and without a key there is no player to count for.
  if (!core_->load_key(false)) return 0;
  return core_->queue.count(core_->player);
}

}  // namespace ud
