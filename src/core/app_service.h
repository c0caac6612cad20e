// App-wide services (the save wrapper, the advertising wrapper, ...): one instance each per
// engine, made on first use on a new object that survives scene changes.
#pragma once

#include "platform/engine.h"

namespace ud {

/// The service T of `engine`, made on an object called `name` when there is none yet (or the
/// last one was destroyed).
template <class T>
T& app_service(Engine& engine, const char* name) {
  Ref<T>& instance = engine.state<Ref<T>>();
  if (T* live = instance.get()) return *live;
  SceneObject& o = engine.create(name);
  o.keep_alive();
  T& made = o.add<T>();
  instance.reset(&made);
  return made;
}

}  // namespace ud
