// A generic panel controller: shows, hides and raises its panel, and closes it on "OK_Button".
#pragma once

#include <string>

#include "platform/engine.h"

namespace ud {

class UI_Script : public Component {
 public:
  /// Registers the button protocol's two messages.
  UI_Script();

  /// Shows (true) or hides (false) the panel's object.
  void Panel_View(bool View_Check);
  /// Moves the panel to the last place among its siblings, so it is drawn over them.
  void Panel_View_SetAsLastSibling();
  void Button_Down_Event(const std::string& Button_OJ_Name);
  /// "OK_Button" hides the panel; other names are not this panel's.
  void Button_Up_Event(const std::string& Button_OJ_Name);
  /// A colour channel given in 0..255 as 0..1.
  static float ColorResult(float _Color);
};

}  // namespace ud
