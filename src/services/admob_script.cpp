// The advertising wrapper's single instance.
#include "services/admob_script.h"

namespace ud {

AdMob_Script* AdMob_Script::s_Instance = nullptr;

AdMob_Script& AdMob_Script::i() {
  if (!s_Instance) {
    SceneObject& o = Engine::current().create("AdMob_Script");
    o.keep_alive();
    s_Instance = &o.add<AdMob_Script>();
  }
  return *s_Instance;
}

void AdMob_Script::on_destroy() {
  if (s_Instance == this) s_Instance = nullptr;
}

}  // namespace ud
