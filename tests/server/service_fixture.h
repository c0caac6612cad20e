// What the server tests and the server's load benchmark share: a PostgreSQL cluster of their own
// in a scratch folder, run as an unprivileged user; the server program on a free loopback port;
// players that sign requests; bot days with their journals.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/online/request_signing.h"
#include "platform/device.h"

namespace ud::test {

namespace fs = std::filesystem;
using nlohmann::json;

// A child process with its stdout and stderr in files.
struct Process {
  pid_t pid = -1;
  std::string out_path, err_path;
  // What the process and the children it waited for used, once it has exited.
  rusage usage{};

  static Process start(const std::vector<std::string>& args, const std::string& log_stem,
                       const std::vector<std::string>& env = {}) {
    Process p;
    p.out_path = log_stem + ".out";
    p.err_path = log_stem + ".err";
    p.pid = fork();
    if (p.pid == 0) {
      const int out = open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return p;
  }
  std::string out() const { return slurp(out_path); }
  std::string err() const { return slurp(err_path); }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits up to `seconds` for the exit; the exit status, or -1 after killing it.
  int wait(double seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill_now(SIGKILL);
    return -1;
  }
  void kill_now(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Runs `args` to the end; its exit status.
inline int run(const std::vector<std::string>& args, const std::string& log_stem) {
  return Process::start(args, log_stem).wait(300);
}

// An unprivileged user to run PostgreSQL and the server as, when the tests run as root.
inline std::string service_user() {
  if (geteuid() != 0) return "";
  if (getpwnam("postgres")) return "postgres";
  if (!getpwnam("ud-test")) std::system("useradd --system --no-create-home ud-test >/dev/null 2>&1");
  return getpwnam("ud-test") ? "ud-test" : "";
}

// Prefixes `args` so they run as the service user.
inline std::vector<std::string> as_service_user(std::vector<std::string> args) {
  const std::string user = service_user();
  if (user.empty()) return args;
  std::vector<std::string> all = {"runuser", "-u", user, "--"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// A cluster in a scratch folder, reached only through its socket in that folder. The tests' cluster
// does not sync to disk; `settings` are more server options ("-c name=value ...").
class PgCluster {
 public:
  static constexpr const char* kScratch = "-c fsync=off";
  explicit PgCluster(std::string settings = kScratch) : settings_(std::move(settings)) {
    char t[] = "/tmp/ud-pg-XXXXXX";
    dir_ = mkdtemp(t);
    fs::permissions(dir_, fs::perms::all);  // the service user writes here
    if (const std::string user = service_user(); !user.empty())
      std::system(("chown " + user + " " + dir_).c_str());
    port_ = 20000 + int(getpid() % 20000);
    ok_ = run(as_service_user({kBin + "initdb", "-D", dir_ + "/db", "-A", "trust", "-U", "ud", "--no-sync"}),
              dir_ + "/initdb") == 0 &&
          start() && run(as_service_user({kBin + "createdb", "-h", dir_, "-p", std::to_string(port_), "-U", "ud",
                                           "undead_days"}),
                         dir_ + "/createdb") == 0;
  }
  ~PgCluster() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  bool start() {
    return run(as_service_user({kBin + "pg_ctl", "-D", dir_ + "/db", "-l", dir_ + "/pg.log", "-w", "-o",
                                "-p " + std::to_string(port_) + " -k " + dir_ + " -c listen_addresses= " + settings_,
                                "start"}),
               dir_ + "/pg_ctl") == 0;
  }
  bool stop() {
    return run(as_service_user({kBin + "pg_ctl", "-D", dir_ + "/db", "-m", "fast", "-w", "stop"}), dir_ + "/pg_ctl") == 0;
  }
  std::string conninfo() const {
    return "host=" + dir_ + " port=" + std::to_string(port_) + " user=ud dbname=undead_days";
  }
  const std::string& dir() const { return dir_; }

 private:
  inline static const std::string kBin = "/usr/lib/postgresql/15/bin/";
  std::string settings_;
  std::string dir_;
  int port_ = 0;
  bool ok_ = false;
};

// The server program (or a worker) on the cluster, as the service user.
class ServerProcess {
 public:
  ServerProcess(const PgCluster& pg, std::vector<std::string> extra_env = {}, std::string name = "server")
      : pg_(pg), env_(std::move(extra_env)), name_(std::move(name)) {}
  ~ServerProcess() { stop(); }
  // Starts the API on `port` (0: a free one) and waits for it to listen.
  bool start_api(int port = 0) {
    process_ = Process::start(as_service_user({"env", "UD_SERVER_PORT=" + std::to_string(port),
                                               "UD_SERVER_DATABASE=" + pg_.conninfo(),
                                               "UD_SERVER_WORK_DIR=" + pg_.dir(), UD_SERVER_PROGRAM}),
                              pg_.dir() + "/" + name_, env_);
    for (int i = 0; i < 500; ++i) {
      const std::string out = process_.out();
      if (const size_t at = out.find("listening on 127.0.0.1:"); at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::atoi(out.c_str() + at + 23);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void start_worker(bool once) {
    std::vector<std::string> args = {"env", "UD_SERVER_DATABASE=" + pg_.conninfo(), "UD_SERVER_WORK_DIR=" + pg_.dir(),
                                     UD_SERVER_PROGRAM, "--verify"};
    if (once) args.push_back("--once");
    process_ = Process::start(as_service_user(args), pg_.dir() + "/" + name_, env_);
  }
  int wait(double seconds) { return process_.wait(seconds); }
  void kill_now(int sig) {
    // runuser passes signals on; a SIGKILL of runuser would leave the program, so find it.
    if (process_.pid > 0 && !service_user().empty()) {
      std::system(("pkill -" + std::to_string(sig) + " -P " + std::to_string(process_.pid)).c_str());
    }
    process_.kill_now(sig);
  }
  // Sends `sig` to the program without waiting for it. runuser stops itself when the program
  // stops, so a SIGCONT goes to both.
  void signal(int sig) {
    if (process_.pid <= 0) return;
    if (!service_user().empty())
      std::system(("pkill -" + std::to_string(sig) + " -P " + std::to_string(process_.pid)).c_str());
    if (service_user().empty() || sig == SIGCONT) kill(process_.pid, sig);
  }
  void stop() { kill_now(SIGTERM); }
  int port() const { return port_; }
  std::string err() const { return process_.err(); }
  Process& process() { return process_; }

 private:
  const PgCluster& pg_;
  std::vector<std::string> env_;
  std::string name_;
  Process process_;
  int port_ = 0;
};

// A player: a device key, and signed requests to the server.
struct Player {
  online::KeyPair key = online::make_key_pair();
  int port = 0;

  struct Answer {
    int status = 0;
    json body;
    std::string error;  // why there was no answer
  };
  // Sends a signed request; with `signer` the signature comes from that key instead.
  Answer send(const std::string& method, const std::string& path, const std::string& body = "",
              const online::KeyPair* signer = nullptr, online::Signature* reuse = nullptr) const {
    online::Signature s = online::sign_request(signer ? *signer : key, method, path, std::time(nullptr), body);
    s.player = online::to_hex(key.public_key.data(), key.public_key.size());
    if (reuse && !reuse->nonce.empty()) s = *reuse;
    if (reuse) *reuse = s;
    return raw(method, path, body,
               {{online::kPlayerHeader, s.player}, {online::kTimeHeader, s.time}, {online::kNonceHeader, s.nonce},
                {online::kSignatureHeader, s.signature}});
  }
  Answer raw(const std::string& method, const std::string& path, const std::string& body,
             const httplib::Headers& headers) const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(30);
    httplib::Result r = method == "GET"    ? c.Get(path.c_str(), headers)
                        : method == "PUT"  ? c.Put(path.c_str(), headers, body, "application/json")
                        : method == "DELETE" ? c.Delete(path.c_str(), headers, body, "application/json")
                                             : c.Post(path.c_str(), headers, body, "application/json");
    Answer a;
    if (!r) {  // status 0: no answer
      a.error = httplib::to_string(r.error());
      return a;
    }
    a.status = r->status;
    a.body = json::parse(r->body, nullptr, false);
    return a;
  }
  Answer join(const std::string& name) const { return send("POST", "/v1/players", json{{"name", name}}.dump()); }
};

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// One bot day: its report line and the journal of its run.
struct BotDay {
  json report;
  std::string journal;
};

// The bot plays one day headless from a fresh data folder, recorded; with a look sensitivity,
// from one where the player has set it (and the zoom's) in the options.
inline BotDay bot_day(const std::string& dir, uint64_t seed, float sensitivity = 0) {
  const std::string stem = dir + "/bot-" + std::to_string(seed);
  if (sensitivity > 0) {
    PreferenceStore store(stem + ".data");
    store.set_int("Option_Check", 1);
    store.set_float("Sound", 0.5f);
    store.set_float("Control", sensitivity);
    store.set_float("Zoom_Control", 0.8f);
    store.set_string("User_ID", "SENSITIVE");
    if (Status s = store.flush(); !s) {
      std::fprintf(stderr, "bot_day: the options could not be saved: %s\n", s.reason().c_str());
      return {};  // no report: the caller's check of the day fails
    }
  }
  Process p = Process::start({UD_GAME_PROGRAM, "--headless", "--autoplay", "--json", "--seed", std::to_string(seed),
                              "--record", stem + ".journal", "--data-dir", stem + ".data"},
                             stem);
  BotDay day;
  if (p.wait(300) != 0) return day;
  std::istringstream lines(p.out());
  for (std::string line; std::getline(lines, line);)
    if (auto j = json::parse(line, nullptr, false); j.is_object() && j.contains("day")) day.report = j;
  day.journal = Process::slurp(stem + ".journal");
  return day;
}

// The post of a bot's day, as the game sends it.
inline json score_post(const BotDay& day, const std::string& client_id) {
  std::string version;
  std::istringstream lines(day.journal);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("version ", 0) == 0) version = line.substr(8);
  return {{"client_id", client_id},
          {"version", version},
          {"day", day.report.value("day", 0)},
          {"result", day.report.value("result", "")},
          {"kills", day.report.value("kills", 0)},
          {"score", day.report.value("score", 0)},
          {"start", {{"day", 1}, {"gold", 0}, {"flashbangs", 10}, {"guns", {0}}}},
          {"journal", day.journal}};
}

}  // namespace ud::test
