// The free-gold panel over the menus: the hourly gold with its button, one row per other app of
// the maker with its install, get and complete looks, and the settings that name those apps.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "content/layout.h"
#include "content/scene_parts.h"
#include "ui/text_ids.h"
#include "core/link_script.h"
#include "core/string_format.h"
#include "flow/gameplay_script.h"
#include "platform/codec.h"
#include "services/free_coin_ui_script.h"

namespace ud::content {
namespace {

constexpr const char* kWhere = "free gold settings: ";
constexpr float kRowStep = 88;

void rejected(std::string_view key, std::string_view wanted) {
  log_error(std::string(kWhere) + "\"" + std::string(key) + "\" must be " + std::string(wanted) +
            "; its built-in value stays");
}

std::optional<int> whole(const Json& v) {
  if (!v.is_integer() || v.as_integer() < 0 || v.as_integer() > INT_MAX) return std::nullopt;
  return static_cast<int>(v.as_integer());
}

// A package identifier as stores give them: two or more dot-separated names of letters, digits
// and '_', each starting with a letter. It also names a store key, a store page and a desktop
// entry, so nothing else may be in it; the dot keeps it apart from the game's own keys.
bool is_package_id(const std::string& id) {
  if (id.empty() || id.size() > 150 || id.find('.') == std::string::npos) return false;
  bool segment_start = true;
  for (char c : id) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (segment_start) return false;
      segment_start = true;
    } else if (segment_start ? !letter : !(letter || digit || c == '_')) {
      return false;
    } else {
      segment_start = false;
    }
  }
  return !segment_start;
}

template <class T, class Read>
void set_three(const Json& doc, std::string_view key, std::string_view wanted, std::array<T, 3>& field,
               Read read) {
  if (!doc.contains(key)) return;
  Json v = doc.get(key);
  std::array<T, 3> out{};
  bool ok = v.is_array() && v.size() == out.size();
  for (size_t i = 0; ok && i < out.size(); ++i) {
    std::optional<T> item = read(v.at(i));
    ok = item.has_value();
    if (ok) out[i] = *item;
  }
  if (ok)
    field = out;
  else
    rejected(key, wanted);
}

std::optional<std::string> text_of(const Json& v) {
  if (!v.is_string() || v.as_string().empty()) return std::nullopt;
  return v.as_string();
}

// The hourly button greys while the wait runs, so that it reads as not to be pressed.
class Time_Free_Coin_Look : public Component {
 public:
  Image* face = nullptr;

 protected:
  void tick() override {
    if (face) face->color = Link_Script::of(engine()).Time_FreeGold_State == 0 ? theme::kGood : theme::kQuiet;
  }
};

// One row: the app's name, the reward with a coin while it can still be had, and the button,
// whose face is the look the panel shows.
void build_row(Engine& e, SceneObject& box, SceneObject& panel, size_t i, const std::string& name,
               FREE_COIN_UI_Script& script) {
  const std::string n = std::to_string(i);
  Image& plate_row = plate(e, "Free_Coin_Game_" + n, box, {{0.5f, 1}, {0, -216 - kRowStep * static_cast<float>(i)},
                                                         {900, 80}}, theme::kPlate, 14);
  SceneObject& row = plate_row.object();
  Text& title = label(e, "Free_Coin_Game_Name_" + n, row, {{0, 0.5f}, {28, 0}, {330, 60}}, -1, 34, theme::kLabel,
                      TextAlign::Left);
  title.bold = true;
  title.text = name;
  auto& game = row.add<FREE_COIN_GAME_Script>();
  SceneObject& b = button(e, "Karbix_Game_" + std::to_string(i + 1), row, {{1, 0.5f}, {-12, 0}, {340, 64}}, panel,
                          theme::kQuiet)
                       .object();

  // Each look covers the button with its face and, while the reward can be had, shows it with a
  // coin to the button's left; none takes the finger, so a press lands on the button.
  auto look = [&](const std::string& look_name, Color color, int text_index, const std::string& reward_name,
                  Text** reward) {
    Image& face = plate(e, look_name + "_" + n, b, centre({0, 0}, {340, 64}), color, 12);
    SceneObject& o = face.object();
    label(e, look_name + "_Label_" + n, o, centre({0, 0}, {320, 56}), text_index, 30,
          reward ? theme::kLabel : theme::kMuted)
        .bold = true;
    if (reward) {
      coin(e, look_name + "_Coin_" + n, o, {{0, 0.5f}, {-182, 0}, {38, 38}});
      Text& amount = label(e, reward_name, o, {{0, 0.5f}, {-134, 0}, {124, 56}}, -1, 30, theme::kGold,
                           TextAlign::Left);
      amount.bold = true;
      *reward = &amount;
    }
    o.set_active(false);
    return &o;
  };
  game.Install_OJ = look("Free_Coin_Install", {0.16f, 0.34f, 0.62f, 1}, text::kInstall, "Install_Reword_Text_" + n,
                         &game.Install_Reword_Text);
  game.Get_OJ = look("Free_Coin_Get", theme::kGood, text::kGetReward, "Get_Reword_Text_" + n, &game.Get_Reword_Text);
  game.Complete_OJ = look("Free_Coin_Complete", theme::kQuiet, text::kComplete, "", nullptr);
  script.Free_Coin_Game_Script.push_back(&game);
}

}  // namespace

