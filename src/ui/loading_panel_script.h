// The loading panel of a scene change: carries the percentage text and is shown on top.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class LOADING_Panel_Script : public Component {
 public:
  /// The progress, written by the scene change as the integer percentage and "%".
  Text* Progress_Text = nullptr;

  /// Shows or hides the panel and, either way, moves it to the last place among its siblings.
  void Panel_View(bool View_Check);
};

}  // namespace ud
