// The local clients' shared pieces: the ads setting, the event pump and the overlay widgets.
#include "engine/services/local/service_clients.h"

#include <algorithm>
#include <cctype>

#include "engine/core/settings.h"

namespace ud {

// Gives the local service clients three things: a setting parser, deferred event delivery, and
// overlays stacked above the rest of the Canvas. ClientPump queues callbacks, and a component on
// its scene object drains them at the late tick, reaching the pump through a shared token rather
// than a plain pointer. Each ClientOverlay enters itself in a list kept per engine, and
// order_client_overlays uses that list to tell cheaply whether anything must move. The widget
// builders put boxes, labels and buttons under a root from make_overlay.
std::optional<AdsMode> parse_ads_mode(std::string_view text) {
  std::string t;
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF. Spaces are kept, so "Fail" matches but "fail " does not.
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "fill") return AdsMode::Fill;
  if (t == "fail") return AdsMode::Fail;
  if (t == "offline") return AdsMode::Offline;
  return std::nullopt;
}

AdsMode ads_mode_setting() {
  std::optional<std::string> text = setting_value("UNDEAD_DAYS_ADS", "ads");
  // An absent setting gives Fill silently; only a value that is present but unknown reaches the
  // warning.
  if (!text) return AdsMode::Fill;
  if (auto mode = parse_ads_mode(*text)) return *mode;
  log_warning("ads setting (UNDEAD_DAYS_ADS or ads= in the UNDEAD_DAYS_CONFIG file) is not fill, fail or "
              "offline; ads fill");
  return AdsMode::Fill;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Runs its pump at the late tick, after every frame tick of the frame.
class PumpComponent final : public Component {
 public:
  // Weak, so the component never extends the token's life: once the pump is gone, the lock fails
  // or yields a null pointer and the tick does nothing.
  std::weak_ptr<ClientPump*> pump;

 protected:
  void late_tick() override {
    if (auto p = pump.lock(); p && *p) (*p)->run(engine().real_delta_time());
  }
};

}  // namespace

ClientPump::ClientPump(Engine& engine, std::string object_name, std::function<void(float)> advance)
    : engine_(engine), name_(std::move(object_name)), advance_(std::move(advance)),
      token_(std::make_shared<ClientPump*>(this)) {}

ClientPump::~ClientPump() { *token_ = nullptr; }

void ClientPump::ensure() {
  if (object_) return;
  SceneObject& o = engine_.create(name_);
  o.keep_alive();
  o.add<PumpComponent>().pump = token_;
  object_.reset(&o);
}

void ClientPump::post(std::function<void()> event) {
  ensure();
  queue_.push_back(std::move(event));
}

// Timers advance before the swap, so an event they post goes out in this same run. The swap leaves
// queue_ empty while the loop walks its own list: with A and B queued, if A posts C, then A and B
// run now and C waits for the next run.
void ClientPump::run(float real_seconds) {
  if (advance_) advance_(real_seconds);
  std::vector<std::function<void()>> due;
  due.swap(queue_);
  for (auto& event : due) event();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The overlays of one engine, kept by it: a handful at most.
struct Overlays {
  std::vector<ClientOverlay*> all;
};
}  // namespace

void ClientOverlay::on_create() {
  listed_ = &engine();
  listed_->state<Overlays>().all.push_back(this);
}

void ClientOverlay::on_destroy() { leave(); }

ClientOverlay::~ClientOverlay() { leave(); }

// Reached from both on_destroy and the destructor; clearing listed_ makes the second call a no-op.
void ClientOverlay::leave() {
  if (!listed_) return;
  std::erase(listed_->state<Overlays>().all, this);
  listed_ = nullptr;
}

