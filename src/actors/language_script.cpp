// The language label and the text lookup with its fall back to English.
#include "actors/language_script.h"

#include "actors/alldata.h"
#include "core/link_script.h"

namespace ud {

// Resolves a text index to a string, both for labels, which ask again whenever they are enabled,
// and for code that fills in a value. The fall back to English is decided by table, not by entry:
// a text missing from a readable table is not looked up in English.
bool Find_Language_Text(Engine& engine, int index, std::string& out) {
  Link_Script& link = Link_Script::of(engine);
  const auto& tables = ALLDATA::of(engine).TEXT_DATA;
  const int language = link.Option_Language;
  const bool readable = tables && language >= 0 && language < ALLDATA::kLanguageCount &&
                        (*tables)[static_cast<size_t>(language)] &&
                        !(*tables)[static_cast<size_t>(language)]->empty();
  // Language 0 is English itself and has nothing to fall back on; the same holds when no English
  // table exists.
  if (readable || language == 0 || !tables || !(*tables)[0]) return link.Try_Text_Data(index, out);
  const ALLDATA::TextTable& english = *(*tables)[0];
  auto it = english.find(index);
  if (it == english.end()) {
    log_error("text " + std::to_string(index) + " is missing in language en");
    return false;
  }
  out = it->second.Text_Data;
  return true;
}

std::string Language_Text_With(Engine& engine, int index, std::string_view value) {
  std::string text;
  if (!Find_Language_Text(engine, index, text)) return {};
  // Replaces the first "{0}" only, three characters long; a text without one comes back unchanged.
  if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

void LANGUAGE_Script::on_create() { Language_Text = object().get<Text>(); }

void LANGUAGE_Script::on_enable() {
  if (Text_Index == -1 || !Language_Text) return;
  std::string text;
  // A failed lookup leaves the widget's present text.
  if (Find_Language_Text(engine(), Text_Index, text)) Language_Text->text = text;
}

}  // namespace ud
