// App-wide services (the save wrapper, the advertising wrapper, ...): one instance each, made on
// first use on a new object that survives scene changes.
#pragma once

#include "platform/engine.h"

namespace ud {

/// The service held in `instance`, made on an object called `name` when there is none yet.
/// The service's on_destroy must clear `instance`.
template <class T>
T& app_service(T*& instance, const char* name) {
  if (!instance) {
    SceneObject& o = Engine::current().create(name);
    o.keep_alive();
    instance = &o.add<T>();
  }
  return *instance;
}

}  // namespace ud
