// Shows one entry of the current language's text table on its text widget each time the widget
// is shown, so a language change reaches every label the next time it appears.
#pragma once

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

}  // namespace ud
