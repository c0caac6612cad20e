// Connections and migrations.
#include "server/database.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace ud::server {
namespace {
// The slot belongs to the thread and not to a Database object, so calls on one thread share it and
// no lock is needed.
thread_local std::unique_ptr<pqxx::connection> t_connection;
// Any number; the migration lock of this program.
constexpr long long kMigrationLock = 0x75645f6d69677231;
}  // namespace

pqxx::connection& Database::connection() {
  // is_open() catches a connection already known to be closed. One that breaks during use shows up
  // as broken_connection in transact(), which drops it and comes back here once.
  if (!t_connection || !t_connection->is_open()) {
    t_connection.reset();
    t_connection = std::make_unique<pqxx::connection>(conninfo_);
  }
  return *t_connection;
}

// Ends the life of the reference that connection() returned. In transact() the transaction is
// already destroyed by unwinding when this runs.
void Database::drop() { t_connection.reset(); }

bool Database::migrate(const std::string& dir, std::string& why) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  if (ec || files.empty()) {
    why = "no migrations in " + dir;
    return false;
  }
  // Paths sort as text, so the zero padding gives the order: 0002 comes before 0010, while a bare
  // 10 would come before 2.
  std::sort(files.begin(), files.end());
  try {
    transact([](pqxx::work& tx) {
      tx.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
              "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    });
  } catch (const pqxx::unique_violation&) {
    // Another server made it at the same moment.
  } catch (const std::exception& e) {
    why = std::string("cannot reach the database: ") + e.what();
    return false;
  }
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    // atoi stops at the first character that is not a digit: 0012_x.sql gives 12, and a name
    // without leading digits gives 0 and is refused.
    const int version = std::atoi(name.c_str());
    if (version <= 0) {
      why = "a migration's name starts with its number: " + name;
      return false;
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    try {
      transact([&](pqxx::work& tx) {
        // The lock lasts until the transaction ends, so it must come before the check: a second
        // server waits here, then finds the version recorded and returns without running the file.
        tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
        if (!tx.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", version).empty()) return;
        tx.exec(text.str());  // our own file, never a client's text
        tx.exec_params("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)", version, name);
      });
    } catch (const std::exception& e) {
      why = "migration " + name + " failed: " + e.what();
      return false;
    }
  }
  return true;
}

}  // namespace ud::server
