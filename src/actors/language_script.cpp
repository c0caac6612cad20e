// The language label.
#include "actors/language_script.h"

#include "core/link_script.h"

namespace ud {

void LANGUAGE_Script::on_create() { Language_Text = object().get<Text>(); }

void LANGUAGE_Script::on_enable() {
  if (Text_Index == -1 || !Language_Text) return;
  std::string text;
  if (Link_Script::i().Try_Text_Data(Text_Index, text)) Language_Text->text = text;
}

}  // namespace ud
