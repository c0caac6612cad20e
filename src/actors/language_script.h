// Shows one entry of the current language's text table on its text widget each time the widget
// is shown, so a language change reaches every label the next time it appears; and the same
// lookup for texts the game's code writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class LANGUAGE_Script : public Component {
 public:
  /// The entry to show; -1 leaves the widget's text alone (labels the code writes).
  int Text_Index = -1;
  Text* Language_Text = nullptr;

  LANGUAGE_Script() = default;
  explicit LANGUAGE_Script(int index) : Text_Index(index) {}

 protected:
  void on_create() override;
  void on_enable() override;
};

/// The current language's (of `engine`'s context) text of entry `index`, or English's when that language's table could
/// not be read (the load stopped before it, or it holds nothing). False, leaving `out` alone and
/// logging an error, when the table lacks the entry.
bool Find_Language_Text(Engine& engine, int index, std::string& out);
/// The same text with "{0}" replaced by `value` ("DAY {0}" and "7" give "DAY 7"); "" when
/// there is no such entry.
std::string Language_Text_With(Engine& engine, int index, std::string_view value);

}  // namespace ud
