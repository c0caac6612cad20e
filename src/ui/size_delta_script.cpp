// SIZE_DELTA_Script: the panel goes under "Canvas" at position 0 and scale 1, size kept.
#include "ui/size_delta_script.h"

#include "platform/ui.h"

namespace ud {

void SIZE_DELTA_Script::on_create() {
  UIRect* rect = object().get<UIRect>();
  Vec2 size = rect ? rect->size : Vec2{};
  SceneObject* canvas = engine().find("Canvas");
  if (!canvas) {
    log_error("SIZE_DELTA_Script on '" + object().name() + "': no \"Canvas\" to attach to");
    return;
  }
  object().set_parent(canvas, true);
  object().set_local_position({0, 0, 0});
  object().set_local_scale({1, 1, 1});
  if (rect) rect->size = size;
}

}  // namespace ud
