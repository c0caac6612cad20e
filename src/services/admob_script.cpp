// The advertising wrapper's single instance.
#include "services/admob_script.h"

#include "core/app_service.h"

namespace ud {

AdMob_Script* AdMob_Script::s_Instance = nullptr;

AdMob_Script& AdMob_Script::i() { return app_service(s_Instance, "AdMob_Script"); }

void AdMob_Script::on_destroy() {
  if (s_Instance == this) s_Instance = nullptr;
}

}  // namespace ud
