// The device seams (language, network, device id, URL opener) with their Linux implementations
// and test doubles, and the Device that holds them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/linux/device_linux.h"
#include "support/device_doubles.h"

namespace ud {
namespace {

namespace fs = std::filesystem;
using test::FakeDeviceId;
using test::FakeNetworkReachability;
using test::FakeSystemLanguage;
using test::FakeUrlOpener;

// Replaces the process-wide log sink for its own lifetime and keeps each message. The sink's
// lambda holds this object's address, so the object must stay where it is and must not be copied
// while installed. Nested captures have to end in reverse order, which scoped locals do.
class LogCapture {
 public:
  LogCapture() {
    // set_log_sink hands back the sink it replaces, which the destructor reinstalls. The message
    // arrives as a view, so emplace_back makes an owned string that outlasts the call.
    previous_ = set_log_sink([this](LogLevel, std::string_view m) { lines_.emplace_back(m); });
  }
  ~LogCapture() { set_log_sink(previous_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  LogSink previous_;
  std::vector<std::string> lines_;
};

// Sets or unsets environment variables for one scope.
class EnvGuard {
 public:
  // A null value unsets the variable; an empty string sets it to empty, which the locale tests
  // treat as a different case.
  void set(const char* name, const char* value) {
    // Only the first set() of a name records the old value. Setting XDG_DATA_HOME three times in
    // one scope therefore still restores what was there before the first.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // nullopt records that the variable was not set at all, so the destructor unsets it again
      // instead of leaving it empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Gives each test its own new folder and deletes it afterwards, so tests can reuse the same file
// names without seeing each other's files.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer; dir_ is taken from the
    // string only after that call.
    std::string tmpl = (fs::temp_directory_path() / "ud-seams-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const fs::path& p, const std::string& text,
             fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out and no write handle is left open when the file is read or run.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    // permissions() replaces the whole mode: 0600 by default, or owner_all for a script that has
    // to be executable.
    fs::permissions(p, perms);
  }
  fs::path dir_;
};

// --- Language --------------------------------------------------------------------------------

struct LocaleCase {
  const char* locale;
  SystemLanguage expected;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter, so a
// failure names the locale instead of dumping the struct's bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << '"' << c.locale << '"'; }

class LocaleTable : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTable, MapsToTheGamesLanguage) {
  EXPECT_EQ(language_from_locale(GetParam().locale), GetParam().expected);
}

using L = SystemLanguage;
// The rows also pin how the text is split. "frr_DE" begins with "fr" but is another language code,
// so it must give Other: the code is compared whole. "ZH_tw" shows that case does not matter, and
// "zh-Hant-CN" that the script outranks a region pointing the other way. Encodings and modifiers
// such as ".UTF-8" and "@euro" do not change the result.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTable,
    ::testing::Values(
        LocaleCase{"fr_FR.UTF-8", L::French}, LocaleCase{"fr", L::French},
        LocaleCase{"de_DE", L::German}, LocaleCase{"id_ID.UTF-8", L::Indonesian},
        LocaleCase{"it_IT", L::Italian}, LocaleCase{"ja_JP.UTF-8", L::Japanese},
        LocaleCase{"ko_KR.eucKR", L::Korean}, LocaleCase{"pt_BR", L::Portuguese},
        LocaleCase{"ru_RU.KOI8-R", L::Russian}, LocaleCase{"es_ES@euro", L::Spanish},
        LocaleCase{"th_TH", L::Thai}, LocaleCase{"tr_TR.UTF-8", L::Turkish},
        LocaleCase{"vi_VN", L::Vietnamese},
        // Chinese: a script decides, then a region; without either it is unknown.
        LocaleCase{"zh_TW.UTF-8", L::ChineseTraditional},
        LocaleCase{"zh_HK", L::ChineseTraditional}, LocaleCase{"zh-Hant", L::ChineseTraditional},
        LocaleCase{"zh-Hant-CN", L::ChineseTraditional}, LocaleCase{"ZH_tw", L::ChineseTraditional},
        LocaleCase{"zh_CN", L::ChineseSimplified}, LocaleCase{"zh_SG.GB2312", L::ChineseSimplified},
        LocaleCase{"zh-Hans", L::ChineseSimplified}, LocaleCase{"zh-Hans-HK", L::ChineseSimplified},
        LocaleCase{"zh", L::Other}, LocaleCase{"zh.UTF-8", L::Other},
        // Everything else.
        LocaleCase{"el_GR", L::Other}, LocaleCase{"ar_EG.UTF-8", L::Other},
        LocaleCase{"en_US.UTF-8", L::Other}, LocaleCase{"frr_DE", L::Other},
        LocaleCase{"C", L::Other}, LocaleCase{"C.UTF-8", L::Other}, LocaleCase{"POSIX", L::Other},
        LocaleCase{"", L::Other}));

// One setting of the three locale variables; a null pointer means the variable is unset, which
// differs from an empty string.
struct EnvCase {
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  SystemLanguage expected;
};
void PrintTo(const EnvCase& c, std::ostream* os) {
  // Unset prints without quotes and empty prints as "", so the two cases can be told apart in a
  // failure message.
  auto s = [](const char* v) { return v ? "\"" + std::string(v) + "\"" : std::string("unset"); };
  *os << "LC_ALL=" << s(c.lc_all) << " LC_MESSAGES=" << s(c.lc_messages) << " LANG=" << s(c.lang);
}

class LanguageFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LanguageFromEnvironment, FirstNonEmptyVariableWins) {
  // Declared first so that all three variables go back to their old values when the test ends,
  // even after a failed check.
  EnvGuard env;
  env.set("LC_ALL", GetParam().lc_all);
  env.set("LC_MESSAGES", GetParam().lc_messages);
  env.set("LANG", GetParam().lang);
  // The source is built after the variables are set, so the result holds whether it reads them on
  // construction or on the call.
  EXPECT_EQ(LinuxSystemLanguage().system_language(), GetParam().expected);
}

// The second row shows that "C" in LC_ALL still wins although it maps to Other: LANG's German is
// not used as a second choice. In the third row LC_ALL is set but empty, so it is skipped and LANG
// decides.
INSTANTIATE_TEST_SUITE_P(
    Precedence, LanguageFromEnvironment,
    ::testing::Values(EnvCase{"fr_FR.UTF-8", nullptr, "de_DE.UTF-8", L::French},
                      EnvCase{"C", nullptr, "de_DE.UTF-8", L::Other},
                      EnvCase{"", nullptr, "de_DE.UTF-8", L::German},
                      EnvCase{nullptr, "ja_JP", "de_DE", L::Japanese},
                      EnvCase{nullptr, nullptr, "zh_TW", L::ChineseTraditional},
                      EnvCase{nullptr, nullptr, nullptr, L::Other}));

// --- Network ---------------------------------------------------------------------------------

NetworkInterface iface(std::string name, bool up, bool running, bool loopback,
                       std::vector<std::string> addresses) {
  return {std::move(name), up, running, loopback, std::move(addresses)};
}

// An interface counts only if it is up, running, not a loopback and has at least one routable
// address. The failing rows each break one of these conditions, apart from the empty list and the
// plain loopback.
TEST(Network, ReachableOnlyThroughAnUpLinkWithARoutableAddress) {
  const auto lo = iface("lo", true, true, true, {"127.0.0.1", "::1"});
  struct Case {
    const char* what;
    std::vector<NetworkInterface> list;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, false},
      {"loopback only", {lo}, false},
      {"ethernet", {lo, iface("eth0", true, true, false, {"192.168.1.4"})}, true},
      {"global IPv6", {iface("wlan0", true, true, false, {"fe80::1", "2001:db8::5"})}, true},
      {"down", {iface("eth0", false, false, false, {"192.168.1.4"})}, false},
      {"up without carrier", {iface("wlan0", true, false, false, {"10.0.0.2"})}, false},
      {"no address", {iface("eth0", true, true, false, {})}, false},
      {"link-local only",
       {iface("eth0", true, true, false, {"169.254.7.1", "fe80::2%eth0"})},
       false},
      {"loopback flag", {iface("lo1", true, true, true, {"10.1.1.1"})}, false},
  };
  // The case name is streamed into the message because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(network_reachable(c.list), c.expected) << c.what;
}

TEST(Network, ListsTheLoopbackAndTreatsAFailedListingAsOffline) {
  auto real = list_network_interfaces();
  // A fatal check, because the loop below dereferences the result.
  ASSERT_TRUE(real.ok()) << real.reason();
  bool saw_lo = false;
  for (const auto& n : *real) saw_lo = saw_lo || (n.name == "lo" && n.loopback);
  EXPECT_TRUE(saw_lo);

  LogCapture log;
  int calls = 0;
  // The lister is passed in, so a failure can be produced at will and its calls counted.
  LinuxNetworkReachability failing([&]() -> Result<std::vector<NetworkInterface>> {
    ++calls;
    return Result<std::vector<NetworkInterface>>::Error("getifaddrs failed: test");
  });
  EXPECT_FALSE(failing.reachable());
  EXPECT_FALSE(failing.reachable());
  // Both questions ran the lister, so the answer is not cached; only the log line is limited to
  // one.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(log.lines().size(), 1u);

  LinuxNetworkReachability online([] {
    return Result<std::vector<NetworkInterface>>(
        std::vector<NetworkInterface>{iface("eth0", true, true, false, {"10.0.0.7"})});
  });
  EXPECT_TRUE(online.reachable());
}

// --- Device id -------------------------------------------------------------------------------

class DeviceIdTest : public TempDir {};

// The sources are tried in the order given, and one whose content is not a machine id is passed
// over just like a missing one.
TEST_F(DeviceIdTest, FirstFileWithAMachineIdWins) {
  const fs::path etc = dir_ / "etc-machine-id", dbus = dir_ / "dbus-machine-id";
  struct Case {
    const char* what;
    std::optional<std::string> etc_text, dbus_text;
    std::string expected;
  };
  // In the first row both files hold a valid id, so the result proves the order. The third row's
  // second file has no newline at its end, so the newline is optional. The last row expects the id
  // in lower case.
  const std::vector<Case> cases = {
      {"first file", "0123456789abcdef0123456789abcdef\n", "ffffffffffffffffffffffffffffffff\n",
       "0123456789abcdef0123456789abcdef"},
      {"first missing", std::nullopt, "a1b2c3d4e5f60718293a4b5c6d7e8f90\n",
       "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
      {"first not initialised", "uninitialized\n", "a1b2c3d4e5f60718293a4b5c6d7e8f90",
       "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
      {"upper case", "A1B2C3D4E5F60718293A4B5C6D7E8F90\n", std::nullopt,
       "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
  };
  for (const auto& c : cases) {
    // Clears what the previous row left behind; otherwise "first missing" would find the first
    // row's file. Removing a file that does not exist is not an error here.
    fs::remove(etc);
    fs::remove(dbus);
    if (c.etc_text) write(etc, *c.etc_text);
    if (c.dbus_text) write(dbus, *c.dbus_text);
    auto id = LinuxDeviceId({etc.string(), dbus.string()}).device_id();
    ASSERT_TRUE(id.ok()) << c.what << ": " << id.reason();
    EXPECT_EQ(*id, c.expected) << c.what;
  }
}

TEST_F(DeviceIdTest, NoFileIsAClearErrorLoggedOnce) {
  const fs::path etc = dir_ / "missing", dbus = dir_ / "empty";
  // One path does not exist and the other holds nothing, so both ways of having no id are covered.
  write(dbus, "");
  LogCapture log;
  // The same object is asked twice: both calls must fail, but only one log line may appear.
  LinuxDeviceId source({etc.string(), dbus.string()});
  auto first = source.device_id();
  auto second = source.device_id();
  ASSERT_FALSE(first.ok());
  ASSERT_FALSE(second.ok());
  // The reason has to name both paths, so that a reader of the log knows where an id was looked
  // for.
  EXPECT_NE(first.reason().find(etc.string()), std::string::npos) << first.reason();
  EXPECT_NE(first.reason().find(dbus.string()), std::string::npos) << first.reason();
  EXPECT_EQ(log.lines().size(), 1u);
}

// --- URL opener ------------------------------------------------------------------------------

class UrlOpenerTest : public TempDir {
 protected:
  // PATH is narrowed to an empty folder, so a test cannot start the machine's real xdg-open; it
  // finds the recorder or nothing.
  void SetUp() override {
    TempDir::SetUp();
    bin_ = dir_ / "bin";
    fs::create_directory(bin_);
    env_.set("PATH", bin_.c_str());
  }
  // A stand-in xdg-open that writes its argument count and arguments, one per line.
  void install_recorder() {
    // The script resets PATH because it inherits the narrowed one, where sleep and mv would not be
    // found. It waits for the go file for 500 naps of 0.01 s, then notes "went" or "timeout".
    // Writing to a .part file and renaming it means recorded() cannot see a half-written result.
    write(bin_ / "xdg-open",
          "#!/bin/sh\n"
          "PATH=/usr/bin:/bin\n"
          "i=0\n"
          "while [ ! -e \"$UD_GO\" ] && [ $i -lt 500 ]; do i=$((i + 1)); sleep 0.01; done\n"
          "[ -e \"$UD_GO\" ] && went=went || went=timeout\n"
          "printf '%s\\n' \"$went\" \"$#\" \"$@\" > \"$UD_OUT.part\"\n"
          "mv \"$UD_OUT.part\" \"$UD_OUT\"\n",
          fs::perms::owner_all);
    // The script learns its file names through the environment, which it inherits from this
    // process through the opener.
    env_.set("UD_OUT", (dir_ / "out").c_str());
    env_.set("UD_GO", (dir_ / "go").c_str());
  }
  // Waits (a few seconds at most) for the recorder's output.
  std::string recorded() {
    // 1000 naps of 10 ms make about 10 s, longer than the script's own wait of about 5 s, so a
    // "timeout" result can still be read and shown.
    for (int i = 0; i < 1000 && !fs::exists(dir_ / "out"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the file never appeared, the stream fails to open and the result is an empty string,
    // which the comparison in the test reports.
    std::ifstream in(dir_ / "out");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Children of this process that ended and were not reaped.
  static int zombie_children() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      // Process folders in /proc have purely numeric names; everything else is skipped.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process may end between the listing and this read. The text is then empty, no
      // parenthesis is found, and the entry is skipped below.
      std::ifstream in(e.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      // The command name stands in parentheses and may itself contain spaces or a ')', so the
      // fields are counted from the last one.
      auto close = stat.rfind(')');
      if (close == std::string::npos || close + 4 > stat.size()) continue;
      // For "123 (sh) Z 45" the parenthesis closes at index 7, the state 'Z' is at 9 and the
      // parent's id starts at 11.
      char state = stat[close + 2];
      long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
      if (state == 'Z' && ppid == getpid()) ++n;
    }
    return n;
  }

  // Destroyed after TearDown, which puts PATH and the recorder's variables back for the next test.
  EnvGuard env_;
  fs::path bin_;
};

TEST_F(UrlOpenerTest, PassesTheAddressAsOneArgumentWithoutAShellAndDoesNotWait) {
  install_recorder();
  // The address holds a space, '&', both forms of command substitution and both quotes. A shell
  // would split it or run the touch commands, leaving files that the checks below look for.
  const std::string url = "https://example.com/a b?x=1&y=$(touch " + (dir_ / "pwned").string() +
                          ");`touch " + (dir_ / "pwned2").string() + "`'\"";
  LogCapture log;
  ASSERT_TRUE(LinuxUrlOpener().open(url).ok());
  // The opener is still waiting for this file: open() returned without waiting for it.
  std::ofstream(dir_ / "go") << "go";
  // "went" means the script saw the go file, which is created only after open() returned; had
  // open() waited, the script would have written "timeout". The 1 is the argument count, so the
  // space did not split the address.
  EXPECT_EQ(recorded(), "went\n1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
  int zombies = 1;
  // Reaping may come slightly after the script's output, so this polls for up to about 5 s instead
  // of checking once.
  for (int i = 0; i < 500 && (zombies = zombie_children()) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombies, 0) << "the opener was not reaped";
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(UrlOpenerTest, MissingXdgOpenIsAClearError) {
  LogCapture log;
  Status s = LinuxUrlOpener().open("https://example.com/");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("xdg-open was not found"), std::string::npos) << s.reason();
  // Fatal, because the next lines index the first entry.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("xdg-open"), std::string::npos);
  EXPECT_NE(log.lines()[0].find("https://example.com/"), std::string::npos);
}

TEST_F(UrlOpenerTest, RefusesWhatIsNotAnAddress) {
  install_recorder();
  // The go file is there from the start, so a recorder started by mistake would write its output
  // at once instead of waiting.
  std::ofstream(dir_ / "go") << "go";
  for (std::string bad : {std::string(), std::string("--help"), std::string("-x https://a.b/"),
                          std::string("/etc/passwd"), std::string("example.com"),
                          std::string("https://a.b/\nx"), std::string("https://a\0b", 11)}) {
    // A new capture for each address, so the count of one line applies to that address alone.
    LogCapture log;
    EXPECT_FALSE(is_openable_url(bad)) << bad;
    EXPECT_FALSE(LinuxUrlOpener().open(bad).ok()) << bad;
    EXPECT_EQ(log.lines().size(), 1u) << bad;
  }
  // Other schemes than http and https are accepted too.
  EXPECT_TRUE(is_openable_url("market://details?id=com.example.game"));
  // Gives a wrongly started recorder time to leave its output before the check that there is none.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(dir_ / "out")) << "the opener ran for a refused address";
}

// --- Device ----------------------------------------------------------------------------------

class DeviceTest : public TempDir {};

TEST_F(DeviceTest, TouchesNoDiskBeforeFirstUse) {
  const fs::path data = dir_ / "data";
  Device device(data.string());
  // The path is known before anything is created; asking for it must not make the folder.
  EXPECT_EQ(device.preferences().path(), (data / "prefs.db").string());
  EXPECT_FALSE(fs::exists(data));
  device.protected_preferences().set_string("Save_First", "OK");
  device.preferences().set_int("gold", 9);
  // One flush of the plain preferences also saves the protected value set above, as the second
  // Device shows.
  ASSERT_TRUE(device.preferences().flush().ok());
  Device again(data.string());
  EXPECT_EQ(again.preferences().get_int("gold"), 9);
  EXPECT_EQ(again.protected_preferences().get_string("Save_First", "NO"), "OK");
}

TEST_F(DeviceTest, DefaultFolderFollowsXdgThenHome) {
  EnvGuard env;
  env.set("HOME", (dir_ / "home").c_str());
  env.set("XDG_DATA_HOME", (dir_ / "xdg").c_str());
  EXPECT_EQ(Device().preferences().path(), (dir_ / "xdg" / "undead-days" / "prefs.db").string());
  // A relative XDG_DATA_HOME is treated as if it were unset, so the folder under HOME is used.
  env.set("XDG_DATA_HOME", "relative/is/ignored");
  EXPECT_EQ(Device().preferences().path(),
            (dir_ / "home" / ".local" / "share" / "undead-days" / "prefs.db").string());
  env.set("XDG_DATA_HOME", nullptr);
  // The same folder is expected for an unset variable, this time asked from default_data_dir()
  // directly.
  EXPECT_EQ(*default_data_dir(), (dir_ / "home" / ".local" / "share" / "undead-days").string());
}

TEST_F(DeviceTest, TestDoublesReplaceTheSeamsAndNullRestoresLinux) {
  Device device((dir_ / "data").string());
  auto language = std::make_unique<FakeSystemLanguage>(SystemLanguage::ChineseTraditional);
  auto network = std::make_unique<FakeNetworkReachability>(false);
  auto id = std::make_unique<FakeDeviceId>("a1b2c3d4e5f6a1b2c3d4e5f6a1b2c3d4");
  auto opener = std::make_unique<FakeUrlOpener>();
  // Raw pointers are taken before the doubles are moved into the device, which owns them from then
  // on; they let the test steer the doubles afterwards.
  auto* language_p = language.get();
  auto* network_p = network.get();
  auto* id_p = id.get();
  auto* opener_p = opener.get();
  device.set_language_source(std::move(language));
  device.set_network(std::move(network));
  device.set_device_id_source(std::move(id));
  device.set_url_opener(std::move(opener));

  EXPECT_EQ(device.system_language(), SystemLanguage::ChineseTraditional);
  language_p->set(SystemLanguage::French);
  EXPECT_EQ(device.system_language(), SystemLanguage::French);
  // Two questions, two calls: the device asks its source each time, so a language changed while
  // running is noticed.
  EXPECT_EQ(language_p->calls(), 2);
  EXPECT_FALSE(device.network_reachable());
  network_p->set(true);
  EXPECT_TRUE(device.network_reachable());
  EXPECT_EQ(network_p->calls(), 2);
  EXPECT_EQ(*device.device_id(), "a1b2c3d4e5f6a1b2c3d4e5f6a1b2c3d4");
  id_p->set_error("no id here");
  EXPECT_EQ(device.device_id().reason(), "no id here");
  EXPECT_TRUE(device.open_url("https://example.com/review").ok());
  opener_p->set_error("offline");
  EXPECT_FALSE(device.open_url("market://details?id=x").ok());
  // The double records an address even when it is set to fail, so both calls appear, in order.
  EXPECT_EQ(opener_p->opened(),
            (std::vector<std::string>{"https://example.com/review", "market://details?id=x"}));

  // Back to the real opener, which finds no xdg-open on an empty PATH.
  EnvGuard env;
  fs::create_directory(dir_ / "empty");
  env.set("PATH", (dir_ / "empty").c_str());
  LogCapture log;
  // opener_p is not used past this point, since the double it points to has been replaced.
  device.set_url_opener(nullptr);
  Status s = device.open_url("https://example.com/");
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("xdg-open"), std::string::npos) << s.reason();
}

}  // namespace
}  // namespace ud
