// The scene's configured values from assets/config/game_settings.json: prices, unlock days,
// rewards, the version text, the review address and the ten day tables of zombie kinds.
#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/scene_parts.h"
#include "core/link_script.h"
#include "platform/codec.h"
#include "platform/version.h"

namespace ud::content {
namespace {

// Turns a JSON text into field values on a Link_Script, one setting at a time, so a bad value
// costs only itself. load_game_settings fetches the text and passes it to apply_game_settings,
// which refuses anything but an object, warns about unknown keys, then runs one setter per key.
// The setters share a pattern: an absent key changes nothing, and a value is checked in full
// before its field is written. No state is kept here, so the fields must already hold their
// defaults.
constexpr const char* kWhere = "game settings: ";

// The range is tested on the 64-bit value before the cast, so 2147483648 yields nullopt instead of
// a changed number. min itself is accepted.
std::optional<int> whole(const Json& v, int min) {
  if (!v.is_integer()) return std::nullopt;
  int64_t n = v.as_integer();
  if (n < min || n > INT_MAX) return std::nullopt;
  return static_cast<int>(n);
}

// One bad element discards the whole list: with min 0, [1, 2, -1] gives nullopt, not {1, 2}. A
// returned list therefore has at least one element.
std::optional<std::vector<int>> whole_list(const Json& v, int min) {
  if (!v.is_array() || v.size() == 0) return std::nullopt;
  std::vector<int> out;
  for (size_t i = 0; i < v.size(); ++i) {
    auto n = whole(v.at(i), min);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// The first fault met, said once by the caller; a member of the wrong shape keeps its value.
struct Faults {
  std::string first;
  void add(std::string_view key, std::string_view what) {
    if (first.empty()) first = "\"" + std::string(key) + "\" " + std::string(what);
  }
  void rejected(std::string_view key, std::string_view wanted) { add(key, "must be " + std::string(wanted)); }
};

// Every member is required: a built-in value is no day of play (the day tables start empty).
bool present(const Json& doc, std::string_view key, Faults& faults) {
  if (doc.contains(key)) return true;
  faults.add(key, "is missing");
  return false;
}

void set_int(const Json& doc, std::string_view key, int min, int& field, Faults& faults) {
  if (!present(doc, key, faults)) return;
  if (auto n = whole(doc.get(key), min))
    field = *n;
  else
    faults.rejected(key, "a whole number of at least " + std::to_string(min));
}

void set_six(const Json& doc, std::string_view key, int min, std::array<int, 6>& field, Faults& faults) {
  if (!present(doc, key, faults)) return;
  auto list = whole_list(doc.get(key), min);
  if (!list || list->size() != field.size()) {
    faults.rejected(key, "6 whole numbers of at least " + std::to_string(min));
    return;
  }
  std::copy(list->begin(), list->end(), field.begin());
}

void set_text(const Json& doc, std::string_view key, std::string& field, Faults& faults,
              std::initializer_list<std::string_view> schemes = {}) {
  if (!present(doc, key, faults)) return;
  Json v = doc.get(key);
  std::string text = v.is_string() ? v.as_string() : std::string();
  bool ok = !text.empty();
  if (ok && schemes.size() > 0) {
    // The address goes to the device's URL opener, which would launch any kind of link.
    ok = false;
    for (std::string_view scheme : schemes) ok = ok || text.rfind(scheme, 0) == 0;
  }
  if (ok)
    field = text;
  else
    faults.rejected(key, schemes.size() > 0 ? "an https:// or market:// address" : "a non-empty text");
}

void set_day_tables(const Json& doc, Link_Script& link, Faults& faults) {
  constexpr std::string_view kKey = "Day_Tables";
  if (!present(doc, kKey, faults)) return;
  Json tables = doc.get(kKey);
  if (!tables.is_object()) {
    faults.rejected(kKey, "an object of day tables");
    return;
  }
  const std::array<std::pair<std::string_view, std::vector<int>*>, 10> named = {{
      {"Day_01_10", &link.Day_01_10}, {"Day_11_20", &link.Day_11_20}, {"Day_21_30", &link.Day_21_30},
      {"Day_31_40", &link.Day_31_40}, {"Day_41_50", &link.Day_41_50}, {"Day_51_60", &link.Day_51_60},
      {"Day_61_70", &link.Day_61_70}, {"Day_71_80", &link.Day_71_80}, {"Day_81_90", &link.Day_81_90},
      {"Day_91_100", &link.Day_91_100},
  }};
  for (const std::string& key : tables.keys())
    if (std::find_if(named.begin(), named.end(), [&](const auto& n) { return n.first == key; }) == named.end())
      log_warning(std::string(kWhere) + "unknown day table \"" + key + "\" is ignored");
  for (const auto& [key, field] : named) {
    if (!present(tables, key, faults)) continue;
    // A spawn draws from the table, so an empty one would leave nothing to draw.
    if (auto kinds = whole_list(tables.get(key), 0))
      *field = std::move(*kinds);
    else
      faults.rejected(key, "a non-empty list of zombie kinds (whole numbers of at least 0)");
  }
}

}  // namespace

Status apply_game_settings(std::string_view json_text, Link_Script& link) {
  const std::string file(kGameSettingsPath);
  auto doc = Json::parse(json_text);
  if (!doc) return Status::Error(file + " is not valid JSON (" + doc.reason() + ")");
  if (!doc->is_object()) return Status::Error(file + " must hold a JSON object");
  static constexpr std::array<std::string_view, 6> kKnown = {
      "Google_Review_URL", "Free_Gold", "Flashbang_Price",
      "Gun_Use_Price", "Gun_Unlock_Day", "Day_Tables"};
  for (const std::string& key : doc->keys())
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
      log_warning(std::string(kWhere) + "unknown setting \"" + key + "\" is ignored");

  Faults faults;
  // The version is the build's, not the data's: one number for the screen, the journals and the package.
  link.Game_Version = "v" + std::string(program_version());
  set_text(*doc, "Google_Review_URL", link.Google_Review_URL, faults, {"https://", "market://"});
  set_int(*doc, "Free_Gold", 0, link.Free_Gold, faults);
  set_int(*doc, "Flashbang_Price", 0, link.Flashbang_Price, faults);
  set_six(*doc, "Gun_Use_Price", 0, link.Gun_Use_Price, faults);
  set_six(*doc, "Gun_Unlock_Day", 1, link.Gun_Unlock_Day, faults);
  set_day_tables(*doc, link, faults);
  if (!faults.first.empty()) return Status::Error(file + ": " + faults.first);
  return Status::Ok();
}

Status load_game_settings(Engine& engine, Link_Script& link) {
  auto text = engine.read_text(kGameSettingsPath);
  if (!text) return Status::Error(std::string("cannot read ") + kGameSettingsPath + " (" + text.reason() + ")");
  return apply_game_settings(*text, link);
}

}  // namespace ud::content
