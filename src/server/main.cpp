// undead-days-server: the game-services API over PostgreSQL, or with --verify a worker that
// checks posted scores by replaying their journals.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/services/online/request_signing.h"
#include "server/api.h"
#include "server/database.h"
#include "server/server_config.h"
#include "server/verifier.h"

namespace {

// Set by the signal handler, handed to the worker as its cue to stop, and read at the end to
// choose the exit code.
std::atomic<bool> g_stop{false};
httplib::Server* g_server = nullptr;

// The flag is set before stop(), so main already sees it when listen_after_bind() returns. In
// worker mode g_server stays null and the flag alone does the work.
void on_stop(int) {
  g_stop = true;
  if (g_server) g_server->stop();
}

int usage(FILE* to) {
  std::fprintf(to,
               "usage: undead-days-server [--config FILE] [--verify [--once]] [--migrate-only]\n"
               "  --config FILE   settings as key = value lines; UD_SERVER_<KEY> variables override them\n"
               "  --verify        run a verification worker instead of the API (any number, anywhere)\n"
               "  --once          with --verify: stop when no post is waiting\n"
               "  --migrate-only  apply the database migrations and stop\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;
  bool verify = false, once = false, migrate_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A --config with no value after it fails the bound check and falls through to the usage
    // error, exit code 2.
    if (a == "--config" && i + 1 < argc) config_path = argv[++i];
    else if (a == "--verify") verify = true;
    else if (a == "--once") once = true;
    else if (a == "--migrate-only") migrate_only = true;
    else if (a == "--help" || a == "-h") return usage(stdout);
    else return usage(stderr);
  }
  // The service faces the network: it never runs with the power to change the machine.
  if (geteuid() == 0 || getegid() == 0) {
    std::fprintf(stderr, "undead-days-server: refusing to run as root; run it as an unprivileged user\n");
    return 1;
  }
  ud::server::ServerConfig config;
  std::string why;
  if (!ud::server::load_config(config_path, config, why)) {
    std::fprintf(stderr, "undead-days-server: %s\n", why.c_str());
    return 2;
  }
  if (!ud::online::crypto_ready()) {
    std::fprintf(stderr, "undead-days-server: libsodium cannot start\n");
    return 1;
  }
  // Writing to a socket whose client has gone raises SIGPIPE, which by default ends the process;
  // ignored, the write just fails with an error.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  ud::server::Database db(config.database);
  // The worker branch returns before migrate(), so this mode does not apply the migrations here.
  if (verify) {
    const long long n = ud::server::run_worker(config, db, g_stop, once);
    std::fprintf(stderr, "undead-days-server: worker stops after %lld posts\n", n);
    return 0;
  }
  if (!db.migrate(config.migrations_dir, why)) {
    std::fprintf(stderr, "undead-days-server: %s\n", why.c_str());
    return 1;
  }
  if (migrate_only) return 0;

  httplib::Server server;
  // The server owns and deletes the pool. Connections are per thread, so config.threads also
  // bounds how many PostgreSQL connections the pool's threads hold.
  server.new_task_queue = [&config] { return new httplib::ThreadPool(size_t(config.threads)); };
  // The library listens with a queue of 5 connections: past that, clients connecting together
  // are dropped and reset. The socket it makes is noted here and given the system's deepest
  // queue once bound.
  int listen_socket = -1;
  // Setting a callback replaces the library's own, so its defaults are applied here by hand.
  server.set_socket_options([&listen_socket](int sock) {
    httplib::default_socket_options(sock);
    listen_socket = sock;
  });
  ud::server::Api api(config, db);
  api.install(server);
  int port = config.port;
  // Port 0 lets the system choose a free port; the chosen one is kept in port and printed below,
  // while config.port stays 0.
  if (port == 0) {
    port = server.bind_to_any_port(config.listen);
  } else if (!server.bind_to_port(config.listen, port)) {
    port = -1;
  }
  // Calling listen() again on a socket that already listens only changes its queue length, so this
  // must follow the bind.
  if (port < 0 || listen_socket < 0 || ::listen(listen_socket, SOMAXCONN) != 0) {
    std::fprintf(stderr, "undead-days-server: cannot listen on %s:%d\n", config.listen.c_str(), config.port);
    return 1;
  }
  g_server = &server;
  std::printf("undead-days-server: listening on %s:%d\n", config.listen.c_str(), port);
  // Output to a pipe or file is buffered, so without the flush a program waiting for this line
  // might not see it while the server runs.
  std::fflush(stdout);
  const bool ok = server.listen_after_bind();
  // Cleared while server still exists, so a late signal does not reach a destroyed object.
  g_server = nullptr;
  return ok || g_stop ? 0 : 1;
}
