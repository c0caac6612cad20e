// The routes. Every value a client sends reaches SQL only as a bound parameter.
#include "server/api.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "engine/journal.h"
#include "engine/services/online/request_signing.h"

namespace ud::server {
namespace {

using nlohmann::json;

// dump() throws on strings that are not valid UTF-8; inside guarded() that ends as a 500 reply. A
// second call replaces the status and body of the first.
void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Gives failures one shape, {"error": reason}. It returns void, so a handler can leave with
// "return refuse(...)".
void refuse(httplib::Response& res, int status, const std::string& reason) { reply(res, status, {{"error", reason}}); }

// ASCII letters and digits, '_', '.' and '-': what names and tokens are made of.
bool token_char(char c) {
  // Plain ranges do not depend on the locale, and the bytes of multi-byte UTF-8 characters fall
  // outside them.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// 1 to 24 token characters, with spaces inside but not at either end.
bool valid_name(const std::string& name) {
  // The empty test must come first, since front() and back() are undefined on an empty string. The
  // length is counted in bytes.
  if (name.empty() || name.size() > 24 || !token_char(name.front()) || !token_char(name.back())) return false;
  for (char c : name)
    if (!token_char(c) && c != ' ') return false;
  return true;
}

// Both bounds are inclusive. The routes that take such a token in their path repeat the same
// alphabet in their regular expressions.
bool valid_token(const std::string& s, size_t lo, size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (char c : s)
    if (!token_char(c)) return false;
  return true;
}

// A JSON integer in [lo, hi] at `key`, or none.
std::optional<long long> integer(const json& j, const char* key, long long lo, long long hi) {
  // contains() must precede j[key], because reading a missing key of a const object is undefined.
  // 3.0 is a float to the parser and is turned down.
  if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
  // An unsigned value beyond the signed range turns negative here: 18446744073709551615 becomes
  // -1. The callers' lower bounds of 0 or 1 then reject it.
  const long long v = j[key].get<long long>();
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// When this returns none, the 400 reply is already written and the caller has only to return.
std::optional<json> body_json(const httplib::Request& req, httplib::Response& res) {
  // The false turns off exceptions: malformed text gives a discarded value, which the next line
  // tests.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    refuse(res, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return j;
}

std::string base64(const std::string& bytes) {
  // The length libsodium reports includes a terminating zero: 3 bytes need 4 characters plus 1, so
  // 5 here and 4 after the resize below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminator
  return out;
}

std::optional<std::string> unbase64(const std::string& text) {
  // An upper bound on the decoded size: 8 characters hold at most 6 bytes and get 9. The spare 3
  // cover the remainder that the integer division drops.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // With no ignore list, a space or line break makes decoding fail, and with no end pointer the
  // whole text must be consumed. The variant also demands its padding.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Columns are read by name, so a query feeding this must return name, public_key and score, in
// whatever order and with extra columns if it likes.
json entry_json(const pqxx::row& r, long long rank) {
  return {{"rank", rank}, {"name", r["name"].c_str()}, {"score", r["score"].as<long long>()},
          {"player", r["public_key"].c_str()}};
}

// Upper bounds in seconds. They must stay ascending: guarded() stops at the first bound that is
// not exceeded, and metrics() adds the buckets up in this order. Slower requests go to one extra
// bucket after the last bound.
constexpr double kLatencyBounds[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2};

}  // namespace

// A token bucket for each key: it holds at most per_minute_ tokens, refills steadily and pays one
// token for each accepted request. A quiet key may thus spend a whole minute's allowance at once.
bool RateLimiter::take(const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // The sweep runs only above this size, so normal calls do not walk the map. A minute without a
  // call refills a bucket completely, so erasing it changes no later answer.
  if (buckets_.size() > 100000) {
    // Forget the full buckets: they are as good as new.
    for (auto it = buckets_.begin(); it != buckets_.end();)
      it = std::chrono::duration<double>(now - it->second.at).count() > 60 ? buckets_.erase(it) : std::next(it);
  }
  // try_emplace leaves an existing bucket untouched; a new one starts full.
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{double(per_minute_), now});
  Bucket& b = it->second;
  if (!fresh) {
    // At 120 a minute, half a second adds 0.5 * 120 / 60 = 1 token. The minimum keeps a long pause
    // from saving up more than one minute's worth.
    b.tokens = std::min<double>(per_minute_, b.tokens + std::chrono::duration<double>(now - b.at).count() *
                                                            per_minute_ / 60.0);
    // The time moves on even when the call is refused below. Nothing is lost by it, because the
    // fraction of a token earned so far stays in the bucket.
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

// The address limiter is charged in guarded() before a handler runs, the player limiter in
// authenticate() once the signature has been verified.
Api::Api(const ServerConfig& config, Database& db)
    : config_(config), db_(db), per_address_(config.rate_address), per_player_(config.rate_player) {}

// Checks run from cheap to costly: header shapes, clock, signature, player limit, then the
// database. On failure the refusal is already in res and the caller must return without touching
// its data. The player row and the nonce are written in the caller's transaction, so they last
// only if that transaction does.
std::optional<Api::Caller> Api::authenticate(pqxx::work& tx, const httplib::Request& req, httplib::Response& res,
                                             const std::string& name_if_new) {
  using namespace ud::online;
  const std::string player = req.get_header_value(kPlayerHeader), when = req.get_header_value(kTimeHeader),
                    nonce = req.get_header_value(kNonceHeader), signature = req.get_header_value(kSignatureHeader);
  // A missing header reads as an empty string and fails here. The limit of 12 characters also
  // keeps the time within the range of strtoll.
  if (player.size() != 64 || signature.size() != 128 || nonce.size() < 16 || nonce.size() > 64 ||
      !valid_token(nonce, 16, 64) || when.empty() || when.size() > 12) {
    refuse(res, 401, "unsigned request");
    return std::nullopt;
  }
  char* end = nullptr;
  const long long at = std::strtoll(when.c_str(), &end, 10);
  // *end is non-zero when something follows the digits. The allowed difference applies both ways,
  // to clocks that run behind and ahead.
  if (*end || std::llabs(at - static_cast<long long>(std::time(nullptr))) > config_.clock_skew_seconds) {
    refuse(res, 401, "request time too far from the server's clock");
    return std::nullopt;
  }
  // The path as sent, query included: a signature covers what was asked.
  if (!verify_request(player, signature, req.method, req.target, at, nonce, req.body)) {
    refuse(res, 401, "bad signature");
    return std::nullopt;
  }
  // Charged only after the signature holds, so requests that merely name a player's key do not use
  // up that player's allowance.
  if (!per_player_.take(player)) {
    refuse(res, 429, "too many requests from this player");
    return std::nullopt;
  }
  Caller c;
  c.key = player;
  pqxx::result found = tx.exec_params("SELECT id FROM players WHERE public_key = $1", player);
  if (found.empty()) {
    // Only the register route passes a name; on the other signed routes an unknown key is refused
    // rather than given an account.
    if (name_if_new.empty()) {
      refuse(res, 403, "unknown player");
      return std::nullopt;
    }
    // Two first registrations of one key can meet here. The update changes nothing, but it makes
    // RETURNING yield the existing row, which DO NOTHING would not, and found[0] below needs one.
    // The name already stored stays.
    found = tx.exec_params("INSERT INTO players (public_key, name) VALUES ($1, $2) "
                           "ON CONFLICT (public_key) DO UPDATE SET public_key = EXCLUDED.public_key RETURNING id",
                           player, name_if_new);
  }
  c.id = found[0][0].as<long long>();
  // A nonce is spent once; its time bounds how long it must be remembered.
  if (tx.exec_params("INSERT INTO nonces (player_id, nonce) VALUES ($1, $2) ON CONFLICT DO NOTHING", c.id, nonce)
          .affected_rows() == 0) {
    refuse(res, 409, "replayed request");
    return std::nullopt;
  }
  return c;
}

// Wraps a handler with the address limit, the mapping of exceptions to replies and the request
// statistics. The route is a fixed label, so all paths of one pattern share a counter. The
// returned function keeps this pointer, so the Api must outlive the server it is installed in.
httplib::Server::Handler Api::guarded(const std::string& route,
                                      std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  return [this, route, handler](const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    if (!per_address_.take(req.remote_addr)) {
      refuse(res, 429, "too many requests from this address");
    } else {
      // The catch clauses go from specific to general, since std::exception would take the pqxx
      // errors too. Whatever reply the handler had set before throwing is replaced, so a success
      // written inside a transaction that then fails does not reach the client.
      try {
        handler(req, res);
      } catch (const pqxx::broken_connection&) {
        refuse(res, 503, "database unavailable");
      } catch (const pqxx::sql_error& e) {
        // The statement text is ours and holds no client value; the detail stays in the log.
        std::fprintf(stderr, "undead-days-server: %s: database error: %s\n", route.c_str(), e.what());
        refuse(res, 500, "database error");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "undead-days-server: %s: %s\n", route.c_str(), e.what());
        refuse(res, 500, "server error");
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Held to the end of the function, so metrics() sees the counters, sum and count of a request
    // together. Requests refused by the address limit are counted as well.
    std::lock_guard lock(metrics_mutex_);
    ++requests_[route][res.status];
    // 0.03 seconds passes the bounds up to 0.02 and stops at index 5, the bound 0.05. A time equal
    // to a bound belongs to that bound, and 2.5 seconds lands in index 11, past them all.
    size_t b = 0;
    while (b < std::size(kLatencyBounds) && seconds > kLatencyBounds[b]) ++b;
    ++latency_buckets_[b];
    latency_sum_ += seconds;
    ++latency_count_;
  };
}

void Api::install(httplib::Server& server) {
  // httplib turns down longer bodies itself, before a handler runs. A posted journal travels
  // inside the body, so this limit applies on top of max_journal.
  server.set_payload_max_length(config_.max_body);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_max_count(1000);

  // Not wrapped in guarded(): probes need no signature, use up no address allowance and do not
  // show in the request counters. That is why it catches its own exceptions.
  server.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    try {
      db_.transact([](pqxx::work& tx) { tx.exec("SELECT 1"); });
      reply(res, 200, {{"ok", true}});
    } catch (const std::exception&) {
      reply(res, 503, {{"ok", false}, {"error", "database unavailable"}});
    }
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) { metrics(res); });

  // Registering twice is harmless: a key that already has a player gets its row back with the
  // stored name, not the one just sent.
  server.Post("/v1/players", guarded("register", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_json(req, res);
    if (!body) return;
    const std::string name = body->value("name", "");
    if (!valid_name(name)) return refuse(res, 400, "display name: 1 to 24 letters, digits, spaces, _ . -");
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, name);
      if (!c) return;
      // Read back instead of echoing the request, because the player may have existed before under
      // another name and with progress.
      auto r = tx.exec_params("SELECT name, best_day FROM players WHERE id = $1", c->id);
      reply(res, 200, {{"player", c->key}, {"name", r[0][0].c_str()}, {"best_day", r[0][1].as<int>()}});
    });
  }));
  server.Get("/v1/players/me", guarded("player", [this](const httplib::Request& req, httplib::Response& res) {
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      auto r = tx.exec_params("SELECT name, best_day FROM players WHERE id = $1", c->id);
      reply(res, 200, {{"player", c->key}, {"name", r[0][0].c_str()}, {"best_day", r[0][1].as<int>()}});
    });
  }));
  // Unlike registering, this requires an existing player and does overwrite the name.
  server.Put("/v1/players/me", guarded("rename", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_json(req, res);
    if (!body) return;
    const std::string name = body->value("name", "");
    if (!valid_name(name)) return refuse(res, 400, "display name: 1 to 24 letters, digits, spaces, _ . -");
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      tx.exec_params("UPDATE players SET name = $1 WHERE id = $2", name, c->id);
      reply(res, 200, {{"name", name}});
    });
  }));

  server.Post("/v1/scores", guarded("post_score", [this](const httplib::Request& req, httplib::Response& res) {
    post_score(req, res);
  }));
  // The pattern accepts the same 8 to 64 characters as post_score() does for client_id, so every
  // stored id can be asked for. The query is tied to the caller's own id; another player's post
  // answers 404.
  server.Get(R"(/v1/scores/([A-Za-z0-9_.\-]{8,64}))",
             guarded("score_status", [this](const httplib::Request& req, httplib::Response& res) {
               db_.transact([&](pqxx::work& tx) {
                 auto c = authenticate(tx, req, res, "");
                 if (!c) return;
                 auto r = tx.exec_params(
                     "SELECT id, status, reason, day, score FROM scores WHERE player_id = $1 AND client_id = $2", c->id,
                     req.matches[1].str());
                 if (r.empty()) return refuse(res, 404, "no such post");
                 reply(res, 200, {{"id", r[0][0].as<long long>()}, {"status", r[0][1].c_str()},
                                  {"reason", r[0][2].c_str()}, {"day", r[0][3].as<int>()},
                                  {"score", r[0][4].as<long long>()}});
               });
             }));

  // Board 0 is the best score ever; board N the best of day N.
  server.Get("/v1/boards/best", guarded("board", [this](const httplib::Request& req, httplib::Response& res) {
    board(req, res, 0, false);
  }));
  server.Get("/v1/boards/best/me", guarded("board_me", [this](const httplib::Request& req, httplib::Response& res) {
    board(req, res, 0, true);
  }));
  // At most six digits keep stoi within range. The httplib patterns must match the whole path, so
  // this one does not catch the /me route below.
  server.Get(R"(/v1/boards/day/(\d{1,6}))", guarded("board", [this](const httplib::Request& req, httplib::Response& res) {
    board(req, res, std::stoi(req.matches[1].str()), false);
  }));
  server.Get(R"(/v1/boards/day/(\d{1,6})/me)",
             guarded("board_me", [this](const httplib::Request& req, httplib::Response& res) {
               board(req, res, std::stoi(req.matches[1].str()), true);
             }));

  server.Put(R"(/v1/achievements/([A-Za-z0-9_.\-]{1,64}))",
             guarded("achievement", [this](const httplib::Request& req, httplib::Response& res) {
               auto body = body_json(req, res);
               if (!body) return;
               if (!body->contains("progress") || !(*body)["progress"].is_number())
                 return refuse(res, 400, "progress wants a number from 0 to 100");
               const double p = (*body)["progress"].get<double>();
               if (!std::isfinite(p) || p < 0 || p > 100) return refuse(res, 400, "progress wants a number from 0 to 100");
               db_.transact([&](pqxx::work& tx) {
                 auto c = authenticate(tx, req, res, "");
                 if (!c) return;
                 // Progress only rises and the first unlock time stays. With 60 stored, a post of
                 // 40 leaves 60; a post of 100 sets unlocked_at; a later 50 changes neither. The
                 // reply shows the stored values, not the sent ones.
                 auto r = tx.exec_params(
                     "INSERT INTO achievements (player_id, achievement, progress, unlocked_at) "
                     "VALUES ($1, $2, $3::float8, CASE WHEN $3::float8 >= 100 THEN now() END) "
                     "ON CONFLICT (player_id, achievement) DO UPDATE SET "
                     "progress = GREATEST(achievements.progress, EXCLUDED.progress), updated_at = now(), "
                     "unlocked_at = COALESCE(achievements.unlocked_at, EXCLUDED.unlocked_at) "
                     "RETURNING progress, unlocked_at IS NOT NULL",
                     c->id, req.matches[1].str(), p);
                 reply(res, 200, {{"progress", r[0][0].as<double>()}, {"unlocked", r[0][1].as<bool>()}});
               });
             }));
  server.Get("/v1/achievements", guarded("achievements", [this](const httplib::Request& req, httplib::Response& res) {
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      // Starts as an array so that a player without achievements gets [] and not null.
      json list = json::array();
      for (const auto& r : tx.exec_params(
               "SELECT achievement, progress, unlocked_at IS NOT NULL FROM achievements WHERE player_id = $1 "
               "ORDER BY achievement",
               c->id))
        list.push_back({{"id", r[0].c_str()}, {"progress", r[1].as<double>()}, {"unlocked", r[2].as<bool>()}});
      reply(res, 200, {{"achievements", list}});
    });
  }));

  // One pattern serves PUT, GET and DELETE, so a name that can be saved can also be loaded and
  // deleted.
  const std::string save_path = R"(/v1/saves/([A-Za-z0-9_.\-]{1,100}))";
  server.Put(save_path, guarded("save", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_json(req, res);
    if (!body) return;
    auto ticks = integer(*body, "played_ticks", 0, std::numeric_limits<long long>::max());
    if (!ticks || !body->contains("data") || !(*body)["data"].is_string() || !body->contains("description") ||
        !(*body)["description"].is_string() || (*body)["description"].get<std::string>().size() > 200)
      return refuse(res, 400, "a save wants played_ticks, description (at most 200 bytes) and data (Base64)");
    // Decoded before the transaction, so a malformed save costs no database work and the table
    // holds raw bytes.
    auto data = unbase64((*body)["data"].get<std::string>());
    if (!data) return refuse(res, 400, "data is not Base64");
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      // Of two versions the one played longer is kept, whichever device wrote it last.
      tx.exec_params(
          "INSERT INTO saved_games (player_id, filename, description, played_ticks, data) VALUES ($1, $2, $3, $4, $5) "
          "ON CONFLICT (player_id, filename) DO UPDATE SET description = EXCLUDED.description, "
          "played_ticks = EXCLUDED.played_ticks, data = EXCLUDED.data, saved_at = now() "
          "WHERE saved_games.played_ticks < EXCLUDED.played_ticks",
          c->id, req.matches[1].str(), (*body)["description"].get<std::string>(), *ticks,
          pqxx::binarystring(*data));
      // The upsert writes nothing when the stored save was played as long or longer, so the row is
      // read again to learn which version stands.
      auto r = tx.exec_params("SELECT description, played_ticks, data = $3 FROM saved_games "
                              "WHERE player_id = $1 AND filename = $2",
                              c->id, req.matches[1].str(), pqxx::binarystring(*data));
      // With 500 ticks stored, sending 400 answers "other". Sending the same 500-tick data again
      // answers "this" although nothing was written, so a client may safely repeat a save.
      // Different data at 500 ticks loses to the stored copy and answers "other".
      reply(res, 200, {{"description", r[0][0].c_str()}, {"played_ticks", r[0][1].as<long long>()},
                       {"kept", r[0][2].as<bool>() && r[0][1].as<long long>() == *ticks ? "this" : "other"}});
    });
  }));
  server.Get(save_path, guarded("load", [this](const httplib::Request& req, httplib::Response& res) {
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      auto r = tx.exec_params("SELECT description, played_ticks, data FROM saved_games "
                              "WHERE player_id = $1 AND filename = $2",
                              c->id, req.matches[1].str());
      if (r.empty()) return refuse(res, 404, "no such saved game");
      // binarystring undoes the database's escaping of the column; base64() then makes the raw
      // bytes fit for JSON.
      pqxx::binarystring data(r[0][2]);
      reply(res, 200, {{"description", r[0][0].c_str()}, {"played_ticks", r[0][1].as<long long>()},
                       {"data", base64(data.str())}});
    });
  }));
  server.Delete(save_path, guarded("delete_save", [this](const httplib::Request& req, httplib::Response& res) {
    db_.transact([&](pqxx::work& tx) {
      auto c = authenticate(tx, req, res, "");
      if (!c) return;
      // Deleting a name that is not there gives the same answer, so a repeated delete succeeds.
      tx.exec_params("DELETE FROM saved_games WHERE player_id = $1 AND filename = $2", c->id, req.matches[1].str());
      reply(res, 200, {{"deleted", true}});
    });
  }));
}

