// The Linux package query: an app is installed when the desktop has an entry to launch it by.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/os/linux/device_linux.h"

namespace ud {

namespace {

// The folders of a colon-separated XDG list that are absolute paths (the rules ignore others).
void add_absolute(std::vector<std::string>& out, std::string_view list, std::string_view below) {
  while (true) {
    size_t colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string path(dir);
      if (path.back() != '/') path += '/';
      out.push_back(path + std::string(below));
    }
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

// A name that stays inside its folder: no '/', no "..", nothing a desktop would not name a file.
bool is_desktop_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '.') return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> xdg_application_dirs() {
  std::vector<std::string> out;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && data_home[0] == '/')
    add_absolute(out, data_home, "applications");
  else if (home && home[0] == '/')
    add_absolute(out, std::string(home) + "/.local/share", "applications");
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  add_absolute(out, data_dirs && *data_dirs ? data_dirs : "/usr/local/share/:/usr/share/", "applications");
  return out;
}

Result<bool> LinuxPackageQuery::installed(std::string_view id) {
  auto fail = [&](std::string reason) {
    if (reason != last_failure_) log_warning("package query: " + reason);
    last_failure_ = reason;
    return Result<bool>::Error(std::move(reason));
  };
  if (!is_desktop_id(id))
    return fail("\"" + std::string(id.substr(0, 80)) + "\" is not a package identifier");
  std::string unreadable;
  for (const std::string& dir : dirs_.empty() ? xdg_application_dirs() : dirs_) {
    std::string path = dir + "/" + std::string(id) + ".desktop";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) {
        last_failure_.clear();
        return true;
      }
      continue;
    }
    if (errno != ENOENT && errno != ENOTDIR && unreadable.empty())
      unreadable = path + ": " + std::strerror(errno);
  }
  // An entry behind a folder that cannot be read may be there: say so rather than "no".
  if (!unreadable.empty()) return fail("cannot tell whether " + std::string(id) + " is installed: " + unreadable);
  last_failure_.clear();
  return false;
}

}  // namespace ud
