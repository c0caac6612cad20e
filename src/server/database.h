// PostgreSQL through libpqxx: one connection per thread, made again when it breaks, and the
// versioned migrations applied at start.
#pragma once

#include <pqxx/pqxx>

#include <functional>
#include <string>

namespace ud::server {

class Database {
 public:
  explicit Database(std::string conninfo) : conninfo_(std::move(conninfo)) {}

  /// Runs `work` in a transaction on this thread's connection and commits it. A broken
  /// connection is made again and `work` run once more (a transaction that did not commit
  /// changed nothing); other errors go to the caller.
  template <typename F>
  auto transact(F&& work) {
    for (int attempt = 0;; ++attempt) {
      try {
        pqxx::connection& c = connection();
        pqxx::work tx(c);
        if constexpr (std::is_void_v<decltype(work(tx))>) {
          work(tx);
          tx.commit();
          return;
        } else {
          auto result = work(tx);
          tx.commit();
          return result;
        }
      } catch (const pqxx::broken_connection&) {
        drop();
        if (attempt >= 1) throw;
      }
    }
  }

  /// This thread's connection, opened when there is none or it was lost.
  pqxx::connection& connection();
  /// Forgets this thread's connection.
  void drop();

  /// Applies the files NNNN_*.sql of `dir` not applied yet, in order, each in one transaction
  /// under a lock, so servers starting together apply each once. False with `why`.
  bool migrate(const std::string& dir, std::string& why);

 private:
  std::string conninfo_;
};

}  // namespace ud::server
