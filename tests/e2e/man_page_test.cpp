// The man page and --help list every option of the README's table of the program, so that a new
// option cannot reach one and not the others.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/program.h"

namespace {

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The option that starts `line` after `prefix` ("--name", up to a space, a quote or a backtick),
// or "" when the line does not start so.
std::string option_after(const std::string& line, const std::string& prefix) {
  if (line.rfind(prefix + "--", 0) != 0) return "";
  const size_t from = prefix.size();
  const size_t to = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", from);
  return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The options named in the first column of the README's table ("| `--seed S` | ...").
std::set<std::string> readme_options() {
  std::istringstream readme(text_of(std::string(UD_SOURCE_DIR) + "/README.md"));
  std::set<std::string> out;
  for (std::string line; std::getline(readme, line);)
    if (std::string option = option_after(line, "| `"); !option.empty()) out.insert(option);
  return out;
}

// The options the man page sets in bold as items (".B \-\-name", ".BI \-\-name ..."), with its
// escapes undone.
std::set<std::string> man_options() {
  std::string man = text_of(std::string(UD_SOURCE_DIR) + "/packaging/undead-days.6.in");
  for (size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
  std::istringstream lines(man);
  std::set<std::string> out;
  for (std::string line; std::getline(lines, line);)
    for (const char* prefix : {".B ", ".BI "})
      if (std::string option = option_after(line, prefix); !option.empty()) out.insert(option);
  return out;
}

TEST(ManPage, ListsEveryOptionOfTheReadmeAndHelpDoesToo) {
  const std::set<std::string> readme = readme_options();
  ASSERT_GT(readme.size(), 15u) << "the README's option table was not found";
  const std::set<std::string> man = man_options();
  std::string help;
  ASSERT_EQ(ud::test::run_command({ud::test::program_path(), "--help"}, help), 0) << help;
  for (const std::string& option : readme) {
    EXPECT_TRUE(man.count(option)) << option << " is in the README's table but not in the man page";
    EXPECT_NE(help.find("  " + option), std::string::npos) << option << " is in the README's table but not in --help";
  }
  for (const std::string& option : man)
    EXPECT_TRUE(readme.count(option) || option == "--as") << option << " is in the man page but not in the README";
}

}  // namespace
