// Writes and reads the enciphered weapon file (assets/110_DataFile/encry_Weapon) under the data
// cipher's key and IV (UNDEAD_DAYS_DATA_KEY / _IV or the config file, else the build's own).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "actors/encryption_script.h"
#include "content/weapon_models.h"
#include "platform/codec.h"

namespace {

// Converts the weapon file between plain JSON and its enciphered text, and builds that JSON from
// the weapon models' table. main picks one command by name and hands it an input and an output
// path. Each command reads the whole input, checks or converts it in memory and calls write_file
// last, so a failure on the way leaves the output untouched. Errors travel as results up to the
// command, where fail prints them and supplies the exit status.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: weapon-table COMMAND ARGS\n"
    "  encrypt IN.json OUT          encipher a JSON file into the weapon file format\n"
    "                               (Base64 text of AES-256-CBC with PKCS#7 padding)\n"
    "  decrypt IN OUT.json          decipher a weapon file back to its JSON\n"
    "  export-models MODELS.json OUT.json\n"
    "                               write the [[index, name, type, reload kind], ...] rows of\n"
    "                               the weapon models' table, ready for encrypt; the whole\n"
    "                               table is checked first, its models' clip lengths included\n"
    "  --help                       this text\n"
    "The key and IV come from UNDEAD_DAYS_DATA_KEY and UNDEAD_DAYS_DATA_IV (hex), or from the\n"
    "file named by UNDEAD_DAYS_CONFIG, else the build's defaults.\n"
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong usage.\n";

// Reads the whole file unchanged, in binary mode. An empty file gives an empty string and not an
// error, so judging the content is left to the caller.
ud::Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ud::Result<std::string>::Error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return ud::Result<std::string>::Error("cannot read " + path);
  return s.str();
}

// Writes beside the target and renames, so a failed run leaves the old file whole.
ud::Status write_file(const std::string& path, const std::string& content) {
  // Placed in the target's own folder, so the rename stays within one file system and can replace
  // the old file in one step.
  const std::string temp = path + ".part";
  {
    // The inner scope closes the stream before the rename, so the file is complete when it takes
    // the target's name.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return ud::Status::Error("cannot write " + temp);
    out << content;
    // Forces buffered data out now, so that a full disk shows in the stream's state at the check
    // below.
    out.flush();
    if (!out) return ud::Status::Error("cannot write " + temp);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // Clears away the partial file. This reuses ec, which is fine because the message does not
    // draw on it.
    std::filesystem::remove(temp, ec);
    return ud::Status::Error("cannot replace " + path);
  }
  return ud::Status::Ok();
}

// Returns the status as well, so that a command can print and leave in one statement.
int fail(const std::string& reason) {
  std::fprintf(stderr, "weapon-table: %s\n", reason.c_str());
  return kFailed;
}

int encrypt(const std::string& in, const std::string& out) {
  auto text = read_file(in);
  if (!text) return fail(text.reason());
  // The game parses what it deciphers, so a typo is caught here rather than at the next start.
  if (auto json = ud::Json::parse(*text); !json) return fail(in + ": " + json.reason());
  // Enciphers the text as it was read, not the parsed document, so spacing and key order come back
  // unchanged from decrypt.
  auto cipher = ud::EncryptionScript::get_StringEncrypt(*text);
  if (!cipher) return fail(in + ": " + cipher.reason());
  if (auto s = write_file(out, *cipher + "\n"); !s) return fail(s.reason());
  return 0;
}

// Unlike encrypt, does not parse the JSON: whatever deciphers without an error is written as it
// is.
int decrypt(const std::string& in, const std::string& out) {
  auto text = read_file(in);
  if (!text) return fail(text.reason());
  auto plain = ud::EncryptionScript::get_StringDecrypt(*text);
  if (!plain) return fail(in + ": " + plain.reason());
  if (auto s = write_file(out, *plain); !s) return fail(s.reason());
  return 0;
}

int export_models(const std::string& in, const std::string& out) {
  auto text = read_file(in);
  if (!text) return fail(text.reason());
  ud::content::WeaponModelTable table = ud::content::parse_weapon_models(*text);
  // A part of the table would ship a weapon file that silently lacks guns.
  if (!table.status) return fail(in + ": " + table.status.reason());
  // A table without rows can parse without an error, but would produce an empty weapon list.
  if (table.rows.empty()) return fail(in + ": the table has no rows");
  std::string json = "[\n";
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const auto& r = table.rows[i];
    // The columns are told apart by position alone, so the order of these pushes is part of the
    // format.
    ud::Json row = ud::Json::array();
    row.push_back(ud::Json::integer(r.index));
    row.push_back(ud::Json::string(r.name));
    row.push_back(ud::Json::string(r.weapon_type));
    row.push_back(ud::Json::string(r.reload_type));
    // Each row is dumped on its own line, with a comma after all but the last, since JSON allows
    // no trailing comma: two rows end in ",\n" and "\n".
    json += "  " + row.dump() + (i + 1 < table.rows.size() ? ",\n" : "\n");
  }
  json += "]\n";
  if (auto s = write_file(out, json); !s) return fail(s.reason());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Searched before the count is checked, so --help works in any position and with any number of
  // arguments.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      return 0;
    }
  }
  // Three means the command and its two files. The count is checked before the name, so an unknown
  // command is reported as such only when two more arguments follow it.
  if (args.size() != 3) {
    std::fputs(args.empty() ? "weapon-table: no command\n" : "weapon-table: a command takes two files\n", stderr);
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  const std::string& command = args[0];
  if (command == "encrypt") return encrypt(args[1], args[2]);
  if (command == "decrypt") return decrypt(args[1], args[2]);
  if (command == "export-models") return export_models(args[1], args[2]);
  std::fprintf(stderr, "weapon-table: unknown command \"%s\"\n", command.c_str());
  std::fputs(kUsageText, stderr);
  return kUsage;
}
