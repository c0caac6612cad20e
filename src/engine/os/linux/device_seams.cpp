// The Linux side of the device seams: language from the locale, reachability from the network
// interfaces, the machine id, and opening addresses with xdg-open.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/os/linux/device_linux.h"

// Answers the engine's device questions on Linux, each through its own path. The locale variables
// are reduced to a language tag and matched to a SystemLanguage. Interface addresses are folded
// into one record per interface, and the network counts as reachable when one of them could lead
// off the link. The machine id is read from the first file that holds a valid one, and that
// outcome is kept for later calls. An address to open is checked, handed to a child process and
// then watched by a detached thread, so the caller gets its answer before the opener has finished.
extern char** environ;

namespace ud {

// ---------------------------------------------------------------------------------------------
// Language

namespace {

// Handles ASCII letters alone, so unlike tolower() the result does not change with the process
// locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

SystemLanguage language_from_locale(std::string_view locale) {
  // "zh_TW.UTF-8@modifier" -> "zh_TW"; BCP-47 tags use '-' where POSIX uses '_'.
  if (auto cut = locale.find_first_of(".@"); cut != std::string_view::npos)
    locale = locale.substr(0, cut);
  // Starting with one empty tag keeps tags.back() and tags[0] valid even for an empty locale.
  // "zh_Hant_HK" becomes "zh", "hant", "hk"; "C" becomes "c" and ends as Other.
  std::vector<std::string> tags(1);
  for (char c : locale) {
    if (c == '_' || c == '-')
      tags.emplace_back();
    else
      tags.back() += lower(c);
  }
  const std::string& lang = tags[0];
  struct Entry {
    const char* code;
    SystemLanguage language;
  };
  static constexpr Entry kTable[] = {
      {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
      {"id", SystemLanguage::Indonesian}, {"in", SystemLanguage::Indonesian},  // old code, Android
      {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
      {"ko", SystemLanguage::Korean},     {"pt", SystemLanguage::Portuguese},
      {"ru", SystemLanguage::Russian},    {"es", SystemLanguage::Spanish},
      {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},
      {"vi", SystemLanguage::Vietnamese},
  };
  // Just the first tag is compared, so "pt_BR" and "pt_PT" both give Portuguese.
  for (const Entry& e : kTable)
    if (lang == e.code) return e.language;
  if (lang != "zh") return SystemLanguage::Other;
  // A script says it outright; otherwise the region decides; bare Chinese is unknown.
  for (size_t i = 1; i < tags.size(); ++i) {
    if (tags[i] == "hant") return SystemLanguage::ChineseTraditional;
    if (tags[i] == "hans") return SystemLanguage::ChineseSimplified;
  }
  // A second pass, so that a script wins wherever it stands: "zh_Hans_HK" has already returned
  // Simplified above, while "zh_HK" gets here and gives Traditional.
  for (size_t i = 1; i < tags.size(); ++i) {
    if (tags[i] == "tw" || tags[i] == "hk" || tags[i] == "mo")
      return SystemLanguage::ChineseTraditional;
    if (tags[i] == "cn" || tags[i] == "sg" || tags[i] == "my")
      return SystemLanguage::ChineseSimplified;
  }
  return SystemLanguage::Other;
}

// The first variable that is not empty decides, even if its language is not in the table: LC_ALL=C
// with LANG=fr_FR gives Other, not French.
SystemLanguage LinuxSystemLanguage::system_language() {
  // The order setlocale() uses for message texts; an empty variable counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return language_from_locale(v);
  }
  return SystemLanguage::Other;
}

// ---------------------------------------------------------------------------------------------
// Network

Result<std::vector<NetworkInterface>> list_network_interfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return Result<std::vector<NetworkInterface>>::Error(std::string("getifaddrs failed: ") +
                                                        std::strerror(errno));
  std::vector<NetworkInterface> out;
  // getifaddrs() gives an entry per address, so one interface can turn up several times; entries
  // of the same name are gathered into one record.
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    NetworkInterface* it = nullptr;
    for (auto& n : out)
      if (n.name == a->ifa_name) it = &n;
    if (!it) {
      // This pointer holds for the current round alone: a later emplace_back may move the
      // elements, which is why each round searches by name again.
      it = &out.emplace_back();
      it->name = a->ifa_name;
    }
    it->up = (a->ifa_flags & IFF_UP) != 0;
    it->running = (a->ifa_flags & IFF_RUNNING) != 0;
    it->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    // An interface without an address stays in the list with its flags. Entries of families other
    // than IPv4 and IPv6 likewise add no address.
    if (!a->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (a->ifa_addr->sa_family == AF_INET) {
      auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) it->addresses.emplace_back(text);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text))
        it->addresses.emplace_back(text);
    }
  }
  // The names and addresses were copied into strings above, so nothing in the result points into
  // this list.
  freeifaddrs(list);
  return out;
}

namespace {

// An address that can lead off this link: not loopback, not link-local, not unspecified.
bool routable(std::string address) {
  // inet_pton() does not take a scope suffix, so "fe80::1%eth0" is cut to "fe80::1" before
  // parsing.
  if (auto scope = address.find('%'); scope != std::string::npos) address.resize(scope);
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    uint32_t a = ntohl(v4.s_addr);
    return a != 0 && (a >> 24) != 127 && (a >> 16) != 0xA9FE;  // 0.0.0.0, 127/8, 169.254/16
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    const uint8_t* b = v6.s6_addr;
    // The mask keeps the top two bits of the second byte, so the test covers fe80 through febf.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // fe80::/10
    static const uint8_t kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const uint8_t kAny[16] = {};
    return std::memcmp(b, kLoop, 16) != 0 && std::memcmp(b, kAny, 16) != 0;
  }
  // Text that is neither an IPv4 nor an IPv6 address counts as not routable.
  return false;
}

}  // namespace

