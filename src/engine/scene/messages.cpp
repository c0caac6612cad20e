// Named messages between objects.
#include <atomic>
#include <functional>
#include <unordered_set>

#include "engine/scene/engine_impl.h"

namespace ud {

namespace {
using Kind = SlotTable::Kind;

// FNV-1a: message names become numbers once, when a handler registers.
uint64_t message_key(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Named messages

void Component::handle(std::string name, std::function<void(const std::string&)> fn) {
  uint64_t key = message_key(name);
  handlers_.push_back(std::make_unique<Handler>(Handler{key, std::move(name), std::move(fn), {}}));
}

void Component::handle(std::string name, std::function<void()> fn) {
  uint64_t key = message_key(name);
  handlers_.push_back(std::make_unique<Handler>(Handler{key, std::move(name), {}, std::move(fn)}));
}

bool Engine::send(SceneObject& target, std::string_view name, const std::string* argument) {
  const uint64_t key = message_key(name);
  bool handled = false;
  // Components or handlers added by a handler do not receive this message; one removed by a
  // handler receives nothing more.
  for (size_t i = 0, n = target.components_.size(); i < n; ++i) {
    Component* c = target.components_[i].get();
    for (size_t k = 0, hn = c->handlers_.size(); k < hn && !c->destroyed_; ++k) {
      Component::Handler& h = *c->handlers_[k];
      if (h.key != key || h.name != name) continue;
      handled = true;
      if (argument && h.with_arg)
        h.with_arg(*argument);
      else if (h.without_arg)
        h.without_arg();
      else
        h.with_arg(std::string());
    }
  }
  if (!handled) log_error("message " + std::string(name) + " has no receiver on " + target.name());
  return handled;
}

bool Engine::send_message(SceneObject& target, std::string_view name, const std::string& argument) {
  return send(target, name, &argument);
}

bool Engine::send_message(SceneObject& target, std::string_view name) { return send(target, name, nullptr); }

}  // namespace ud