void order_client_overlays(Engine& engine) {
  Canvas* canvas = engine.ui().canvas();
  if (!canvas) return;
  // Runs every frame under a Canvas that may hold a marker per zombie: the overlays are counted
  // from their own short list, and only the last children are looked at while they are in place.
  SceneObject& root = canvas->object();
  size_t count = 0;
  // Counts an object once even if it carries several ClientOverlay components, since the walk
  // below looks at objects, not components.
  for (ClientOverlay* o : engine.state<Overlays>().all)
    if (o->object().parent() == &root && !o->object().destroyed() &&
        o->object().get<ClientOverlay>() == o)
      ++count;
  if (count == 0) return;
  bool settled = true;
  int above = static_cast<int>(OverlayLayer::Popup);
  // A nonzero count means root has at least one child, so back() is valid.
  SceneObject* c = root.children().back();
  // Walks backwards from the topmost child; layers may only stay equal or fall. With Popup (3)
  // below Screen (2) at the end, 2 passes against 3, then 3 fails against 2 and the full
  // reordering runs. A child that is no overlay among the last `count` fails too.
  for (size_t i = 0; settled && i < count; ++i, c = c->previous_sibling()) {
    const ClientOverlay* o = c && !c->destroyed() ? c->get<ClientOverlay>() : nullptr;
    settled = o && static_cast<int>(o->layer) <= above;
    if (o) above = static_cast<int>(o->layer);
  }
  if (settled) return;
  std::vector<SceneObject*> children(canvas->object().children().begin(), canvas->object().children().end());
  std::vector<std::pair<int, SceneObject*>> overlays;
  for (SceneObject* c : children)
    if (!c->destroyed())
      if (ClientOverlay* o = c->get<ClientOverlay>()) overlays.push_back({static_cast<int>(o->layer), c});
  if (overlays.empty()) return;
  // Must be stable, so overlays of one layer keep their present order.
  std::stable_sort(overlays.begin(), overlays.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Already the last children in that order: nothing to move.
  bool in_place = children.size() >= overlays.size();
  for (size_t i = 0; in_place && i < overlays.size(); ++i)
    in_place = children[children.size() - overlays.size() + i] == overlays[i].second;
  if (in_place) return;
  // Lowest layer first, since each move lands on top of the previous one: Banner, HUD, Popup,
  // Screen ends as HUD, Banner, Screen, Popup.
  for (auto& [layer, o] : overlays) o->set_last_sibling();
}

void TapTarget::on_pointer_up(const PointerEvent& e) {
  if ((e.dragging && !even_after_drag) || !on_tap) return;
  const UIRect* r = object().get<UIRect>();
  // A finger lifted outside the rectangle is no tap; an object without a UIRect skips this test.
  if (r && !r->screen_rect().contains(e.position)) return;
  // The handler may destroy this object; keep it alive for the call.
  auto tap = on_tap;
  tap();
}

SceneObject* make_overlay(Engine& engine, const std::string& name, OverlayLayer layer, bool blocking,
                          Color backdrop) {
  Canvas* canvas = engine.ui().canvas();
  if (!canvas) {
    log_error("ads and game services: no Canvas to show " + name + " on");
    return nullptr;
  }
  SceneObject& o = engine.create(name, &canvas->object());
  auto& rect = o.add<UIRect>();
  rect.stretch();
  rect.raycast_target = blocking;
  if (backdrop.a > 0) o.add<Image>().color = backdrop;
  // The layer must be set before the ordering call, which would otherwise place the overlay by its
  // default, Screen.
  o.add<ClientOverlay>().layer = layer;
  order_client_overlays(engine);
  return &o;
}

namespace {

UIRect& placed(SceneObject& o, Vec2 anchor, Vec2 offset, Vec2 size) {
  auto& r = o.add<UIRect>();
  r.anchor(anchor);
  // With pivot equal to anchor, an anchor of {1, 1} and a zero offset put the box's own {1, 1}
  // point on the parent's, so it lies inside that corner.
  r.pivot = anchor;
  r.size = size;
  o.set_local_position({offset.x, offset.y, 0});
  return r;
}

}  // namespace

Image& overlay_box(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size, Color color, float corner_radius) {
  SceneObject& o = engine.create(name, &parent);
  placed(o, anchor, offset, size);
  auto& image = o.add<Image>();
  image.color = color;
  image.corner_radius = corner_radius;
  return image;
}

Text& overlay_text(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size, std::string text, float font_size, Color color, TextAlign align) {
  SceneObject& o = engine.create(name, &parent);
  placed(o, anchor, offset, size);
  auto& t = o.add<Text>();
  t.text = std::move(text);
  t.font_size = font_size;
  t.color = color;
  t.align = align;
  return t;
}

SceneObject& overlay_button(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor,
                            Vec2 offset, Vec2 size, Color color, std::string label, float font_size,
                            std::function<void()> on_tap) {
  Image& box = overlay_box(engine, name, parent, anchor, offset, size, color, 10);
  SceneObject& o = box.object();
  o.get<UIRect>()->raycast_target = true;
  // TapTarget sits on the box itself, so its release test uses the box's rectangle, not the
  // label's.
  o.add<TapTarget>().on_tap = std::move(on_tap);
  Text& t = overlay_text(engine, name + "_Label", o, {0.5f, 0.5f}, {0, 0}, size, std::move(label), font_size);
  t.bold = true;
  return o;
}

}  // namespace ud