// Judges by interface state alone and contacts no host: true means a way out seems to exist, not
// that a server will answer.
bool network_reachable(const std::vector<NetworkInterface>& interfaces) {
  for (const auto& n : interfaces) {
    if (!n.up || !n.running || n.loopback) continue;
    for (const auto& a : n.addresses)
      if (routable(a)) return true;
  }
  return false;
}

LinuxNetworkReachability::LinuxNetworkReachability(Lister lister) : lister_(std::move(lister)) {}

bool LinuxNetworkReachability::reachable() {
  // The interfaces are listed afresh at each call, so a change of network shows at the next one.
  // An empty lister means the real interfaces.
  auto list = lister_ ? lister_() : list_network_interfaces();
  if (!list) {
    // A failing check is logged once per object, however often it is polled.
    if (!failure_logged_) log_warning("network check: " + list.reason() + "; taken as offline");
    failure_logged_ = true;
    return false;
  }
  return network_reachable(*list);
}

// ---------------------------------------------------------------------------------------------
// Device id

namespace {

// The machine id in `path`, or why it holds none.
Result<std::string> read_machine_id(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Result<std::string>::Error(path + ": " + std::strerror(errno));
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  bool failed = std::ferror(f) != 0;
  // Saved before fclose(), which may overwrite errno.
  int err = errno;
  std::fclose(f);
  if (failed) return Result<std::string>::Error(path + ": " + std::strerror(err));
  std::string id(buf, n);
  while (!id.empty() &&
         (id.back() == '\n' || id.back() == '\r' || id.back() == ' ' || id.back() == '\t'))
    id.pop_back();
  // The length is taken after trailing blanks are trimmed, so the usual final newline does no
  // harm. Upper-case digits are accepted and returned in lower case.
  bool hex = id.size() == 32;
  for (char& c : id) {
    c = lower(c);
    hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  if (!hex)
    return Result<std::string>::Error(path + ": " +
                                      (id.empty() ? "empty" : "not a machine id (32 hex digits)"));
  return id;
}

}  // namespace

LinuxDeviceId::LinuxDeviceId(std::vector<std::string> paths) : paths_(std::move(paths)) {}

// Success and failure are both cached: the id cannot change during the object's life, a failure is
// logged once, and a file that appears later is not noticed.
Result<std::string> LinuxDeviceId::device_id() {
  if (cached_) return *cached_;
  std::string reasons;
  for (const auto& p : paths_) {
    auto id = read_machine_id(p);
    if (id) {
      cached_.emplace(std::move(id));
      return *cached_;
    }
    reasons += (reasons.empty() ? "" : "; ") + id.reason();
  }
  if (paths_.empty()) reasons = "no file to read it from";
  cached_.emplace(Result<std::string>::Error("no device id: " + reasons));
  log_error(cached_->reason());
  return *cached_;
}

// ---------------------------------------------------------------------------------------------
// URL opener

bool is_openable_url(std::string_view url) {
  if (url.empty() || url.size() > 8192) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A scheme first also keeps the address from being read as an option ("--help").
  if (!alpha(url[0])) return false;
  size_t i = 1;
  while (i < url.size() &&
         (alpha(url[i]) || digit(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
    ++i;
  if (i == url.size() || url[i] != ':') return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the test;
  // with it, UTF-8 text passes.
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

namespace {

// The address as it may appear in a log line: control characters shown as '?', shortened.
std::string printable(std::string_view url) {
  std::string out;
  for (char c : url.substr(0, 200))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (url.size() > 200) out += "...";
  return out;
}

}  // namespace

// Ok means the opener was started. If it fails later, that shows up as a log warning and not in
// this result.
Status LinuxUrlOpener::open(std::string_view url) {
  auto fail = [&](std::string reason) {
    reason = "cannot open \"" + printable(url) + "\": " + reason;
    log_error(reason);
    return Status::Error(reason);
  };
  if (!is_openable_url(url))
    return fail("not an address with a scheme, or it holds control characters");

  std::string program = program_;
  // The view need not end in a null byte and argv needs writable strings, hence the copies. No
  // shell is involved, so spaces, quotes and '&' reach the opener unchanged as one argument.
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The opener starts with no signal blocked and SIGPIPE at its default, whatever the game set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, so the checks below read rc.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc == ENOENT)
    return fail(program_ + " was not found on PATH" +
                (program_ == "xdg-open" ? " (it comes with xdg-utils)" : ""));
  if (rc != 0) return fail("cannot start " + program_ + ": " + std::strerror(rc));

  // Reaped by a thread of its own, so the frame never waits for the browser.
  try {
    // The thread can outlive this call and the opener object, so it captures copies and never
    // `this`.
    std::thread([pid, program = program_, shown = printable(url)] {
      int status = 0;
      pid_t r;
      // A signal can interrupt the wait before the child has ended, so it is tried again.
      while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      if (r != pid) return;  // reaped elsewhere (SIGCHLD ignored)
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
      log_warning(program + " failed to open \"" + shown + "\" (" +
                  (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : "killed by signal " + std::to_string(WTERMSIG(status))) +
                  ")");
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the child stays a zombie until it can be reaped here or the game ends.
    waitpid(pid, nullptr, WNOHANG);
  }
  return Status::Ok();
}

}  // namespace ud
