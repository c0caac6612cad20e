// The local game-services client: its tables beside the preferences, the sign-in prompt, the
// leaderboard and achievements views and the pop-ups, all as overlays of the Canvas.
#include "engine/services/local/game_services_local.h"

#include "engine/os/linux/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace ud {

// ---------------------------------------------------------------------------------------------
// The tables

namespace {

using Stmt = sqlite::Statement;

// Keeps scores, achievements, saved games and sign-ins in SQLite tables and shows them in the
// game. The public client methods are thin: they check the sign-in, call GameServicesStore, and
// post the result to the caller through the pump. Core holds the state they share: who is playing,
// the callers waiting on the prompt, and the prompt, view and pop-up on screen. Its advance()
// handles what happens between calls, such as a lost prompt, the back key and the pop-up's time.
// Each store method opens the database on first need, so a failure comes back as an error from
// that call.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS leaderboard (board TEXT NOT NULL, player TEXT NOT NULL, name TEXT NOT NULL,"
    " score INTEGER NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY (board, player)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS achievements (id TEXT NOT NULL, player TEXT NOT NULL, progress REAL NOT NULL,"
    " at_ms INTEGER NOT NULL, PRIMARY KEY (id, player)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS saved_games (player TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,"
    " played_ticks INTEGER NOT NULL, data BLOB NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY (player, name))"
    " WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS signed_in (player TEXT NOT NULL PRIMARY KEY, at_ms INTEGER NOT NULL) WITHOUT ROWID;";

}  // namespace

struct GameServicesStore::Impl {
  PreferenceStore& store;
  // Set only after the file has opened and the tables exist, so a non-empty handle means the
  // statements below can be prepared against them.
  sqlite::Db db;
  std::string failure;  // why it cannot open, once it tried and failed

  explicit Impl(PreferenceStore& s) : store(s) {}

