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

// Only logs. The built-in value stays because callers leave the field unwritten on this path.
void rejected(std::string_view key, std::string_view wanted) {
  log_error(std::string(kWhere) + "\"" + std::string(key) + "\" must be " + std::string(wanted) +
            "; its built-in value stays");
}

void set_int(const Json& doc, std::string_view key, int min, int& field) {
  if (!doc.contains(key)) return;
  if (auto n = whole(doc.get(key), min))
    field = *n;
  else
    rejected(key, "a whole number of at least " + std::to_string(min));
}

void set_six(const Json& doc, std::string_view key, int min, std::array<int, 6>& field) {
  if (!doc.contains(key)) return;
  auto list = whole_list(doc.get(key), min);
  // The length must be checked before the copy: seven numbers would run past the array, and five
  // would mix new values with old.
  if (!list || list->size() != field.size()) {
    rejected(key, "6 whole numbers of at least " + std::to_string(min));
    return;
  }
  std::copy(list->begin(), list->end(), field.begin());
}

// Without schemes, any non-empty text passes. The rejection message spells out two schemes, so it
// must change along with the caller's list.
void set_text(const Json& doc, std::string_view key, std::string& field,
              std::initializer_list<std::string_view> schemes = {}) {
  if (!doc.contains(key)) return;
  Json v = doc.get(key);
  // A value that is not a string becomes empty and fails the same test as "".
  std::string text = v.is_string() ? v.as_string() : std::string();
  bool ok = !text.empty();
  if (ok && schemes.size() > 0) {
    // The address goes to the device's URL opener, which would launch any kind of link.
    ok = false;
    // rfind from position 0 can match only at the start, making this a case-sensitive prefix test.
    for (std::string_view scheme : schemes) ok = ok || text.rfind(scheme, 0) == 0;
  }
  if (ok)
    field = text;
  else
    rejected(key, schemes.size() > 0 ? "an https:// or market:// address" : "a non-empty text");
}

void set_day_tables(const Json& doc, Link_Script& link) {
  constexpr std::string_view kKey = "Day_Tables";
  if (!doc.contains(kKey)) return;
  Json tables = doc.get(kKey);
  if (!tables.is_object()) {
    rejected(kKey, "an object of day tables");
    return;
  }
  // The pointers lead into link, so assigning through them in the loop changes the caller's
  // object.
  const std::array<std::pair<std::string_view, std::vector<int>*>, 10> named = {{
      {"Day_01_10", &link.Day_01_10}, {"Day_11_20", &link.Day_11_20}, {"Day_21_30", &link.Day_21_30},
      {"Day_31_40", &link.Day_31_40}, {"Day_41_50", &link.Day_41_50}, {"Day_51_60", &link.Day_51_60},
      {"Day_61_70", &link.Day_61_70}, {"Day_71_80", &link.Day_71_80}, {"Day_81_90", &link.Day_81_90},
      {"Day_91_100", &link.Day_91_100},
  }};
  for (const std::string& key : tables.keys()) {
    auto it = std::find_if(named.begin(), named.end(), [&](const auto& n) { return n.first == key; });
    if (it == named.end()) {
      log_warning(std::string(kWhere) + "unknown day table \"" + key + "\" is ignored");
      continue;
    }
    // A spawn draws from the table, so an empty one would leave nothing to draw.
    if (auto kinds = whole_list(tables.get(key), 0))
      *it->second = std::move(*kinds);
    else
      rejected(key, "a non-empty list of zombie kinds (whole numbers of at least 0)");
  }
}

}  // namespace

// True means the document was an object, not that every setting was accepted. On false, link is
// untouched.
bool apply_game_settings(std::string_view json_text, Link_Script& link) {
  auto doc = Json::parse(json_text);
  if (!doc) {
    log_error(std::string(kWhere) + std::string(kGameSettingsPath) + " is not valid JSON (" + doc.reason() +
              "); every setting keeps its built-in value");
    return false;
  }
  if (!doc->is_object()) {
    log_error(std::string(kWhere) + std::string(kGameSettingsPath) +
              " must hold a JSON object; every setting keeps its built-in value");
    return false;
  }
  // Keep in step with the setters below: a key missing here would be applied and still reported as
  // ignored.
  static constexpr std::array<std::string_view, 7> kKnown = {
      "Game_Version", "Google_Review_URL", "Free_Gold", "Flashbang_Price",
      "Gun_Use_Price", "Gun_Unlock_Day", "Day_Tables"};
  for (const std::string& key : doc->keys())
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
      log_warning(std::string(kWhere) + "unknown setting \"" + key + "\" is ignored");

  set_text(*doc, "Game_Version", link.Game_Version);
  set_text(*doc, "Google_Review_URL", link.Google_Review_URL, {"https://", "market://"});
  set_int(*doc, "Free_Gold", 0, link.Free_Gold);
  set_int(*doc, "Flashbang_Price", 0, link.Flashbang_Price);
  set_six(*doc, "Gun_Use_Price", 0, link.Gun_Use_Price);
  // Days start at 1, and a single 0 rejects all six.
  set_six(*doc, "Gun_Unlock_Day", 1, link.Gun_Unlock_Day);
  set_day_tables(*doc, link);
  return true;
}

// The scene's start-up ignores the result, so an unreadable file does not stop the game.
bool load_game_settings(Engine& engine, Link_Script& link) {
  auto text = engine.read_text(kGameSettingsPath);
  if (!text) {
    log_error(std::string(kWhere) + "cannot read " + kGameSettingsPath + " (" + text.reason() +
              "); every setting keeps its built-in value");
    return false;
  }
  return apply_game_settings(*text, link);
}

}  // namespace ud::content
