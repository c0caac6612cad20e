// One entry of the gun-selection list: the scene objects that show its four states.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class GUN_SELECT_LIST_Script : public Component {
 public:
  SceneObject* Unlock_OJ = nullptr;
  /// Enabled only while the entry is locked (disabled, not hidden).
  Text* Gun_Unlock_Text = nullptr;
  SceneObject* Use_OJ = nullptr;
  SceneObject* Gun_Free_Text_OJ = nullptr;
  SceneObject* Gun_Use_Text_OJ = nullptr;
  SceneObject* Gold_Icon_Img_OJ = nullptr;
  Text* Gun_Price_Text = nullptr;
};

}  // namespace ud
