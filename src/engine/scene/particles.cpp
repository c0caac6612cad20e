// Particle effects: their play state on game time, the play / stop of a whole effect tree, and
// the particles themselves, emitted, moved and aged in fixed steps of game time.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/scene/effects.h"
#include "platform/camera.h"

namespace ud {

namespace {
// Game time is a sum of float frame times; a play of exactly N frames must not run one more.
constexpr double kTimeSlack = 1e-6;
// A frame longer than this many steps (a stall, or a large time scale) drops the rest.
constexpr int kMaxStepsPerFrame = 30;

// Every effect on the objects below `o` (not on `o` itself), hidden branches left out.
template <class F>
void for_each_below(const SceneObject& o, F&& f) {
  for (SceneObject* child : o.children())
    for (ParticleEffect* p : child->get_in_children<ParticleEffect>()) f(*p);
}

bool in(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN
bool unit_color(Color c) { return in(c.r, 0, 1) && in(c.g, 0, 1) && in(c.b, 0, 1) && in(c.a, 0, 1); }

Status check(const ParticleSettings& s) {
  if (!in(static_cast<float>(s.max_particles), 1, 100000))
    return Status::Error("max_particles " + std::to_string(s.max_particles) + " is not 1..100000");
  if (s.burst < 0 || s.burst > s.max_particles)
    return Status::Error("burst " + std::to_string(s.burst) + " is not 0..max_particles (" +
                         std::to_string(s.max_particles) + ")");
  if (!(s.rate >= 0) || !finite(s.rate)) return Status::Error("rate " + std::to_string(s.rate) + " is not >= 0");
  if (!(s.lifetime > 0) || !finite(s.lifetime))
    return Status::Error("lifetime " + std::to_string(s.lifetime) + " is not > 0");
  if (!(s.speed >= 0) || !finite(s.speed)) return Status::Error("speed " + std::to_string(s.speed) + " is not >= 0");
  if (!in(s.speed_spread, 0, 1)) return Status::Error("speed_spread " + std::to_string(s.speed_spread) + " is not 0..1");
  if (!in(s.cone_angle, 0, 180)) return Status::Error("cone_angle " + std::to_string(s.cone_angle) + " is not 0..180");
  if (!finite(s.gravity)) return Status::Error("gravity is not a number");
  if (!(s.start_size >= 0) || !finite(s.start_size) || !(s.end_size >= 0) || !finite(s.end_size))
    return Status::Error("sizes " + std::to_string(s.start_size) + ", " + std::to_string(s.end_size) +
                         " are not both >= 0");
  if (!unit_color(s.start_color) || !unit_color(s.end_color)) return Status::Error("a colour channel is not 0..1");
  return Status::Ok();
}

Color mix(Color a, Color b, float t) {
  return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// The lists of one engine, kept by it; absent while it has no effect, so that a fresh list
// starts with no carried time.
struct EffectListsSlot {
  std::optional<EffectLists> lists;
};
// The slot is the engine's own bookkeeping, reached from its const readers too.
std::optional<EffectLists>& slot_of(const Engine& engine) {
  return const_cast<Engine&>(engine).state<EffectListsSlot>().lists;
}
}  // namespace

EffectLists* effect_lists(const Engine& engine) {
  std::optional<EffectLists>& lists = slot_of(engine);
  return lists ? &*lists : nullptr;
}

EffectLists& effect_lists_of(const Engine& engine) {
  std::optional<EffectLists>& lists = slot_of(engine);
  if (!lists) lists.emplace();
  return *lists;
}

void release_effect_lists(const Engine& engine) {
  std::optional<EffectLists>& lists = slot_of(engine);
  if (lists && lists->particles.empty() && lists->lines.empty()) lists.reset();
}

void ParticleEffect::play(bool with_children) {
  if (active_and_enabled()) {
    playing_ = true;
    started_at_ = engine().time();
    emit_time_ = 0;
    bursts_ = rate_emitted_ = emitted_ = 0;
    // Its own sequence, so that effects never move the game's random draws; the same objects
    // made in the same order replay the same particles.
    random_.seed((static_cast<uint64_t>(id().index1) << 32) ^ ++plays_);
    join_step();
  } else {
    log_warning("particle effect on '" + object().name() + "' is not active; nothing plays");
  }
  if (with_children)
    for_each_below(object(), [](ParticleEffect& p) {
      if (p.active_and_enabled()) p.play(false);
    });
}

void ParticleEffect::stop(bool with_children) {
  playing_ = false;
  if (with_children) for_each_below(object(), [](ParticleEffect& p) { p.stop(false); });
}

bool ParticleEffect::is_playing() const {
  if (!playing_) return false;
  if (loop) return true;
  return engine().time() - started_at_ < static_cast<double>(duration) - kTimeSlack;
}

float ParticleEffect::playback_time() const {
  if (!is_playing()) return 0;
  double t = engine().time() - started_at_;
  if (loop && duration > 0) t = std::fmod(t, static_cast<double>(duration));
  return static_cast<float>(t);
}

Status ParticleEffect::set_settings(const ParticleSettings& settings) {
  Status s = check(settings);
  if (!s) {
    s = Status::Error("particle effect on '" + object().name() + "': " + s.reason() + "; the settings stay");
    log_warning(s.reason());
    return s;
  }
  settings_ = settings;
  return s;
}

Vec3 ParticleEffect::world_position(const Particle& p) const {
  if (settings_.space == ParticleSettings::Space::World) return p.position;
  return object().position() + object().rotation() * p.position;
}

Color ParticleEffect::color_of(const Particle& p) const {
  return mix(settings_.start_color, settings_.end_color, p.age / p.lifetime);
}

float ParticleEffect::size_of(const Particle& p) const {
  return lerp(settings_.start_size, settings_.end_size, p.age / p.lifetime);
}

void ParticleEffect::advance(float seconds) {
  const ParticleSettings& s = settings_;
  Vec3 pull{0, -s.gravity, 0};
  if (s.space == ParticleSettings::Space::Local) pull = object().rotation().inverse() * pull;
  for (Particle& p : particles_) {
    p.age += seconds;
    p.velocity = p.velocity + pull * seconds;
    p.position = p.position + p.velocity * seconds;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime - static_cast<float>(kTimeSlack); });
  if (!playing_) return;

  // The play as the steps count it: [emit_time_, end) is this step's share.
  const double from = emit_time_;
  const double end = from + seconds;
  emit_time_ = end;
  const double d = static_cast<double>(duration);
  const bool cycles = loop && d > 0;
  // Bursts: one at the start, and one at every turn of a looping play that this step reaches.
  const uint64_t bursts_due = cycles ? static_cast<uint64_t>(std::floor(from / d + kTimeSlack)) + 1 : 1;
  for (; bursts_ < bursts_due; ++bursts_) {
    const double at = cycles ? static_cast<double>(bursts_) * d : 0;
    emit(static_cast<uint64_t>(s.burst), at, 0, seconds);
  }
  // The rate runs over the play's duration, or for ever while looping.
  const double emitting = loop ? end : std::min(end, d);
  if (s.rate > 0 && emitting > 0) {
    const auto rate_due = static_cast<uint64_t>(std::floor(emitting * s.rate + kTimeSlack));
    if (rate_due > rate_emitted_) {
      const double spacing = 1.0 / s.rate;
      emit(rate_due - rate_emitted_, static_cast<double>(rate_emitted_ + 1) * spacing, spacing, seconds);
      rate_emitted_ = rate_due;
    }
  }
  // A play that has emitted all it will is over; its particles live on.
  if (!loop && end >= d - kTimeSlack && !is_playing()) playing_ = false;
}

// `count` particles, the first emitted at play time `first_at` and the others `spacing` apart;
// each has already lived the part of this step after its moment, so a stream comes out even.
void ParticleEffect::emit(uint64_t count, double first_at, double spacing, float step) {
  const ParticleSettings& s = settings_;
  const bool world = s.space == ParticleSettings::Space::World;
  const Vec3 origin = world ? object().position() : Vec3{};
  const Quat turn = world ? object().rotation() : Quat{};
  const float cos_cone = std::cos(s.cone_angle * std::numbers::pi_v<float> / 180);
  for (uint64_t i = 0; i < count; ++i) {
    if (particles_.size() >= static_cast<size_t>(s.max_particles)) return;
    // Uniform over the cap of the cone around +z.
    const float z = 1 - random_.range(0.0f, 1.0f) * (1 - cos_cone);
    const float ring = std::sqrt(std::max(0.0f, 1 - z * z));
    const float around = random_.range(0.0f, 2 * std::numbers::pi_v<float>);
    const float speed = s.speed * (1 - s.speed_spread * random_.range(0.0f, 1.0f));
    Particle p;
    p.lifetime = s.lifetime;
    p.velocity = turn * Vec3{ring * std::cos(around), ring * std::sin(around), z} * speed;
    p.position = origin;
    const double at = first_at + static_cast<double>(i) * spacing;
    const auto lived = static_cast<float>(std::clamp(emit_time_ - at, 0.0, static_cast<double>(step)));
    if (lived > 0) {
      p.age = lived;
      p.position = p.position + p.velocity * lived;
    }
    particles_.push_back(p);
    ++emitted_;
  }
}

void ParticleEffect::on_enable() {
  if (play_on_enable) play(false);
}

void ParticleEffect::on_disable() {
  playing_ = false;
  particles_.clear();
  leave_step();
}

void ParticleEffect::on_destroy() { leave_step(); }

ParticleEffect::~ParticleEffect() { leave_step(); }

void ParticleEffect::join_step() {
  if (registered_) return;
  registered_ = &engine();
  effect_lists_of(engine()).particles.push_back(this);
}

void ParticleEffect::leave_step() {
  if (!registered_) return;
  const Engine& e = *registered_;
  registered_ = nullptr;
  EffectLists* lists = effect_lists(e);
  if (!lists) return;
  std::erase(lists->particles, this);
  release_effect_lists(e);
}

void advance_particles(Engine& engine, float dt) {
  EffectLists* lists = effect_lists(engine);
  if (!lists) return;
  constexpr double step = ParticleEffect::kStep;
  lists->carry += std::max(0.0f, dt);
  int steps = 0;
  for (; steps < kMaxStepsPerFrame && lists->carry >= step * (1 - kTimeSlack); ++steps) lists->carry -= step;
  lists->carry = steps == kMaxStepsPerFrame ? 0 : std::max(0.0, lists->carry);
  for (int k = 0; k < steps; ++k)
    for (ParticleEffect* p : lists->particles) p->advance(ParticleEffect::kStep);
  // Effects done playing with no particle left stop costing a step.
  std::erase_if(lists->particles, [](ParticleEffect* p) {
    if (p->is_alive()) return false;
    p->registered_ = nullptr;
    return true;
  });
  release_effect_lists(engine);
}

}  // namespace ud
