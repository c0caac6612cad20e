// The HTTP API: signed requests, players, score posts, boards, achievements, saved games,
// health and metrics, with the size and rate limits in front of them.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <array>
#include <functional>
#include <string>

#include "server/database.h"
#include "server/server_config.h"

namespace ud::server {

/// Requests a minute per key, as a token bucket refilled continuously.
class RateLimiter {
 public:
  explicit RateLimiter(int per_minute) : per_minute_(per_minute) {}
  /// Takes one request for `key`; false when its budget is spent.
  bool take(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  int per_minute_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

class Api {
 public:
  Api(const ServerConfig& config, Database& db);
  /// Adds the routes and limits to `server`.
  void install(httplib::Server& server);

 private:
  struct Caller {
    long long id = 0;
    std::string key;
  };
  // Checks the signature headers and the nonce inside `tx`; the caller, or none after writing
  // the refusal into `res`. `registering` makes the player when it is new.
  std::optional<Caller> authenticate(pqxx::work& tx, const httplib::Request& req, httplib::Response& res,
                                     const std::string& name_if_new);
  void post_score(const httplib::Request& req, httplib::Response& res);
  void board(const httplib::Request& req, httplib::Response& res, int day, bool mine);
  void metrics(httplib::Response& res);
  // Wraps a handler with the address limit, the database's failures and the counters.
  httplib::Server::Handler guarded(const std::string& route,
                                   std::function<void(const httplib::Request&, httplib::Response&)> handler);

  const ServerConfig& config_;
  Database& db_;
  RateLimiter per_address_;
  RateLimiter per_player_;
  std::mutex metrics_mutex_;
  std::map<std::string, std::map<int, long long>> requests_;  // route -> status -> count
  std::array<long long, 12> latency_buckets_{};
  double latency_sum_ = 0;
  long long latency_count_ = 0;
};

}  // namespace ud::server
