// Loading the language text tables and the enciphered weapon table.
#include "actors/alldata.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "actors/encryption_script.h"
#include "platform/engine.h"

namespace ud {

// Fills two static stores from packaged files: one text table per language, from plain JSON, and
// the weapon table, from enciphered JSON. Each loader first has a reader turn its file into a
// non-empty JSON array, then checks and stores the rows one by one, reading indices and texts
// through the two lenient converters. A faulty row ends its file, and the rows stored before it
// stay. The text tables are built once and their status is remembered until Clear(), while the
// weapon table can be loaded again over itself.
const std::array<std::string, ALLDATA::kLanguageCount> ALLDATA::Language_Kind = {
    "en", "kr", "jp", "zhhans", "zhhant", "pt", "es", "id", "fr", "de", "it", "ru", "th", "tr", "vi"};


std::optional<int> json_lenient_int(const Json& v) {
  int n = 0;
  auto whole = [&n](const std::string& s) {
    auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The parse must use up the whole string, so "12" and "-3" pass while "12a", " 12" and "+12"
    // are refused.
    return !s.empty() && err == std::errc() && end == s.data() + s.size();
  };
  // An integer's own digits, so one past the range of int is refused rather than wrapped.
  if (v.is_integer()) return whole(v.dump()) ? std::optional<int>(n) : std::nullopt;
  if (v.is_number()) {
    const double d = v.as_number();
    // Both limits of int are exact as doubles, so these comparisons are exact too. They must come
    // before the cast, which is undefined for a value out of range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
      return std::nullopt;
    return static_cast<int>(d);
  }
  if (v.is_string()) return whole(v.as_string()) ? std::optional<int>(n) : std::nullopt;
  return std::nullopt;
}

std::string json_lenient_text(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.as_string();
  return v.dump();
}

namespace {
// The rows of a plain JSON file; nothing when there are none to read, an error (to follow the
// file's name) when its text is no JSON array.
Result<std::optional<Json>> Read_Plain_Rows(Engine& engine, const std::string& path) {
  using Rows = std::optional<Json>;
  auto text = engine.read_text(path);
  if (!text) return Rows();
  auto json = Json::parse(*text);
  if (!json) return Result<Rows>::Error("is not JSON: " + json.reason());
  if (json->is_null()) return Rows();
  if (!json->is_array()) return Result<Rows>::Error("holds no array");
  if (json->size() == 0) return Rows();
  return Rows(std::move(*json));
}
}  // namespace

std::optional<Json> ALLDATA::Text_Data_Non_Decrypt_Load(const std::string& path) {
  auto rows = Read_Plain_Rows(engine_, path);
  if (!rows) {
    log_error("data file " + path + " " + rows.reason());
    return std::nullopt;
  }
  return std::move(*rows);
}

Status ALLDATA::Make_Text_Data_Init() {
  if (TEXT_DATA) return s_Text_Data_Status;
  TEXT_DATA.emplace();
  s_Text_Data_Status = Status::Ok();
  for (int i = 0; i < kLanguageCount; ++i) {
    TextTable& table = (*TEXT_DATA)[static_cast<size_t>(i)].emplace();
    const std::string& code = Language_Kind[static_cast<size_t>(i)];
    const std::string path = "111_LanguageFile/" + code + "/TextData";
    // English is what every other language falls back on: without it there is nothing to show.
    auto english_fails = [&](const std::string& what) {
      if (i == 0) s_Text_Data_Status = Status::Error("the English text table " + path + " " + what);
    };
    auto read = Read_Plain_Rows(engine_, path);
    if (!read || !*read) {
      // One line for the file: English's goes up with the status, another's is logged here.
      if (i == 0)
        s_Text_Data_Status = Status::Error("the English text table " + path + " " +
                                           (read ? std::string("is missing or empty") : read.reason()));
      else
        log_warning("data file " + path + " " + (read ? std::string("cannot be read") : read.reason()) + ": " +
                    code + " and the languages after it show English");
      break;  // this language stays empty and the later ones absent
    }
    std::optional<Json>& rows = *read;
    for (size_t r = 0; r < rows->size(); ++r) {
      Json row = rows->at(r);
      auto key = json_lenient_int(row.get("IDX"));
      if (!row.is_object() || !key || !row.contains("Text")) {
        const std::string fault = "entry " + std::to_string(r) +
                                  " lacks an \"IDX\" that is a whole number in the range of int, or a \"Text\"";
        log_error(path + ": " + fault);
        english_fails("has a faulty " + fault + "; the entries after it are missing");
        break;
      }
      if (table.count(*key)) {
        log_error(path + ": index " + std::to_string(*key) + " stands twice");
        english_fails("repeats index " + std::to_string(*key) + "; the entries after it are missing");
        break;
      }
      table[*key] = {*key, json_lenient_text(row.get("Text"))};
    }
  }
  Check_Text_Tables_Agree();
  return s_Text_Data_Status;
}

void ALLDATA::Check_Text_Tables_Agree() {
  // The same index is the same message in every language: a text one table has and another
  // lacks is a fault of the one that lacks it, said once here rather than at every lookup.
  const TextTable& english = *(*TEXT_DATA)[0];
  for (int i = 1; i < kLanguageCount; ++i) {
    const auto& slot = (*TEXT_DATA)[static_cast<size_t>(i)];
    if (!slot || slot->empty()) break;
    const std::string path = "111_LanguageFile/" + Language_Kind[static_cast<size_t>(i)] + "/TextData";
    std::vector<int> lacking, english_lacks;
    for (const auto& [index, text] : english)
      if (!slot->count(index)) lacking.push_back(index);
    for (const auto& [index, text] : *slot)
      if (!english.count(index)) english_lacks.push_back(index);
    auto listed = [](const std::vector<int>& v) {
      std::string out;
      for (size_t k = 0; k < v.size() && k < 8; ++k) out += (k ? ", " : "") + std::to_string(v[k]);
      return out + (v.size() > 8 ? ", ..." : "");
    };
    if (!lacking.empty())
      log_warning(path + " lacks " + std::to_string(lacking.size()) + " of the texts English has (" + listed(lacking) +
                  "); looking them up in " + Language_Kind[static_cast<size_t>(i)] + " fails");
    if (!english_lacks.empty() && s_Text_Data_Status)
      s_Text_Data_Status = Status::Error("the English text table 111_LanguageFile/en/TextData lacks " +
                                         std::to_string(english_lacks.size()) + " texts that " + path + " has (" +
                                         listed(english_lacks) + ")");
  }
}

Result<std::optional<Json>> ALLDATA::Text_Data_Load(const std::string& path) {
  using Rows = std::optional<Json>;
  auto text = engine_.read_text(path);
  if (!text) return Rows();
  auto plain = EncryptionScript::get_StringDecrypt(*text);
  if (!plain) return plain.status();
  auto json = Json::parse(*plain);
  if (!json) return json.status();
  if (json->is_null()) return Rows();
  if (!json->is_array()) return Result<Rows>::Error("the deciphered JSON holds no array");
  if (json->size() == 0) return Rows();
  return Rows(std::move(*json));
}

Status ALLDATA::Weapon_Data_Init() {
  const std::string path = kWeaponDataPath;
  auto fail = [&](const std::string& reason) {
    log_error("weapon table " + path + ": " + reason);
    return Status::Error(reason);
  };
  auto rows = Text_Data_Load(path);
  if (!rows) return fail(rows.reason());
  // The Result was tested above; this tests the optional inside it, which is empty when there was
  // nothing to read.
  if (!*rows) {
    log_error("무기 데이터 로드 실패");
    return Status::Error("무기 데이터 로드 실패");
  }
  const Json& table = **rows;
  // Holds the indices of this load only, so a repeat within the file is a fault while an index
  // left by an earlier load is not.
  std::set<int> seen;
  for (size_t r = 0; r < table.size(); ++r) {
    Json row = table.at(r);
    const std::string where = "row " + std::to_string(r);
    if (!row.is_array()) return fail(where + " is not an array");
    // Elements past the fourth are ignored.
    if (row.size() < 4)
      return fail(where + " has " + std::to_string(row.size()) +
                  " elements; index, name, type and reload kind are needed");
    auto idx = json_lenient_int(row.at(0));
    if (!idx) return fail(where + ": the index is not a whole number in the range of int");
    const int key = *idx;
    if (!seen.insert(key).second) return fail(where + ": index " + std::to_string(key) + " stands twice");
    // A second load of the file replaces what the first one read rather than failing on it.
    WEAPON_DATA[key] = {key, json_lenient_text(row.at(1)), json_lenient_text(row.at(2)),
                        json_lenient_text(row.at(3))};
  }
  return Status::Ok();
}

// References into the tables dangle after this, so holders must look their entries up again.
void ALLDATA::Clear() {
  TEXT_DATA.reset();
  s_Text_Data_Status = Status::Ok();
  WEAPON_DATA.clear();
}

}  // namespace ud
