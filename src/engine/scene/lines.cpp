// Two-point lines: their points, width and colour, checked as they are set, and the list of
// those the effects pass draws.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/effects.h"
#include "platform/camera.h"

namespace ud {
namespace {
bool unit(float v) { return v >= 0 && v <= 1; }  // false for NaN
}  // namespace

// An index other than 0 or 1 gives the zero vector and never reads outside the two stored points.
Vec3 LineRenderer::position(int index) const { return index == 0 || index == 1 ? points_[index] : Vec3{}; }

Status LineRenderer::set_position(int index, Vec3 world) {
  Status s;
  if (index != 0 && index != 1)
    s = Status::Error("point " + std::to_string(index) + " is not 0 or 1");
  else if (!finite(world))
    s = Status::Error("point " + std::to_string(index) + " is not a finite position");
  if (!s) {
    // The reason found above is wrapped with the object's name here, so both failures share one
    // warning, and the return comes before the point is written.
    s = Status::Error("line on '" + object().name() + "': " + s.reason() + "; the points stay");
    log_warning(s.reason());
    return s;
  }
  points_[index] = world;
  return s;
}

// Both points are checked before either is written, so a bad end cannot leave the line with a new
// start and its old end.
Status LineRenderer::set_positions(Vec3 start, Vec3 end) {
  if (!finite(start) || !finite(end)) {
    Status s = Status::Error("line on '" + object().name() + "': a point is not a finite position; the points stay");
    log_warning(s.reason());
    return s;
  }
  points_[0] = start;
  points_[1] = end;
  return Status::Ok();
}

Status LineRenderer::set_width(float world_units) {
  // The negated comparison refuses NaN as well as negative widths; isfinite then refuses infinity.
  // Zero is accepted.
  if (!(world_units >= 0) || !std::isfinite(world_units)) {
    Status s = Status::Error("line on '" + object().name() + "': width " + std::to_string(world_units) +
                             " is not >= 0; the width stays");
    log_warning(s.reason());
    return s;
  }
  width_ = world_units;
  return Status::Ok();
}

Status LineRenderer::set_color(Color color) {
  if (!unit(color.r) || !unit(color.g) || !unit(color.b) || !unit(color.a)) {
    Status s = Status::Error("line on '" + object().name() + "': a colour channel is not 0..1; the colour stays");
    log_warning(s.reason());
    return s;
  }
  color_ = color;
  return Status::Ok();
}

void LineRenderer::on_enable() {
  if (registered_) return;
  registered_ = &engine();
  effect_lists_of(engine()).lines.push_back(this);
}

void LineRenderer::on_disable() { leave_drawn(); }

void LineRenderer::on_destroy() { leave_drawn(); }

LineRenderer::~LineRenderer() { leave_drawn(); }

// Disabling, destruction and the destructor all come here. The first call clears registered_, so
// later ones return at once. The engine is taken from registered_, not through the object, and its
// lists may already be gone.
void LineRenderer::leave_drawn() {
  if (!registered_) return;
  const Engine& e = *registered_;
  registered_ = nullptr;
  if (EffectLists* lists = effect_lists(e)) {
    std::erase(lists->lines, this);
    release_effect_lists(e);
  }
}

}  // namespace ud