// Everything that needs no database is checked first; only then does store run. A good post is
// merely queued as pending and answered with 202. Its outcome is read later through the
// score_status route.
void Api::post_score(const httplib::Request& req, httplib::Response& res) {
  auto body = body_json(req, res);
  if (!body) return;
  const json& b = *body;
  const std::string client_id = b.value("client_id", "");
  if (!valid_token(client_id, 8, 64)) return refuse(res, 400, "client_id: 8 to 64 letters, digits, _ . -");
  const std::string version = b.value("version", "");
  const std::string result = b.value("result", "");
  // The score may go up to 2 to the power of 40, or 1099511627776, which is why it is handled as
  // long long throughout.
  auto day = integer(b, "day", 1, 1000000), kills = integer(b, "kills", 0, 1000000),
       score = integer(b, "score", 0, 1ll << 40);
  if (!day || !kills || !score || result != "clear") return refuse(res, 400, "a post wants day, kills, score and result \"clear\"");
  // A missing start becomes null, which integer() treats as having no fields, so it ends in the
  // 400 below.
  const json start = b.value("start", json());
  auto s_day = integer(start, "day", 1, 1000000), s_gold = integer(start, "gold", 0, 2147483647),
       s_flash = integer(start, "flashbangs", 0, 2147483647);
  // The tests run left to right: a start that is not an object has already failed on s_day before
  // contains() and the indexing are reached. An empty gun list is allowed.
  if (!s_day || !s_gold || !s_flash || !start.contains("guns") || !start["guns"].is_array() || start["guns"].size() > 6)
    return refuse(res, 400, "start wants day, gold, flashbangs and guns");
  // The set drops duplicates and sorts: [2, 0, 2] is stored as guns 0 and 2.
  std::set<int> guns;
  for (const json& g : start["guns"]) {
    // The range is tested as long long before narrowing to int, so the index into gun_unlock_days
    // below cannot run outside it.
    if (!g.is_number_integer() || g.get<long long>() < 0 || g.get<long long>() >= long(config_.gun_unlock_days.size()))
      return refuse(res, 400, "start: a gun is an index from 0 to 5");
    const int gun = g.get<int>();
    // Measured against the day the run started from, not the day being posted.
    if (config_.gun_unlock_days[size_t(gun)] > *s_day)
      return refuse(res, 403, "start: gun " + std::to_string(gun) + " is not unlocked by day " + std::to_string(*s_day));
    guns.insert(gun);
  }
  if (!b.contains("journal") || !b["journal"].is_string()) return refuse(res, 400, "a post wants its journal");
  // A reference into body, not a copy; body must therefore stay alive and unchanged until store
  // has run.
  const std::string& journal_text = b["journal"].get_ref<const std::string&>();
  if (journal_text.size() > config_.max_journal) return refuse(res, 413, "journal too long");
  if (!config_.games.count(version)) return refuse(res, 422, "game version not served: " + version.substr(0, 40));
  Journal journal;
  std::string why;
  if (!read_journal({reinterpret_cast<const uint8_t*>(journal_text.data()), journal_text.size()}, journal, why))
    return refuse(res, 400, "journal unreadable: " + why);
  // The journal names its own version, and it must agree with the one checked against the served
  // games above.
  if (journal.header.version != version) return refuse(res, 403, "journal of another version");
  if (!journal.ended) return refuse(res, 400, "journal has no end line");
  if (journal.last_frame > config_.max_frames) return refuse(res, 413, "journal runs too many frames");
  // Builds a PostgreSQL array literal for the $10::integer[] cast: guns 0 and 2 give {0,2}, none
  // gives {}. A size above 1 means a number already follows the brace, so a comma is due.
  std::string gun_array = "{";
  for (int g : guns) gun_array += (gun_array.size() > 1 ? "," : "") + std::to_string(g);
  gun_array += "}";
  // Taken over the exact text, so it identifies the journal both for recognising a repeat and for
  // finding an earlier owner.
  const std::string hash = online::sha256_hex(journal_text);

  // This may run twice, see the catch below. It must therefore change nothing but tx and res and
  // leave the captured values as they are.
  auto store = [&](pqxx::work& tx) {
    auto c = authenticate(tx, req, res, "");
    if (!c) return;
    // A post sent again (its answer was lost) is the same post.
    auto same = tx.exec_params("SELECT id, status, journal_hash FROM scores WHERE player_id = $1 AND client_id = $2",
                               c->id, client_id);
    // Must come before the progress and journal checks: a repeated post would otherwise find its
    // own journal and be refused as already posted.
    if (!same.empty()) {
      if (same[0][2].c_str() != hash) return refuse(res, 409, "client_id already used for another post");
      return reply(res, 200, {{"id", same[0][0].as<long long>()}, {"status", same[0][1].c_str()}, {"repeated", true}});
    }
    // With best_day 4 and two posts pending, a start day up to 4 + 1 + 2 = 7 is accepted and 8 is
    // refused.
    auto best = tx.exec_params("SELECT best_day FROM players WHERE id = $1", c->id)[0][0].as<long long>();
    auto pending = tx.exec_params("SELECT count(*) FROM scores WHERE player_id = $1 AND status = 'pending'", c->id)[0][0]
                       .as<long long>();
    // Posts still waiting may each raise the verified day by one; the worker checks it exactly.
    if (*s_day > best + 1 + pending)
      return refuse(res, 403, "start: day " + std::to_string(*s_day) + " is past the player's verified progress");
    // Searched across all players, so one journal can stand behind only one post.
    auto owner = tx.exec_params("SELECT player_id FROM scores WHERE journal_hash = $1", hash);
    if (!owner.empty())
      return refuse(res, 403, owner[0][0].as<long long>() == c->id ? "journal already posted"
                                                                   : "journal of another player");
    auto id = tx.exec_params(
        "INSERT INTO scores (player_id, client_id, version, day, result, kills, score, start_day, start_gold, "
        "start_guns, start_flashbangs, journal, journal_hash) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10::integer[], $11, $12, $13) RETURNING id",
        c->id, client_id, version, *day, result, *kills, *score, *s_day, *s_gold, gun_array, *s_flash, journal_text,
        hash);
    reply(res, 202, {{"id", id[0][0].as<long long>()}, {"status", "pending"}});
  };
  // A violation on the second run is not caught here; guarded() reports it as a database error.
  // The second run also authenticates again and so takes another token from the player's
  // allowance, which no rollback returns.
  try {
    db_.transact(store);
  } catch (const pqxx::unique_violation&) {
    // Two copies of one post raced past the checks; the second try answers as a repeat would
    // (its nonce went with the rolled-back transaction).
    db_.transact(store);
  }
}