  // Called at the top of each store method and returns at once when the database is already open.
  // After a failure `db` stays empty, so the next call tries again.
  Status open() {
    if (db) return Status::Ok();
    // The preference store first: it decides what becomes of a damaged file.
    if (store.opening() == StoreOpening::Shut) return fail("the preference database could not be read at start-up");
    if (store.path().empty()) return fail("there is no data folder");
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(store.path().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the result is checked: SQLite usually gives back a handle even when
    // opening fails, and that handle holds the error text and still has to be closed.
    sqlite::Db d(raw);
    if (rc != SQLITE_OK) return fail(d ? sqlite3_errmsg(d.get()) : sqlite3_errstr(rc));
    // Waits up to a second for a lock held by another connection to the same file before giving up
    // with a busy error.
    sqlite3_busy_timeout(d.get(), 1000);
    if (sqlite3_exec(d.get(), kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(d.get()));
    db = std::move(d);
    return Status::Ok();
  }

  // Logs a reason only when it differs from the last one. Since open() is tried again on each
  // call, a file that stays unusable would otherwise fill the log with the same line.
  Status fail(const std::string& why) {
    std::string reason = "game services: the tables in " + store.path() + " cannot be used: " + why;
    if (reason != failure) log_error(reason);
    failure = reason;
    return Status::Error(reason);
  }

  // For statements that return no rows: anything but SQLITE_DONE is an error. DONE does not mean
  // that a row changed, so a score that was not beaten and a delete that matched nothing both
  // count as success.
  Status done(Stmt& st) {
    if (st.step() == SQLITE_DONE) return Status::Ok();
    return Status::Error("game services: " + st.reason());
  }
};

GameServicesStore::GameServicesStore(PreferenceStore& store) : impl_(std::make_unique<Impl>(store)) {}
GameServicesStore::~GameServicesStore() = default;

// Keeps one row per player and board, the best score. With 500 stored, a report of 400 or of 500
// again changes nothing, so the earlier time stands and wins ties; 600 replaces the score, the
// name and the time together.
Status GameServicesStore::report(const std::string& board, const std::string& player, const std::string& name,
                                 int64_t score, int64_t at_ms) {
  if (Status s = impl_->open(); !s) return s;
  Stmt st(impl_->db.get(),
          "INSERT INTO leaderboard (board, player, name, score, at_ms) VALUES (?1, ?2, ?3, ?4, ?5)"
          " ON CONFLICT (board, player) DO UPDATE SET name = excluded.name, score = excluded.score,"
          " at_ms = excluded.at_ms WHERE excluded.score > leaderboard.score");
  st.bind(1, board).bind(2, player).bind(3, name).bind(4, score).bind(5, at_ms);
  return impl_->done(st);
}

// Equal scores are ordered by the earlier time, then by player id, so the order is always
// definite. The rank is the place in the result: 500 at time 10, 500 at time 20 and 300 get ranks
// 1, 2 and 3. entry() must use the same order.
Result<std::vector<GameServicesStore::Score>> GameServicesStore::top(const std::string& board, int limit) {
  using R = Result<std::vector<Score>>;
  if (Status s = impl_->open(); !s) return R(s);
  Stmt st(impl_->db.get(),
          "SELECT player, name, score, at_ms FROM leaderboard WHERE board = ?1 ORDER BY score DESC, at_ms ASC,"
          " player ASC LIMIT ?2");
  st.bind(1, board).bind(2, int64_t{limit});
  std::vector<Score> out;
  while (st.step() == SQLITE_ROW)
    out.push_back({st.text(0), st.text(1), st.integer(2), st.integer(3), static_cast<int>(out.size()) + 1});
  // The loop ends on an error as well as on the last row, so this check is what keeps a half-read
  // list from passing as a complete one.
  if (!st.ok()) return R::Error("game services: " + st.reason());
  return out;
}

// Finds the rank by counting the rows that come before this one under the order used by top(),
// then adding one. With two rows ahead the count is 2 and the rank 3. If the two orders drifted
// apart, the player's own row could show a rank that clashes with the list. A player with no score
// gets an empty optional, not an error.
Result<std::optional<GameServicesStore::Score>> GameServicesStore::entry(const std::string& board,
                                                                         const std::string& player) {
  using R = Result<std::optional<Score>>;
  if (Status s = impl_->open(); !s) return R(s);
  Stmt st(impl_->db.get(),
          "SELECT e.name, e.score, e.at_ms, (SELECT count(*) FROM leaderboard o WHERE o.board = e.board AND"
          " (o.score > e.score OR (o.score = e.score AND (o.at_ms < e.at_ms OR (o.at_ms = e.at_ms AND"
          " o.player < e.player))))) FROM leaderboard e WHERE e.board = ?1 AND e.player = ?2");
  st.bind(1, board).bind(2, player);
  int rc = st.step();
  if (rc == SQLITE_DONE) return std::optional<Score>();
  if (rc != SQLITE_ROW) return R::Error("game services: " + st.reason());
  return std::optional<Score>(Score{player, st.text(0), st.integer(1), st.integer(2), static_cast<int>(st.integer(3)) + 1});
}

Result<std::vector<std::string>> GameServicesStore::boards() {
  using R = Result<std::vector<std::string>>;
  if (Status s = impl_->open(); !s) return R(s);
  Stmt st(impl_->db.get(), "SELECT DISTINCT board FROM leaderboard ORDER BY board");
  std::vector<std::string> out;
  while (st.step() == SQLITE_ROW) out.push_back(st.text(0));
  if (!st.ok()) return R::Error("game services: " + st.reason());
  return out;
}

// Progress only goes up. The result is true only for the report that first reaches 100, which is
// what the client uses to show the pop-up once. From 40, a report of 100 is stored and returns
// true; a second 100 is not above what is stored and returns false.
Result<bool> GameServicesStore::progress(const std::string& id, const std::string& player, double progress,
                                         int64_t at_ms) {
  if (Status s = impl_->open(); !s) return Result<bool>(s);
  // An achievement without a row counts as 0, so a first report of 0 writes nothing and the
  // achievement stays off the list.
  double before = 0;
  {
    Stmt q(impl_->db.get(), "SELECT progress FROM achievements WHERE id = ?1 AND player = ?2");
    q.bind(1, id).bind(2, player);
    int rc = q.step();
    if (rc == SQLITE_ROW) before = q.real(0);
    else if (rc != SQLITE_DONE) return Result<bool>::Error("game services: " + q.reason());
  }
  // Clamped before the comparison, so a report of 150 is stored as 100 and a negative one never
  // gets past the next line.
  const double kept = std::clamp(progress, 0.0, 100.0);
  if (kept <= before) return false;
  Stmt st(impl_->db.get(), "INSERT OR REPLACE INTO achievements (id, player, progress, at_ms) VALUES (?1, ?2, ?3, ?4)");
  st.bind(1, id).bind(2, player).bind(3, kept).bind(4, at_ms);
  if (Status s = impl_->done(st); !s) return Result<bool>(s);
  return kept >= 100 && before < 100;
}

Result<std::vector<GameServicesStore::Achievement>> GameServicesStore::achievements(const std::string& player) {
  using R = Result<std::vector<Achievement>>;
  if (Status s = impl_->open(); !s) return R(s);
  Stmt st(impl_->db.get(), "SELECT id, progress, at_ms FROM achievements WHERE player = ?1 ORDER BY id");
  st.bind(1, player);
  std::vector<Achievement> out;
  while (st.step() == SQLITE_ROW) out.push_back({st.text(0), st.real(1), st.integer(2)});
  if (!st.ok()) return R::Error("game services: " + st.reason());
  return out;
}

// Tells three cases apart: an error when the table cannot be read, an empty optional when there is
// no such save, and the save itself. commit_saved_game() relies on this so as not to write over a
// save it could not read.
Result<std::optional<GameServicesStore::SavedGame>> GameServicesStore::saved(const std::string& player,
                                                                             const std::string& name) {
  using R = Result<std::optional<SavedGame>>;
  if (Status s = impl_->open(); !s) return R(s);
  Stmt st(impl_->db.get(), "SELECT description, played_ticks, data FROM saved_games WHERE player = ?1 AND name = ?2");
  st.bind(1, player).bind(2, name);
  int rc = st.step();
  if (rc == SQLITE_DONE) return std::optional<SavedGame>();
  if (rc != SQLITE_ROW) return R::Error("game services: " + st.reason());
  return std::optional<SavedGame>(SavedGame{st.text(0), st.integer(1), st.blob(2)});
}

// Replaces any save of the same player and name without comparing them; the choice between
// versions is made earlier, in commit_saved_game().
Status GameServicesStore::save(const std::string& player, const std::string& name, const SavedGame& game,
                               int64_t at_ms) {
  if (Status s = impl_->open(); !s) return s;
  Stmt st(impl_->db.get(),
          "INSERT OR REPLACE INTO saved_games (player, name, description, played_ticks, data, at_ms)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  st.bind(1, player).bind(2, name).bind(3, game.description).bind(4, game.played_ticks).bind_blob(5, game.data);
  st.bind(6, at_ms);
  return impl_->done(st);
}

Status GameServicesStore::erase(const std::string& player, const std::string& name) {
  if (Status s = impl_->open(); !s) return s;
  Stmt st(impl_->db.get(), "DELETE FROM saved_games WHERE player = ?1 AND name = ?2");
  st.bind(1, player).bind(2, name);
  return impl_->done(st);
}

Result<bool> GameServicesStore::signed_in(const std::string& player) {
  if (Status s = impl_->open(); !s) return Result<bool>(s);
  Stmt st(impl_->db.get(), "SELECT 1 FROM signed_in WHERE player = ?1");
  st.bind(1, player);
  int rc = st.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Result<bool>::Error("game services: " + st.reason());
  return rc == SQLITE_ROW;
}

// A row's presence is the whole record: signing in writes it, signing out deletes it, and
// signed_in() only asks whether it is there. The delete has a single parameter, so the time is
// bound only when `on` is set.
Status GameServicesStore::remember_sign_in(const std::string& player, bool on, int64_t at_ms) {
  if (Status s = impl_->open(); !s) return s;
  Stmt st(impl_->db.get(), on ? "INSERT OR REPLACE INTO signed_in (player, at_ms) VALUES (?1, ?2)"
                              : "DELETE FROM signed_in WHERE player = ?1");
  st.bind(1, player);
  if (on) st.bind(2, at_ms);
  return impl_->done(st);
}

// ---------------------------------------------------------------------------------------------
// The client

namespace {

constexpr Color kInk{0.95f, 0.95f, 0.95f, 1};
constexpr Color kMutedInk{0.7f, 0.72f, 0.76f, 1};
constexpr Color kAccept{0.14f, 0.46f, 0.22f, 1};
constexpr Color kCancel{0.3f, 0.3f, 0.33f, 1};
constexpr Color kOwnRow{0.45f, 0.36f, 0.08f, 1};
constexpr Color kRow{0.14f, 0.15f, 0.18f, 1};

std::string grouped(int64_t v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  // A comma goes in where the number of digits still to come is a multiple of three, except at the
  // front. For 1234567 that is before the 2, with six left, and before the 5, with three left,
  // giving 1,234,567.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

std::string local_date(int64_t at_ms) {
  // Stored times are in milliseconds and time_t counts seconds here; the text is in the device's
  // own time zone.
  std::time_t t = static_cast<std::time_t>(at_ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// "best_score" -> "Best score".
std::string title_of(const std::string& id) {
  std::string out = id;
  std::replace(out.begin(), out.end(), '_', ' ');
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

struct LocalGameServicesClient::Core : std::enable_shared_from_this<LocalGameServicesClient::Core> {
  Core(Engine& e, Device& d, Clock c)
      : engine(e), device(d), clock(std::move(c)), store(d.preferences()),
        pump(e, "Local_Game_Services_Client", [this](float dt) { advance(dt); }) {}

  Engine& engine;
  Device& device;
  Clock clock;
  GameServicesStore store;
  ClientPump pump;
  bool debug_log = true;
  bool signed_in = false;
  bool sign_in_read = false;  // the kept sign-in is read at first need, once the store is open
  PopupPosition popup_position = PopupPosition::Bottom;
  // An empty callback is kept here too, so a non-empty list means a prompt is waiting for its
  // answer, even when the caller wants no result.
  std::vector<std::function<void(bool)>> waiting;  // callers of the open prompt
  Ref<SceneObject> prompt;
  // Shared by the leaderboard and the achievements: opening one takes down the other, and
  // board_open() tells them apart by the object's name.
  Ref<SceneObject> view;
  Ref<SceneObject> popup;
  float popup_left = 0;
  mutable std::string id_cache;
  std::string name_override;

  int64_t now_ms() const {
    // A clock given to the constructor replaces the system time for everything stored here.
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // The id is the key of the player's rows in the tables, so a change to how it is built would cut
  // players off from their scores and saves. It is worked out once and cached, from the first 12
  // characters of the device id, or the word "player" when there is none.
  std::string player() const {
    if (id_cache.empty()) {
      auto id = device.device_id();
      id_cache = "local-" + (id && !id->empty() ? id->substr(0, 12) : std::string("player"));
    }
    return id_cache;
  }
  // A valid name kept in the preferences comes first, then the one given to sign_in_as(), then one
  // made from the id. The 6 skips the "local-" prefix: "local-abcdef123456" gives "Player ABCD". A
  // change to the prefix in player() must be matched here.
  std::string name() const {
    std::string kept = device.preferences().get_string(LocalGameServicesClient::kNameKey);
    if (valid_display_name(kept)) return kept;
    if (!name_override.empty()) return name_override;
    std::string tag = player().substr(6, 4);
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "Player " + tag;
  }

  void debug(const std::string& line) const {
    if (debug_log) log_debug("game services: " + line);
  }

  // Signed in now, or when the game last ran: the prompt is asked once, not at every start.
  bool is_signed_in() {
    if (!sign_in_read) {
      // Set before the read, so a store that cannot be read is asked once and the player simply
      // counts as signed out for now.
      sign_in_read = true;
      auto kept = store.signed_in(player());
      if (kept && *kept) signed_in = true;
      if (signed_in) debug("signed in as " + player() + " since an earlier run");
    }
    return signed_in;
  }

  template <class F>
  void post(F f) {
    pump.post(std::move(f));
  }

  // --- Sign-in ---------------------------------------------------------------------------
  void open_prompt() {
    SceneObject* root = make_overlay(engine, "GS_SignIn", OverlayLayer::Screen, true, {0, 0, 0, 0.7f});
    if (!root) {
      // Without a panel nobody could answer, so the waiting callers are told no straight away.
      answer(false);
      return;
    }
    Image& box = overlay_box(engine, "GS_SignIn_Box", *root, {0.5f, 0.5f}, {0, 0}, {680, 360},
                             {0.13f, 0.14f, 0.17f, 1}, 16);
    SceneObject& b = box.object();
    overlay_text(engine, "GS_SignIn_Title", b, {0.5f, 1}, {0, -24}, {620, 56}, "Sign in to game services", 38, kInk)
        .bold = true;
    overlay_text(engine, "GS_SignIn_Text", b, {0.5f, 0.5f}, {0, 40}, {620, 44}, "Play as " + name() + "?", 30,
                 kInk);
    overlay_text(engine, "GS_SignIn_Note", b, {0.5f, 0.5f}, {0, -10}, {620, 40},
                 "Your best score goes on the leaderboard.", 24, kMutedInk);
    // The buttons belong to the scene and may outlive the client, so they hold Core weakly.
    auto weak = weak_from_this();
    overlay_button(engine, "GS_SignIn_Cancel_Button", b, {0, 0}, {40, 28}, {260, 84}, kCancel, "Cancel", 30,
                   [weak] {
                     if (auto c = weak.lock()) c->answer(false);
                   });
    overlay_button(engine, "GS_SignIn_Accept_Button", b, {1, 0}, {-40, 28}, {260, 84}, kAccept, "Sign in", 30,
                   [weak] {
                     if (auto c = weak.lock()) c->answer(true);
                   });
    prompt.reset(root);
  }

  // Ends the prompt for everyone waiting on it: from the two buttons, from open_prompt() when no
  // panel can be made, and from advance() when the panel is lost. A refusal writes nothing to the
  // store, and a later authenticate() asks again.
  void answer(bool accepted) {
    if (SceneObject* p = prompt.get()) p->destroy();
    prompt.reset();
    sign_in_read = true;
    signed_in = accepted;
    debug(accepted ? "signed in as " + player() : "sign-in cancelled");
    // Not kept (the tables cannot be used, said once): this run stays signed in all the same.
    if (accepted) store.remember_sign_in(player(), true, now_ms());
    // The list is emptied before the callbacks are posted, so advance() does not see waiting
    // callers without a prompt and answer them a second time.
    std::vector<std::function<void(bool)>> callers;
    callers.swap(waiting);
    for (auto& done : callers)
      if (done) post([done, accepted] { done(accepted); });
    // After the callers, who may move the pop-ups first.
    if (accepted) post([weak = weak_from_this()] {
        if (auto c = weak.lock()) c->show_popup("Signed in as " + c->name());
      });
  }

  // --- Pop-ups ----------------------------------------------------------------------------
  void show_popup(const std::string& text) {
    // One pop-up at a time: a new one replaces the old and gets the full time, so of two shown in
    // quick succession only the second is left to read.
    if (SceneObject* old = popup.get()) old->destroy();
    SceneObject* root = make_overlay(engine, "GS_Popup", OverlayLayer::Popup, false, {0, 0, 0, 0});
    if (!root) return;
    const bool top = popup_position == PopupPosition::Top;
    // At the top: just under a banner's height and no wider than a banner, so it leaves the
    // views' title on the left and their close button on the right to be read.
    Image& box = overlay_box(engine, "GS_Popup_Box", *root, {0.5f, top ? 1.0f : 0.0f}, {0, top ? -52.0f : 24.0f},
                             {310, 52}, {0.1f, 0.3f, 0.5f, 0.95f}, 26);
    overlay_text(engine, "GS_Popup_Text", box.object(), {0.5f, 0.5f}, {0, 0}, {290, 46}, text, 22, kInk).bold = true;
    popup.reset(root);
    popup_left = kPopupSeconds;
    pump.ensure();
  }

  // --- Views ------------------------------------------------------------------------------
  SceneObject* open_view(const std::string& name, const std::string& title) {
    // The old view goes first, so going from the leaderboard to the achievements never leaves one
    // panel under the other.
    if (SceneObject* old = view.get()) old->destroy();
    SceneObject* root = make_overlay(engine, name, OverlayLayer::Screen, true, {0.05f, 0.06f, 0.08f, 1});
    if (!root) return nullptr;
    // Titles on the left, so a pop-up at the top centre covers none of them.
    overlay_text(engine, name + "_Title", *root, {0, 1}, {140, -24}, {340, 64}, title, 44, kInk, TextAlign::Left)
        .bold = true;
    auto weak = weak_from_this();
    overlay_button(engine, name + "_Close_Button", *root, {1, 1}, {-40, -20}, {180, 72}, kCancel, "Close", 30,
                   [weak] {
                     if (auto c = weak.lock()) c->close_view();
                   });
    view.reset(root);
    pump.ensure();  // its advance takes the back key
    return root;
  }

  void close_view() {
    if (SceneObject* v = view.get()) v->destroy();
    view.reset();
  }

  // A note where the list goes, saying why there is none.
  void view_note(SceneObject& root, const std::string& name, const std::string& text) {
    overlay_text(engine, name, root, {0.5f, 1}, {0, -176}, {1000, 50}, text, 26, kMutedInk);
  }

  // A row of the list at place `i` (0 on top).
  SceneObject& row(SceneObject& root, const std::string& name, int i, bool own) {
    // Rows are 50 high and 58 apart, which leaves a gap of 8. Row 0 sits at -176 and row 2 at -176
    // - 116 = -292. The notes use the same start, so they fall into line with the list.
    Image& r = overlay_box(engine, name, root, {0.5f, 1}, {0, -176.0f - 58.0f * static_cast<float>(i)}, {1000, 50},
                           own ? kOwnRow : kRow, 8);
    return r.object();
  }

  // Builds the board from the device's own table, for show_leaderboards() and for callers who want
  // the data alone. A store that cannot be read gives a note in place of rows; a table with no
  // scores gives only the caption.
  Board local_board() {
    Board b;
    constexpr const char* kUnreadable = "The scores cannot be read on this device.";
    auto boards = store.boards();
    const std::string me = player();
    // The view shows one board. When several hold scores it is the first by id, since boards()
    // returns them sorted.
    std::string board = boards && !boards->empty() ? boards->front() : std::string();
    b.caption = board.empty() ? "No scores yet" : title_of(board);
    if (!boards) {
      b.note = kUnreadable;
      return b;
    }
    if (board.empty()) return b;
    auto top = store.top(board, kRows);
    if (!top) {
      b.note = kUnreadable;
      return b;
    }
    std::vector<GameServicesStore::Score> rows = *top;
    bool listed = std::any_of(rows.begin(), rows.end(), [&](const auto& s) { return s.player == me; });
    if (!listed)
      if (auto own = store.entry(board, me); own && *own) {
        // The player's own row takes the last place when the list is full, so the length stays at
        // kRows. It keeps its true rank: a player in 37th place is shown as #37 right below the
        // leaders.
        if (rows.size() == static_cast<size_t>(kRows)) rows.pop_back();
        rows.push_back(**own);
      }
    for (const auto& s : rows) b.rows.push_back({s.rank, s.name, s.score, s.at_ms, s.player == me});
    return b;
  }

  void show_board(const Board& b) {
    // The view opens whatever the board says: with its scores, or saying why there are none.
    SceneObject* root = open_view("GS_Leaderboard", "Leaderboard");
    if (!root) return;
    overlay_text(engine, "GS_Leaderboard_Board", *root, {0, 1}, {140, -92}, {340, 40}, b.caption, 28, kMutedInk,
                 TextAlign::Left);
    // The board may be handed in by a caller through the public show_board(), so its length is
    // capped here and not taken from local_board().
    const size_t shown = std::min(b.rows.size(), static_cast<size_t>(kRows));
    for (size_t i = 0; i < shown; ++i) {
      const auto& s = b.rows[i];
      const std::string n = "GS_Leaderboard_Row_" + std::to_string(i + 1);
      SceneObject& r = row(*root, n, static_cast<int>(i), s.own);
      overlay_text(engine, n + "_Rank", r, {0, 0.5f}, {20, 0}, {80, 44}, "#" + std::to_string(s.rank), 28, kInk,
                   TextAlign::Left)
          .bold = true;
      overlay_text(engine, n + "_Name", r, {0, 0.5f}, {110, 0}, {380, 44}, s.own ? s.name + " (you)" : s.name, 28,
                   kInk, TextAlign::Left);
      overlay_text(engine, n + "_Score", r, {0, 0.5f}, {500, 0}, {220, 44}, grouped(s.score), 28, kInk,
                   TextAlign::Right)
          .bold = true;
      // A time of 0 stands for no date; without this test the row would show a day around the
      // start of 1970.
      if (s.at_ms != 0)
        overlay_text(engine, n + "_Date", r, {1, 0.5f}, {-20, 0}, {240, 44}, local_date(s.at_ms), 22, kMutedInk,
                     TextAlign::Right);
    }
    if (!b.note.empty()) {
      // Under the rows, or where the list goes when there are none.
      overlay_text(engine, "GS_Leaderboard_Note", *root, {0.5f, 1}, {0, -176.0f - 58.0f * static_cast<float>(shown)},
                   {1000, 50}, b.note, 26, kMutedInk);
    }
  }

  void achievements_view() {
    SceneObject* root = open_view("GS_Achievements", "Achievements");
    if (!root) return;
    auto list = store.achievements(player());
    // The view is already open at this point, so the player sees the reason on the screen instead
    // of a button that seems to do nothing.
    if (!list) return view_note(*root, "GS_Achievements_Note", "The achievements cannot be read on this device.");
    if (list->empty())
      overlay_text(engine, "GS_Achievements_Empty", *root, {0, 1}, {140, -92}, {340, 40}, "No achievements yet",
                   28, kMutedInk, TextAlign::Left);
    for (size_t i = 0; i < list->size() && i < static_cast<size_t>(kRows); ++i) {
      const auto& a = (*list)[i];
      const std::string n = "GS_Achievements_Row_" + std::to_string(i + 1);
      // Unlocked achievements get the colour that marks the player's own row on the leaderboard.
      // The percentage below is cut, not rounded, so 99.9 reads "99 %" and does not look finished.
      SceneObject& r = row(*root, n, static_cast<int>(i), a.progress >= 100);
      overlay_text(engine, n + "_Name", r, {0, 0.5f}, {20, 0}, {600, 44}, title_of(a.id), 28, kInk, TextAlign::Left);
      overlay_text(engine, n + "_Progress", r, {1, 0.5f}, {-20, 0}, {300, 44},
                   a.progress >= 100 ? "Unlocked" : std::to_string(static_cast<int>(a.progress)) + " %", 28, kInk,
                   TextAlign::Right);
    }
  }

  void advance(float dt) {
    // A prompt that went with the scene can no longer be answered: it counts as cancelled.
    if (!waiting.empty() && !prompt) answer(false);
    // The back key leaves a view as its close button does.
    if (view && engine.input().back_key_down()) close_view();
    // The time is taken off only while a pop-up exists. One that went with the scene makes the Ref
    // empty, and the next show_popup() sets the time again.
    if (popup && (popup_left -= dt) <= 0) {
      popup->destroy();
      popup.reset();
    }
    order_client_overlays(engine);
  }
};

LocalGameServicesClient::LocalGameServicesClient(Engine& engine, Device& device, Clock clock)
    : core_(std::make_shared<Core>(engine, device, std::move(clock))) {}

LocalGameServicesClient::~LocalGameServicesClient() = default;

void LocalGameServicesClient::initialize(const GameServicesConfig&) { core_->debug("initialised"); }

void LocalGameServicesClient::set_debug_log(bool on) { core_->debug_log = on; }

void LocalGameServicesClient::activate() { core_->debug("active"); }

// A player already signed in is answered without a prompt. Otherwise the caller joins the list,
// and the prompt is opened only if none is up, so several calls share one prompt and all get its
// answer.
void LocalGameServicesClient::authenticate(std::function<void(bool)> done) {
  Core& c = *core_;
  if (c.is_signed_in()) {
    if (done) c.post([done] { done(true); });
    return;
  }
  // Must come before open_prompt(): when no panel can be made, that call answers the list at once,
  // and a caller added afterwards would miss it.
  c.waiting.push_back(std::move(done));
  if (!c.prompt) c.open_prompt();
  c.pump.ensure();
}

// The first call may read the store and settle the sign-in, although the method is const.
bool LocalGameServicesClient::authenticated() const { return core_->is_signed_in(); }

std::string LocalGameServicesClient::user_id() const { return core_->is_signed_in() ? core_->player() : std::string(); }

std::string LocalGameServicesClient::player_name() const { return core_->name(); }

void LocalGameServicesClient::set_popup_position(PopupPosition position) { core_->popup_position = position; }

void LocalGameServicesClient::report_score(const std::string& leaderboard_id, int64_t score,
                                           std::function<void(bool)> done) {
  Core& c = *core_;
  // Stays false when the player is signed out or the id is empty, so the caller is still answered,
  // with a failure. A score below the stored best counts as success.
  bool ok = false;
  if (c.is_signed_in() && !leaderboard_id.empty()) {
    Status s = c.store.report(leaderboard_id, c.player(), c.name(), score, c.now_ms());
    ok = static_cast<bool>(s);
    c.debug("score " + std::to_string(score) + " to " + leaderboard_id + (ok ? "" : " failed: " + s.reason()));
  }
  if (done) c.post([done, ok] { done(ok); });
}

void LocalGameServicesClient::show_leaderboards() {
  if (core_->is_signed_in()) core_->show_board(core_->local_board());
}

void LocalGameServicesClient::show_board(const Board& board) { core_->show_board(board); }

LocalGameServicesClient::Board LocalGameServicesClient::local_board() { return core_->local_board(); }

bool LocalGameServicesClient::board_open() const {
  SceneObject* v = core_->view.get();
  // The name must match the one show_board() gives to open_view(); the achievements view uses the
  // same Ref under another name.
  return v && v->name() == "GS_Leaderboard";
}

// Takes on a player for this run without the prompt. Nothing is written to the store, and
// `sign_in_read` is set so that a kept sign-in is not looked up later. From here on scores and
// saves go under this id. The name gives way to a valid display name in the preferences.
void LocalGameServicesClient::sign_in_as(const std::string& player, const std::string& name) {
  core_->id_cache = player;
  core_->name_override = name;
  core_->sign_in_read = true;
  core_->signed_in = true;
}

std::string LocalGameServicesClient::display_name() const { return core_->name(); }

bool LocalGameServicesClient::set_display_name(const std::string& name) {
  if (!valid_display_name(name)) return false;
  PreferenceStore& prefs = core_->device.preferences();
  prefs.set_string(kNameKey, name);
  // A failed flush is only logged: the name has been handed to the preferences, so the call still
  // reports that it was accepted.
  if (Status s = prefs.flush(); !s) log_warning("game services: the display name is not saved: " + s.reason());
  return true;
}

void LocalGameServicesClient::set_offline_note(const std::string&) {}

void LocalGameServicesClient::report_progress(const std::string& achievement_id, double progress,
                                              std::function<void(bool)> done) {
  Core& c = *core_;
  bool ok = false;
  if (c.is_signed_in() && !achievement_id.empty()) {
    auto unlocked = c.store.progress(achievement_id, c.player(), progress, c.now_ms());
    ok = static_cast<bool>(unlocked);
    // The pop-up appears only when this report completed the achievement; success for the caller
    // means the progress was handled, whether or not it rose.
    if (ok && *unlocked) c.show_popup("Achievement unlocked: " + title_of(achievement_id));
  }
  if (done) c.post([done, ok] { done(ok); });
}

void LocalGameServicesClient::show_achievements() {
  if (core_->is_signed_in()) core_->achievements_view();
}

void LocalGameServicesClient::sign_out() {
  // Marks the sign-in as settled, so is_signed_in() does not go back to the store. Deleting the
  // kept row makes the next run start signed out as well; scores and saves stay in their tables.
  core_->sign_in_read = true;
  core_->signed_in = false;
  core_->store.remember_sign_in(core_->player(), false, core_->now_ms());
  core_->debug("signed out");
}

// Looks up the description and played time but does not hand over the data, which
// read_saved_game() fetches. A name with no save yet is a Success without `exists` set, so a game
// can open it and then commit to it. The conflict rule travels in the meta and is applied at the
// commit.
void LocalGameServicesClient::open_saved_game(const std::string& filename, SavedGameSource, SavedGameConflict conflict,
                                              std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  Core& c = *core_;
  SavedGameMeta meta;
  meta.filename = filename;
  meta.conflict = conflict;
  SavedGameStatus status = SavedGameStatus::NotSignedIn;
  if (c.is_signed_in()) {
    auto found = c.store.saved(c.player(), filename);
    status = found ? SavedGameStatus::Success : SavedGameStatus::Failure;
    if (found && *found) {
      meta.description = (*found)->description;
      meta.played_time = PlayedTime((*found)->played_ticks);
      meta.exists = true;
    }
  }
  if (done) c.post([done, status, meta] { done(status, meta); });
}

void LocalGameServicesClient::commit_saved_game(const SavedGameMeta& meta, const SavedGameChange& change,
                                                std::vector<uint8_t> data,
                                                std::function<void(SavedGameStatus, SavedGameMeta)> done) {
  Core& c = *core_;
  // Starts as the caller's meta and takes on new values only from a save that is really in the
  // table, so after a failure the caller gets back what it passed in.
  SavedGameMeta kept = meta;
  SavedGameStatus status = SavedGameStatus::NotSignedIn;
  if (c.is_signed_in()) {
    auto stored = c.store.saved(c.player(), meta.filename);
    status = stored ? SavedGameStatus::Success : SavedGameStatus::Failure;
    // The version that has been played longer wins, whichever came first.
    const bool keep_stored = stored && *stored && meta.conflict == SavedGameConflict::LongestPlayedTime &&
                             (*stored)->played_ticks > change.played_time.count();
    if (stored && keep_stored) {
      kept.description = (*stored)->description;
      kept.played_time = PlayedTime((*stored)->played_ticks);
      kept.exists = true;
    } else if (stored) {
      // Reached only when the lookup above succeeded, so a store that cannot be read is never
      // written over blindly.
      Status s = c.store.save(c.player(), meta.filename, {change.description, change.played_time.count(), std::move(data)},
                              c.now_ms());
      status = s ? SavedGameStatus::Success : SavedGameStatus::Failure;
      if (s) {
        kept.description = change.description;
        kept.played_time = change.played_time;
        kept.exists = true;
      }
    }
  }
  if (done) c.post([done, status, kept] { done(status, kept); });
}

void LocalGameServicesClient::read_saved_game(const SavedGameMeta& meta,
                                              std::function<void(SavedGameStatus, std::vector<uint8_t>)> done) {
  Core& c = *core_;
  SavedGameStatus status = SavedGameStatus::NotSignedIn;
  // Stays empty when there is no save under the name, and the status is still Success; an empty
  // result alone is therefore no sign of an error.
  std::vector<uint8_t> bytes;
  if (c.is_signed_in()) {
    auto found = c.store.saved(c.player(), meta.filename);
    status = found ? SavedGameStatus::Success : SavedGameStatus::Failure;
    if (found && *found) bytes = (*found)->data;
  }
  if (done) c.post([done, status, bytes = std::move(bytes)] { done(status, bytes); });
}

void LocalGameServicesClient::delete_saved_game(const SavedGameMeta& meta) {
  core_->store.erase(core_->player(), meta.filename);
}

}  // namespace ud
