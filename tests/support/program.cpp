// The game program as a separate process, and its screenshots.
#include "support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// Runs the game, an X server, a window manager and short commands as real processes, and reads
// what they leave: exit codes, output and screenshots. The long-running ones start in a
// constructor and are stopped and reaped in the destructor, so a test that ends early leaves none
// behind. The game writes its output to files that are read afresh on every query, so a test can
// watch the log while the game runs. Screenshots are loaded into a Picture, whose methods measure
// colours so that tests need not compare exact images.
extern char** environ;

namespace ud::test {

// Output goes to a temporary file, not a pipe, so a command that prints a lot cannot block on a
// full pipe while this waits for its end. Returns the exit code, or -1 when the command could not
// start or was ended by a signal.
int run_command(const std::vector<std::string>& args, std::string& output) {
  char path[] = "/tmp/ud-command-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Both streams share one open file and so one write position; neither overwrites the other.
  posix_spawn_file_actions_adddup2(&files, fd, 1);
  posix_spawn_file_actions_adddup2(&files, fd, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  close(fd);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  std::ifstream in(path, std::ios::binary);
  output.assign(std::istreambuf_iterator<char>(in), {});
  unlink(path);
  if (spawned != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::string program_path() { return std::string(UD_BINARY_DIR) + "/undead-days"; }

Program::Program(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& given)
    : out_(dir + "/stdout"), err_(dir + "/stderr") {
  // Each run's session journals stay in its own folder, so that one test's killed game is not
  // the next one's unclean end.
  std::vector<std::string> env = given;
  if (std::none_of(env.begin(), env.end(), [](const std::string& v) { return v.rfind("XDG_STATE_HOME=", 0) == 0; }))
    env.push_back("XDG_STATE_HOME=" + dir + "/xdg-state");
  std::vector<std::string> vars;
  // The name keeps its equals sign, so an entry with nothing after the sign is exactly as long as
  // its name.
  auto name_of = [](const std::string& v) { return v.substr(0, v.find('=') + 1); };
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& o) { return name_of(o) == name_of(v); });
    if (!replaced) vars.push_back(v);
  }
  // A given entry without a value removes the variable: DISPLAY= has kept the inherited one out
  // above and is itself skipped here.
  for (const std::string& v : env)
    if (v.size() > name_of(v).size()) vars.push_back(v);
  const std::string program = program_path();
  std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only now that the list is complete, because adding a string could move the
  // others.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

Program::~Program() {
  // Once wait() has reaped the process its number may belong to another one, so it must not be
  // signalled again.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Program::wait(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // An end by signal is told as a shell does it: SIGKILL, number 9, gives 137. On a timeout
      // the result is -1 and the process runs on, so wait() can be called again.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Reads the whole log about every 20 ms until the text appears. With zero seconds it returns false
// without looking.
bool Program::log_shows(const std::string& text, double seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (stderr_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int Program::log_count(const std::string& text) const {
  std::string log = stderr_text();
  int n = 0;
  // Matches do not overlap: the search goes on after the end of each one, so "aa" is found twice
  // in "aaaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

void Program::signal(int sig) const { kill(pid_, sig); }
std::string Program::stderr_text() const { return read_file(err_); }
std::string Program::stdout_text() const { return read_file(out_); }

uint32_t Picture::at(Vec2 p) const {
  // Points have y up while the rows are stored from the top: in a picture 100 high, y 0 reads row
  // 99. Points outside take the nearest edge pixel.
  int x = std::clamp(static_cast<int>(p.x), 0, w - 1), y = std::clamp(h - 1 - static_cast<int>(p.y), 0, h - 1);
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
  return (uint32_t{px[i]} << 16) | (uint32_t{px[i + 1]} << 8) | px[i + 2];
}

uint32_t Picture::most_common() const {
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i + 2 < px.size(); i += 3) ++counts[(uint32_t{px[i]} << 16) | (uint32_t{px[i + 1]} << 8) | px[i + 2]];
  uint32_t best = 0;
  int most = 0;
  for (auto& [c, k] : counts)
    if (k > most) most = k, best = c;
  return best;
}

double Picture::variance() const {
  double sum = 0, sum2 = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    // The usual luma weights add up to 1, so brightness stays within 0 to 255.
    double v = 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
    sum += v;
    sum2 += v * v;
  }
  const double n = static_cast<double>(px.size() / 3);
  // Mean of the squares less the square of the mean: a picture of one colour gives about 0, one
  // half black and half white 32512.5 - 16256.25 = 16256.25.
  return n > 0 ? sum2 / n - (sum / n) * (sum / n) : 0;
}

double Picture::share_differing(float x, float y, float rw, float rh, uint32_t c, int gap) const {
  int total = 0, differing = 0;
  for (int yy = static_cast<int>(y); yy < static_cast<int>(y + rh); ++yy)
    for (int xx = static_cast<int>(x); xx < static_cast<int>(x + rw); ++xx) {
      // Pixels outside the picture are not counted at all, so a rectangle partly off the edge is
      // judged by its visible part; with none visible the share is 0.
      if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
      ++total;
      differing += channel_gap(at({static_cast<float>(xx), static_cast<float>(yy)}), c) > gap ? 1 : 0;
    }
  return total ? static_cast<double>(differing) / total : 0;
}

Picture load_picture(const std::string& path) {
  Picture p;
  int n = 0;
  // The last argument asks for three channels whatever the file holds, which the three-byte steps
  // elsewhere rely on. A file that cannot be read gives a picture without pixels.
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (!data) return p;
  p.px.assign(data, data + static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
  stbi_image_free(data);
  return p;
}

// The largest difference in one channel, not a sum: 0x102030 against 0x152010 differs by 5, 0 and
// 32, so the gap is 32.
int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {0, 8, 16})
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return gap;
}

bool set_immutable(const std::string& dir, bool on) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that only the immutable bit changes. While it is set no
  // entry can be made or removed in the folder, so it has to be cleared before the folder is
  // deleted.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Xvfb picks a free display number itself and writes it to descriptor 3 once it is ready, so the
  // read below also waits for the server to come up.
  posix_spawn_file_actions_adddup2(&files, fds[1], 3);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  if (posix_spawnp(&pid_, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
  // This copy of the write end must be closed before reading; otherwise a server that dies without
  // a word would leave the read waiting forever.
  close(fds[1]);
  char buf[16] = {};
  ssize_t n = pid_ > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;
  close(fds[0]);
  // Drops the newline after the number: "99" and a newline, three bytes, become ":99".
  if (n > 0) display_ = ":" + std::string(buf, static_cast<size_t>(n - (buf[n - 1] == '\n' ? 1 : 0)));
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    // SIGTERM, unlike SIGKILL, lets the server remove its lock file and socket.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

WindowManager::WindowManager(const std::string& display) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
  env_text.push_back("DISPLAY=" + display);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  if (posix_spawnp(&pid_, "openbox", &files, nullptr, const_cast<char**>(argv), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace ud::test