// Serves both views of a board: the top list, which needs no signature, and with mine the caller's
// own entry with its neighbours, which does.
void Api::board(const httplib::Request& req, httplib::Response& res, int day, bool mine) {
  long long limit = 10, around = 3;
  // atoll reads text that is not a number as 0, so such a limit becomes 1 and such an around
  // becomes 0.
  if (req.has_param("limit")) limit = std::clamp(std::atoll(req.get_param_value("limit").c_str()), 1ll, 100ll);
  if (req.has_param("around")) around = std::clamp(std::atoll(req.get_param_value("around").c_str()), 0ll, 25ll);
  db_.transact([&](pqxx::work& tx) {
    if (!mine) {
      json list = json::array();
      long long rank = 0;
      // Equal scores rank by earlier time and then by player id, so the order is total and ranks
      // do not shift between calls.
      for (const auto& r : tx.exec_params(
               "SELECT p.name, p.public_key, d.score FROM day_scores d JOIN players p ON p.id = d.player_id "
               "WHERE d.day = $1 ORDER BY -d.score, d.at, d.player_id LIMIT $2",
               day, limit))
        list.push_back(entry_json(r, ++rank));
      return reply(res, 200, {{"day", day}, {"entries", list}});
    }
    auto c = authenticate(tx, req, res, "");
    if (!c) return;
    auto me = tx.exec_params(
        "SELECT p.name, p.public_key, d.score, d.at FROM day_scores d JOIN players p ON p.id = d.player_id "
        "WHERE d.day = $1 AND d.player_id = $2",
        day, c->id);
    // A player without an entry gets a null rank and an empty list with status 200, not an error.
    if (me.empty()) return reply(res, 200, {{"day", day}, {"rank", nullptr}, {"entries", json::array()}});
    // For a score of 250 the rank below adds the players in buckets 3 and up (300 or more), the
    // scores 251 to 299, and the 250s set earlier. With 4, 2 and 1 of them the rank is 1 + 7 = 8.
    const long long score = me[0][2].as<long long>();
    // Kept as the database's own text and cast back in the queries, so the comparison with the
    // stored time loses no precision.
    const std::string at = me[0][3].c_str();
    // The rank counts who stands before: the bands of 100 points above the player's own, the
    // higher scores inside it, then the same score earlier. The neighbours are ranges of the
    // index in rank order (day, -score, at, player_id) from the player's own entry.
    const long long rank =
        1 + tx.exec_params("SELECT (SELECT coalesce(sum(players), 0) FROM board_buckets WHERE day = $1 AND "
                           "bucket > $2::bigint / 100)::bigint + "
                           "(SELECT count(*) FROM day_scores WHERE day = $1 AND score > $2::bigint AND "
                           "score < ($2::bigint / 100 + 1) * 100) + "
                           "(SELECT count(*) FROM day_scores WHERE day = $1 AND score = $2::bigint AND "
                           "(at, player_id) < ($3::timestamptz, $4::bigint))",
                           day, score, at, c->id)[0][0]
                .as<long long>();
    // Row comparison goes column by column from the left, so these three must stay in the order of
    // the ORDER BY clauses. Negating the score makes a smaller row mean a better rank.
    const std::string before = "(-d.score, d.at, d.player_id) < (-$2::bigint, $3::timestamptz, $4::bigint)";
    const std::string after = "(-d.score, d.at, d.player_id) > (-$2::bigint, $3::timestamptz, $4::bigint)";
    // Sorted backwards so that LIMIT keeps the entries nearest to the player instead of the top of
    // the board. The rows arrive nearest first.
    auto above = tx.exec_params(
        "SELECT p.name, p.public_key, d.score FROM day_scores d JOIN players p ON p.id = d.player_id "
        "WHERE d.day = $1 AND " + before + " ORDER BY -d.score DESC, d.at DESC, d.player_id DESC LIMIT $5",
        day, score, at, c->id, around);
    auto below = tx.exec_params(
        "SELECT p.name, p.public_key, d.score FROM day_scores d JOIN players p ON p.id = d.player_id "
        "WHERE d.day = $1 AND " + after + " ORDER BY -d.score, d.at, d.player_id LIMIT $5",
        day, score, at, c->id, around);
    json list = json::array();
    // Walks the rows from last to first to restore board order. At rank 8 with three rows, i = 2,
    // 1, 0 gives ranks 5, 6, 7. The index is signed so that the loop can end below 0 and is
    // skipped when nobody stands above.
    for (long long i = static_cast<long long>(above.size()) - 1; i >= 0; --i)
      list.push_back(entry_json(above[pqxx::result::size_type(i)], rank - i - 1));
    list.push_back(entry_json(me[0], rank));
    long long next = rank;
    for (const auto& r : below) list.push_back(entry_json(r, ++next));
    reply(res, 200, {{"day", day}, {"rank", rank}, {"score", score}, {"entries", list}});
  });
}

