// What the local ads and game-services clients share: the ads setting, the pump that hands
// their events to the game at one point of the frame, and the overlay widgets they draw.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

/// How the local advertising client answers loads.
enum class AdsMode {
  /// Every load fills after a moment.
  Fill,
  /// Every load fails (no ad to show).
  Fail,
  /// The device reports no network and every load fails with a network error.
  Offline,
};

/// "fill", "fail" or "offline" (any case); none for anything else.
std::optional<AdsMode> parse_ads_mode(std::string_view text);
/// UNDEAD_DAYS_ADS, else the config line `ads=`, else Fill; a wrong value is logged (naming
/// the setting) and Fill used.
AdsMode ads_mode_setting();

/// A client's event queue and its clock. The client posts events; they are delivered at the
/// late tick of a kept-alive object made at first use, after every frame tick of the frame, so
/// a callback never runs inside the game's call that caused it.
class ClientPump {
 public:
  /// `advance` runs first at each delivery with the frame's real seconds (the client's timers).
  ClientPump(Engine& engine, std::string object_name, std::function<void(float)> advance);
  ~ClientPump();
  ClientPump(const ClientPump&) = delete;
  ClientPump& operator=(const ClientPump&) = delete;

  /// Queues `event` for the next delivery; makes the pump's object if there is none.
  void post(std::function<void()> event);
  /// Makes the pump's object if there is none (it was never made or was destroyed).
  void ensure();
  /// Advances the client, then delivers what was queued before this call, in order; events
  /// posted meanwhile wait for the next frame.
  void run(float real_seconds);
  /// Events waiting for delivery.
  size_t pending() const { return queue_.size(); }
  Engine& engine() { return engine_; }

 private:
  Engine& engine_;
  std::string name_;
  std::function<void(float)> advance_;
  std::vector<std::function<void()>> queue_;
  Ref<SceneObject> object_;
  std::shared_ptr<ClientPump*> token_;
};

/// How high a client's overlay stands over the game's own UI: banners, then full-screen views,
/// then pop-ups.
enum class OverlayLayer { Banner = 1, Screen = 2, Popup = 3 };

/// Marks a client's overlay root under the Canvas.
class ClientOverlay : public Component {
 public:
  ~ClientOverlay() override;
  OverlayLayer layer = OverlayLayer::Screen;

 protected:
  void on_create() override;
  void on_destroy() override;

 private:
  void leave();
  Engine* listed_ = nullptr;  // the engine whose list holds it
};

/// Puts the clients' overlays last among the Canvas's children, in layer order (keeping their
/// order within a layer); touches nothing when they already are.
void order_client_overlays(Engine& engine);

/// Calls `on_tap` when a finger that went down on its object comes up on it without dragging.
class TapTarget : public Component, public PointerHandler {
 public:
  std::function<void()> on_tap;
  /// Also when the finger dragged (a panel that any touch closes).
  bool even_after_drag = false;
  void on_pointer_up(const PointerEvent& e) override;
};

/// A new overlay root over the whole Canvas (it takes every finger when `blocking`), hidden
/// nowhere: shown at once and ordered with the others. nullptr (and a log line) without a Canvas.
SceneObject* make_overlay(Engine& engine, const std::string& name, OverlayLayer layer, bool blocking,
                          Color backdrop);
/// A coloured rectangle under `parent`: `anchor` is both the parent's point and the rectangle's
/// pivot, `offset` runs from there, as the content's layout does.
Image& overlay_box(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor,
                   Vec2 offset, Vec2 size, Color color, float corner_radius = 8);
/// A text label under `parent`, placed like overlay_box.
Text& overlay_text(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor,
                   Vec2 offset, Vec2 size, std::string text, float font_size,
                   Color color = {0.95f, 0.95f, 0.95f, 1}, TextAlign align = TextAlign::Center);
/// A button: a box taking the finger with a centred label, calling `on_tap`.
SceneObject& overlay_button(Engine& engine, const std::string& name, SceneObject& parent, Vec2 anchor,
                            Vec2 offset, Vec2 size, Color color, std::string label, float font_size,
                            std::function<void()> on_tap);

}  // namespace ud
