// Loading the language text tables and the enciphered weapon table.
#include "actors/alldata.h"

#include <charconv>
#include <limits>
#include <set>

#include "actors/encryption_script.h"
#include "platform/engine.h"

namespace ud {

const std::array<std::string, ALLDATA::kLanguageCount> ALLDATA::Language_Kind = {
    "en", "kr", "jp", "zhhans", "zhhant", "pt", "es", "id", "fr", "de", "it", "ru", "th", "tr", "vi"};

std::optional<std::array<std::optional<ALLDATA::TextTable>, ALLDATA::kLanguageCount>> ALLDATA::TEXT_DATA;
std::map<int, WEAPON_DATA_CLASS> ALLDATA::WEAPON_DATA;

std::optional<int64_t> json_lenient_int(const Json& v) {
  if (v.is_integer()) return v.as_integer();
  if (v.is_number()) return static_cast<int64_t>(v.as_number());
  if (v.is_string()) {
    std::string s = v.as_string();
    int64_t n = 0;
    auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (err == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
  }
  return std::nullopt;
}

std::string json_lenient_text(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.as_string();
  return v.dump();
}

std::optional<Json> ALLDATA::Text_Data_Non_Decrypt_Load(const std::string& path) {
  auto text = Engine::current().read_text(path);
  if (!text) return std::nullopt;
  auto json = Json::parse(*text);
  if (!json) {
    log_error("data file " + path + " is not JSON: " + json.reason());
    return std::nullopt;
  }
  if (json->is_null()) return std::nullopt;
  if (!json->is_array()) {
    log_error("data file " + path + " holds no array");
    return std::nullopt;
  }
  if (json->size() == 0) return std::nullopt;
  return std::move(*json);
}

void ALLDATA::Make_Text_Data_Init() {
  if (TEXT_DATA) return;
  TEXT_DATA.emplace();
  for (int i = 0; i < kLanguageCount; ++i) {
    TextTable& table = (*TEXT_DATA)[static_cast<size_t>(i)].emplace();
    const std::string path = "111_LanguageFile/" + Language_Kind[static_cast<size_t>(i)] + "/TextData";
    auto rows = Text_Data_Non_Decrypt_Load(path);
    if (!rows) return;  // this language stays empty and the later ones absent
    for (size_t r = 0; r < rows->size(); ++r) {
      Json row = rows->at(r);
      auto idx = json_lenient_int(row.get("IDX"));
      if (!row.is_object() || !idx || !row.contains("Text")) {
        log_error(path + ": entry " + std::to_string(r) + " lacks a whole-number \"IDX\" or a \"Text\"");
        break;
      }
      int key = static_cast<int>(*idx);
      if (table.count(key)) {
        log_error(path + ": index " + std::to_string(key) + " stands twice");
        break;
      }
      table[key] = {key, json_lenient_text(row.get("Text"))};
    }
  }
}

Result<std::optional<Json>> ALLDATA::Text_Data_Load(const std::string& path) {
  using Rows = std::optional<Json>;
  auto text = Engine::current().read_text(path);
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
  if (!*rows) {
    log_error("무기 데이터 로드 실패");
    return Status::Error("무기 데이터 로드 실패");
  }
  const Json& table = **rows;
  std::set<int> seen;
  for (size_t r = 0; r < table.size(); ++r) {
    Json row = table.at(r);
    const std::string where = "row " + std::to_string(r);
    if (!row.is_array()) return fail(where + " is not an array");
    if (row.size() < 4)
      return fail(where + " has " + std::to_string(row.size()) +
                  " elements; index, name, type and reload kind are needed");
    auto idx = json_lenient_int(row.at(0));
    if (!idx || *idx < std::numeric_limits<int>::min() || *idx > std::numeric_limits<int>::max())
      return fail(where + ": the index is not a whole number");
    const int key = static_cast<int>(*idx);
    if (!seen.insert(key).second) return fail(where + ": index " + std::to_string(key) + " stands twice");
    // A second load of the file replaces what the first one read rather than failing on it.
    WEAPON_DATA[key] = {key, json_lenient_text(row.at(1)), json_lenient_text(row.at(2)),
                        json_lenient_text(row.at(3))};
  }
  return Status::Ok();
}

void ALLDATA::Clear() {
  TEXT_DATA.reset();
  WEAPON_DATA.clear();
}

}  // namespace ud