bool apply_free_coin_settings(std::string_view json_text, FREE_COIN_UI_Script& panel,
                              std::array<std::string, 3>& app_names) {
  auto doc = Json::parse(json_text);
  if (!doc || !doc->is_object()) {
    log_error(std::string(kWhere) + std::string(kFreeCoinSettingsPath) +
              " is not a JSON object; every setting keeps its built-in value");
    return false;
  }
  static constexpr std::array<std::string_view, 4> kKnown = {"Time_Free_Coin", "Bundle_ID",
                                                             "Bundle_ID_Reword", "App_Name"};
  for (const std::string& key : doc->keys())
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end())
      log_warning(std::string(kWhere) + "unknown setting \"" + key + "\" is ignored");

  if (doc->contains("Time_Free_Coin")) {
    if (auto n = whole(doc->get("Time_Free_Coin")))
      panel.Time_Free_Coin = *n;
    else
      rejected("Time_Free_Coin", "a whole number of at least 0");
  }
  std::array<std::string, 3> ids = panel.Bundle_ID;
  set_three(*doc, "Bundle_ID", "3 package identifiers (com.example.game)", ids,
            [](const Json& v) -> std::optional<std::string> {
              auto t = text_of(v);
              return t && is_package_id(*t) ? t : std::nullopt;
            });
  // Each identifier is its reward's store key: two alike would share one reward.
  if (ids[0] == ids[1] || ids[0] == ids[2] || ids[1] == ids[2])
    rejected("Bundle_ID", "3 different package identifiers");
  else
    panel.Bundle_ID = ids;
  set_three(*doc, "Bundle_ID_Reword", "3 whole numbers of at least 0", panel.Bundle_ID_Reword, whole);
  set_three(*doc, "App_Name", "3 non-empty texts", app_names, text_of);
  return true;
}

void build_free_coin_panel(ScreenBuild& s) {
  Engine& e = s.engine;
  SceneObject* box = nullptr;
  SceneObject& panel = popup(e, "Free_Coin_Panel", s.canvas, {1000, 600}, box);
  // Under the menus' gold counter, which then shows the gold coming in through the backdrop.
  box->set_local_position({0, -50, 0});
  auto& script = panel.add<FREE_COIN_UI_Script>();
  s.gameplay.Free_Coin_Script = &script;
  std::array<std::string, 3> names = script.Bundle_ID;
  if (auto text = e.read_text(kFreeCoinSettingsPath))
    apply_free_coin_settings(*text, script, names);
  else
    log_error(std::string(kWhere) + "cannot read " + kFreeCoinSettingsPath + " (" + text.reason() +
              "); every setting keeps its built-in value");

  label(e, "Free_Coin_Title", *box, {{0.5f, 1}, {0, -14}, {900, 48}}, text::kGoldGift, 38, theme::kGold).bold = true;

  // The hourly gold.
  Image& hourly = plate(e, "Time_Free_Coin", *box, {{0.5f, 1}, {0, -70}, {900, 96}}, theme::kPlate, 14);
  SceneObject& h = hourly.object();
  coin(e, "Time_Free_Coin_Coin", h, {{0, 0.5f}, {28, 0}, {60, 60}});
  Text& amount = label(e, "Time_Free_Coin_Amount", h, {{0, 0.5f}, {102, 0}, {140, 60}}, -1, 36, theme::kGold,
                       TextAlign::Left);
  amount.bold = true;
  amount.text = "x" + format_number(STRING_FORMAT::INTEGER_COMMA, int64_t{script.Time_Free_Coin});
  label(e, "Time_Free_Coin_Caption", h, {{0, 0.5f}, {230, 0}, {300, 84}}, text::kEveryHour, 26, theme::kMuted,
        TextAlign::Left);
  Button_Script& take = button(e, "Time_Free_Coin_Button", h, {{1, 0.5f}, {-12, 0}, {340, 76}}, panel, theme::kGood);
  take.object().add<Time_Free_Coin_Look>().face = take.object().get<Image>();
  Text& time_text = fill_label(e, "Time_Free_Coin_TimeText", take.object(), -1, 40);
  time_text.bold = true;
  script.Time_Free_Coin_TimeText = &time_text;

  // The other apps.
  script.Install_Caption_OJ = &label(e, "Free_Coin_Games_Caption", *box, {{0.5f, 1}, {0, -174}, {900, 36}},
                                     text::kInstallForGold, 26, theme::kMuted)
                                   .object();
  Text& fail = label(e, "Free_Coin_Store_Fail_Text", *box, {{0.5f, 1}, {0, -174}, {900, 36}}, text::kStorePageFailed,
                     26, {1, 0.42f, 0.36f, 1});
  fail.bold = true;
  fail.object().set_active(false);
  script.Store_Fail_OJ = &fail.object();
  for (size_t i = 0; i < script.Bundle_ID.size(); ++i) build_row(e, *box, panel, i, names[i], script);

  text_button(e, "FreeCoin_Exit_Button", *box, {{0.5f, 0}, {0, 20}, {260, 72}}, panel, theme::kQuiet, text::kClose,
              32);
}

}  // namespace ud::content
