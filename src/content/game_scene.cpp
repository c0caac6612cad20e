// The game scene: the objects that the game's code looks up by name, and the UI root.
#include "content/content.h"
#include "content/templates.h"
#include "platform/ui.h"

namespace ud::content {
namespace {

void build_core(Engine& e) {
  e.create("First_Setting_Script");
  e.create("Operation_Script");
  e.create("EventSystem").add<EventSystem>();
  SceneObject& canvas = e.create("Canvas");
  canvas.add<Canvas>();
  canvas.add<UIRect>().stretch();
}

}  // namespace

void register_all(Engine& engine) {
  engine.register_scene(kGameScene, {build_core});
  register_common_templates(engine);
}

}  // namespace ud::content