// Writes the Prometheus text format from two sources: the counters that guarded() keeps in memory
// and the state of the scores table.
void Api::metrics(httplib::Response& res) {
  std::string out;
  out += "# TYPE ud_requests_total counter\n";
  {
    // The lock ends with this block, before the database is asked, so a slow query does not hold
    // up requests that want to record their figures.
    std::lock_guard lock(metrics_mutex_);
    for (const auto& [route, by_status] : requests_)
      for (const auto& [status, n] : by_status)
        out += "ud_requests_total{route=\"" + route + "\",status=\"" + std::to_string(status) + "\"} " +
               std::to_string(n) + "\n";
    out += "# TYPE ud_request_seconds histogram\n";
    // The format wants each bucket to include the faster ones: counts of 3, 2 and 1 are written as
    // 3, 5 and 6. The +Inf bucket thus equals the total count.
    long long cumulative = 0;
    for (size_t i = 0; i < latency_buckets_.size(); ++i) {
      cumulative += latency_buckets_[i];
      const std::string le = i < std::size(kLatencyBounds) ? std::to_string(kLatencyBounds[i]) : "+Inf";
      out += "ud_request_seconds_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += "ud_request_seconds_sum " + std::to_string(latency_sum_) + "\n";
    out += "ud_request_seconds_count " + std::to_string(latency_count_) + "\n";
  }
  // A database failure does not spoil the scrape: the figures from memory are still sent, with
  // ud_database_up 0 added. That line appears only on failure.
  try {
    db_.transact([&](pqxx::work& tx) {
      out += "# TYPE ud_verification_queue gauge\n";
      out += "ud_verification_queue " +
             std::string(tx.exec("SELECT count(*) FROM scores WHERE status = 'pending'")[0][0].c_str()) + "\n";
      out += "# TYPE ud_verifications_total counter\n";
      // Pending posts are left out because the gauge above already reports them.
      for (const auto& r : tx.exec("SELECT status, count(*) FROM scores WHERE status <> 'pending' GROUP BY status"))
        out += "ud_verifications_total{outcome=\"" + std::string(r[0].c_str()) + "\"} " + r[1].c_str() + "\n";
    });
  } catch (const std::exception&) {
    out += "ud_database_up 0\n";
  }
  res.set_content(out, "text/plain; version=0.0.4");
}

}  // namespace ud::server
