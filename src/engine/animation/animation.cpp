// Clip sampling onto node objects, the state and clip animators, and the per-engine list of live
// animators that the animation step walks.
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace ud {

namespace {

// The key at or before `t` and the blend towards the next one (0 when held). Keys past `n` are
// not looked at. NaN falls on the first key.
struct KeySpan {
  size_t key = 0;
  float blend = 0;
};

KeySpan span(const std::vector<float>& times, size_t n, Interpolation how, float t) {
  if (!(t > times[0])) return {0, 0};
  if (!(t < times[n - 1])) return {n - 1, 0};
  const auto end = times.begin() + static_cast<std::ptrdiff_t>(n);
  const size_t k = static_cast<size_t>(std::upper_bound(times.begin(), end, t) - times.begin()) - 1;
  if (how == Interpolation::Step) return {k, 0};
  // times[k] <= t < times[k + 1], so the gap is never zero.
  return {k, (t - times[k]) / (times[k + 1] - times[k])};
}

// Slerp between unit keys the shorter way, normalizing once at the end: the general slerp
// normalizes its inputs too, which was a third of the animation step.
Quat unit_slerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa = 1 - t, wb = t;
  if (d < 0.9995f) {  // nearer than that the sines vanish and a straight blend is as good
    const float theta = std::acos(d);
    const float inv_sin = 1 / std::sin(theta);
    wa = std::sin(wa * theta) * inv_sin;
    wb = std::sin(wb * theta) * inv_sin;
  }
  Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  const float inv = 1 / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

std::string where(const SceneObject& o) { return "state animator on \"" + o.name() + "\": "; }

// The cubic Hermite weights of the two values and two tangents at `t` (0..1) of a key span.
struct Hermite {
  float v0, m0, v1, m1;
};
Hermite hermite(float t, float gap) {
  const float t2 = t * t, t3 = t2 * t;
  return {2 * t3 - 3 * t2 + 1, (t3 - 2 * t2 + t) * gap, -2 * t3 + 3 * t2, (t3 - t2) * gap};
}

// A cubic channel carries two tangents a key; one short of that samples as LINEAR.
template <class T>
bool has_tangents(const AnimationChannel& c, const std::vector<T>& tangents, size_t n) {
  return c.interpolation == Interpolation::CubicSpline && tangents.size() >= 2 * n;
}

}  // namespace

Vec3 sample_vector(const AnimationChannel& channel, float seconds) {
  const size_t n = std::min(channel.times.size(), channel.vectors.size());
  if (n == 0) return {};
  const KeySpan s = span(channel.times, n, channel.interpolation, seconds);
  const Vec3 a = channel.vectors[s.key];
  if (s.blend == 0) return a;
  const Vec3 b = channel.vectors[s.key + 1];
  if (has_tangents(channel, channel.vector_tangents, n)) {
    const Hermite h = hermite(s.blend, channel.times[s.key + 1] - channel.times[s.key]);
    return a * h.v0 + channel.vector_tangents[2 * s.key + 1] * h.m0 + b * h.v1 + channel.vector_tangents[2 * s.key + 2] * h.m1;
  }
  return a + (b - a) * s.blend;
}

Quat sample_rotation(const AnimationChannel& channel, float seconds) {
  const size_t n = std::min(channel.times.size(), channel.rotations.size());
  if (n == 0) return {};
  const KeySpan s = span(channel.times, n, channel.interpolation, seconds);
  if (s.blend == 0) return channel.rotations[s.key];
  if (has_tangents(channel, channel.rotation_tangents, n)) {
    const Hermite h = hermite(s.blend, channel.times[s.key + 1] - channel.times[s.key]);
    const Quat a = channel.rotations[s.key], b = channel.rotations[s.key + 1];
    const Quat ta = channel.rotation_tangents[2 * s.key + 1], tb = channel.rotation_tangents[2 * s.key + 2];
    Quat q{a.x * h.v0 + ta.x * h.m0 + b.x * h.v1 + tb.x * h.m1, a.y * h.v0 + ta.y * h.m0 + b.y * h.v1 + tb.y * h.m1,
           a.z * h.v0 + ta.z * h.m0 + b.z * h.v1 + tb.z * h.m1, a.w * h.v0 + ta.w * h.m0 + b.w * h.v1 + tb.w * h.m1};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 1e-12f)) return a;
    return {q.x / length, q.y / length, q.z / length, q.w / length};
  }
  return unit_slerp(channel.rotations[s.key], channel.rotations[s.key + 1], s.blend);
}

namespace {

void find_below(const Model& model, int index, const SceneObject* parent, std::vector<SceneObject*>& out) {
  const ModelNode& n = model.nodes[static_cast<size_t>(index)];
  SceneObject* o = parent ? parent->find_child(n.name) : nullptr;
  out[static_cast<size_t>(index)] = o;
  for (int c : n.children) find_below(model, c, o, out);
}

}  // namespace

std::vector<SceneObject*> find_model_nodes(const Model& model, const SceneObject& root) {
  std::vector<SceneObject*> out(model.nodes.size(), nullptr);
  for (int r : model.roots) find_below(model, r, &root, out);
  for (size_t i = 0; i < out.size(); ++i)
    if (!out[i]) out[i] = root.find_descendant(model.nodes[i].name);
  return out;
}

int ClipPose::bind(const AnimationClip& clip, const std::vector<SceneObject*>& nodes) {
  clip_ = &clip;
  channels_.clear();
  nodes_.clear();
  seen_kills_ = 0;
  int left_out = 0;
  for (const AnimationChannel& ch : clip.channels) {
    const size_t values = ch.path == ChannelPath::Rotation ? ch.rotations.size() : ch.vectors.size();
    if (ch.times.empty() && values == 0) continue;  // moves nothing
    const bool has_node = ch.node >= 0 && static_cast<size_t>(ch.node) < nodes.size() && nodes[static_cast<size_t>(ch.node)];
    if (!has_node || values != ch.times.size()) {
      ++left_out;
      continue;
    }
    channels_.push_back({&ch, nodes[static_cast<size_t>(ch.node)]});
  }
  // A node's channels next to each other, in the order of the model's nodes.
  std::stable_sort(channels_.begin(), channels_.end(),
                   [](const Bound& a, const Bound& b) { return a.channel->node < b.channel->node; });
  for (const Bound& b : channels_) nodes_.emplace_back(b.node);
  return left_out;
}

namespace {
template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

void ClipPose::apply(float seconds) const {
  if (channels_.empty()) return;
  // The nodes share their engine's table; its kills start at 0, so the first pose looks them up.
  if (const uint64_t kills = nodes_.front().table()->kills() + 1; kills != seen_kills_) {
    for (size_t i = 0; i < channels_.size(); ++i) channels_[i].node = nodes_[i].get();
    seen_kills_ = kills;
  }
  for (const Bound& b : channels_) {
    SceneObject* o = b.node;
    if (!o) continue;
    // Most channels of a clip hold still (a bone's length, its scale): a value that is already
    // there, bit for bit, moves nothing, and skipping it spares marking the bone's whole subtree.
    switch (b.channel->path) {
      case ChannelPath::Translation:
        if (Vec3 v = sample_vector(*b.channel, seconds); !same_bits(v, o->local_position())) o->set_local_position(v);
        break;
      case ChannelPath::Rotation:
        if (Quat q = sample_rotation(*b.channel, seconds); !same_bits(q, o->local_rotation())) o->set_local_rotation(q);
        break;
      case ChannelPath::Scale:
        if (Vec3 v = sample_vector(*b.channel, seconds); !same_bits(v, o->local_scale())) o->set_local_scale(v);
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The live animators of each engine, kept by that engine

struct AnimatorRegistry {
  struct List {
    std::vector<Animator*> items;
    size_t holes = 0;
    int stepping = 0;
  };

  static void add(Animator& a) {
    Engine* e = &a.engine();
    List& l = e->state<List>();
    a.registered_ = e;
    a.registry_slot_ = l.items.size();
    l.items.push_back(&a);
  }

  // Leaves a hole, so that an animator removed by a hook during the step shifts no other.
  static void remove(Animator& a) {
    List& l = a.registered_->state<List>();
    a.registered_ = nullptr;
    l.items[a.registry_slot_] = nullptr;
    ++l.holes;
    if (l.holes == l.items.size() && l.stepping == 0) {
      l.items.clear();
      l.holes = 0;
    }
  }

  static void compact(List& l) {
    size_t to = 0;
    for (Animator* a : l.items)
      if (a) {
        a->registry_slot_ = to;
        l.items[to++] = a;
      }
    l.items.resize(to);
    l.holes = 0;
  }
};

void animate(Engine& engine, float dt) {
  AnimatorRegistry::List& l = engine.state<AnimatorRegistry::List>();
  if (l.stepping == 0 && l.holes > 0) AnimatorRegistry::compact(l);
  ++l.stepping;
  // By index: hooks may add animators (appended, advanced this step too) or remove them.
  for (size_t i = 0; i < l.items.size(); ++i)
    if (Animator* a = l.items[i]) a->advance(dt);
  --l.stepping;
  if (l.stepping == 0 && l.holes == l.items.size()) {
    l.items.clear();
    l.holes = 0;
  }
}

Animator::~Animator() { unregister_self(); }

void Animator::on_enable() { register_self(); }
void Animator::on_disable() { unregister_self(); }
void Animator::on_destroy() { unregister_self(); }

void Animator::register_self() {
  if (!registered_) AnimatorRegistry::add(*this);
}

void Animator::unregister_self() {
  if (registered_) AnimatorRegistry::remove(*this);
}

// ---------------------------------------------------------------------------------------------
// The state animator

const Model* StateAnimator::model() {
  if (!model_)
    if (auto* instance = object().get<ModelInstance>()) model_ = instance->model;
  return model_.get();
}

const StateAnimator::State* StateAnimator::find(int id) const {
  for (auto& s : states_)
    if (s->id == id) return s.get();
  return nullptr;
}

StateAnimator::State* StateAnimator::find(int id) {
  return const_cast<State*>(std::as_const(*this).find(id));
}

int StateAnimator::add_state(std::string name, StateSettings settings) {
  const int id = string_to_hash(name);
  if (const State* other = find(id)) {
    log_error(where(object()) + (other->name == name ? "state \"" + name + "\" added twice"
                                                     : "state \"" + name + "\" has the id of \"" + other->name + "\""));
    return id;
  }
  auto s = std::make_unique<State>();
  s->name = std::move(name);
  s->id = id;
  s->settings = std::move(settings);
  s->settings.speed = std::max(0.0f, s->settings.speed);
  const std::string& clip = s->settings.clip.empty() ? s->name : s->settings.clip;
  if (const Model* m = model()) {
    s->clip = m->find_clip(clip);
    if (s->clip) s->length = s->clip->length();
    if (!s->clip) log_error(where(object()) + "model \"" + m->name + "\" has no clip \"" + clip + "\" for state \"" + s->name + "\"");
  } else {
    log_error(where(object()) + "no model for state \"" + s->name + "\"");
  }
  states_.push_back(std::move(s));
  nodes_bound_ = false;
  return id;
}

void StateAnimator::attach_hook(std::string_view state, std::unique_ptr<StateHook> hook) {
  if (State* s = find(string_to_hash(state)))
    s->hooks.push_back(hook.get());
  else
    log_error(where(object()) + "hook on a state that was not added: \"" + std::string(state) + "\"");
  hooks_.push_back(std::move(hook));
}

void StateAnimator::bind_nodes() {
  nodes_bound_ = true;
  const Model* m = model();
  if (!m) return;
  const std::vector<SceneObject*> nodes = find_model_nodes(*m, object());
  int left_out = 0;
  for (auto& s : states_)
    if (s->clip) left_out += s->pose.bind(*s->clip, nodes);
  if (left_out > 0)
    log_warning(where(object()) + std::to_string(left_out) + " channels of model \"" + m->name +
                "\" move no node object below it, or have keys and values that disagree");
}

void StateAnimator::play(int id) {
  State* s = find(id);
  if (!s) {
    if (std::find(unknown_logged_.begin(), unknown_logged_.end(), id) == unknown_logged_.end()) {
      unknown_logged_.push_back(id);
      log_warning(where(object()) + "no state with id " + std::to_string(id) + "; nothing played");
    }
    return;
  }
  current_ = s;
  time_ = 0;
  clip_seconds_ = 0;
  entered_ = false;
  ++plays_;
}

float StateAnimator::clip_time(const State& s, double clip_seconds) const {
  const float length = s.length;
  if (length <= 0) return 0;
  if (s.settings.loop) return static_cast<float>(std::fmod(clip_seconds, static_cast<double>(length)));
  return static_cast<float>(std::min(clip_seconds, static_cast<double>(length)));
}

StateInfo StateAnimator::info(const State& s, float delta) const {
  StateInfo i;
  i.id = s.id;
  i.time = static_cast<float>(time_);
  const float length = s.length;
  i.normalized_time = length > 0 ? static_cast<float>(clip_seconds_ / length) : 1;
  i.speed = s.settings.speed;
  i.length = i.speed > 0 ? length / i.speed : 0;
  i.delta_time = delta;
  i.loop = s.settings.loop;
  return i;
}

StateInfo StateAnimator::current_info() const { return current_ ? info(*current_, 0) : StateInfo{}; }

float StateAnimator::state_length(int id) const {
  const State* s = find(id);
  return s ? info(*s, 0).length : 0;
}

bool StateAnimator::state_loops(int id) const {
  const State* s = find(id);
  return s && s->settings.loop;
}

float StateAnimator::state_speed(int id) const {
  const State* s = find(id);
  return s ? s->settings.speed : 0;
}

void StateAnimator::set_state_speed(int id, float speed) {
  if (State* s = find(id)) s->settings.speed = std::max(0.0f, speed);
}

void StateAnimator::advance(float dt) {
  if (!current_) return;
  if (!nodes_bound_) bind_nodes();
  State& s = *current_;
  const uint64_t play = plays_;
  const bool entering = !entered_;
  if (entering) {
    entered_ = true;
    const StateInfo in = info(s, 0);
    // By index: a hook may add hooks; a hook that plays a state leaves the rest to the new one.
    for (size_t i = 0; i < s.hooks.size(); ++i) {
      s.hooks[i]->on_state_enter(*this, in);
      if (plays_ != play) return;
    }
  }
  const float before = clip_time(s, clip_seconds_);
  time_ += dt;
  clip_seconds_ += static_cast<double>(dt) * s.settings.speed;
  const float now = clip_time(s, clip_seconds_);
  // Frozen time and a held end pose cost nothing.
  if (entering || now != before) s.pose.apply(now);
  const StateInfo up = info(s, dt);
  for (size_t i = 0; i < s.hooks.size(); ++i) {
    s.hooks[i]->on_state_update(*this, up);
    if (plays_ != play) return;
  }
}

// ---------------------------------------------------------------------------------------------
// The clip animator

namespace {
std::string clip_where(const SceneObject& o) { return "clip animator on \"" + o.name() + "\": "; }
}  // namespace

void ClipAnimator::load() const {
  if (loaded_) return;
  if (!model_)
    if (auto* instance = object().get<ModelInstance>()) model_ = instance->model;
  if (!model_) return;  // tried again at the next use
  loaded_ = true;
  clips_.reserve(model_->clips.size());
  for (const AnimationClip& c : model_->clips) {
    // The first of two clips with one name wins, as in Model::find_clip.
    const bool taken = std::any_of(clips_.begin(), clips_.end(), [&](const Clip& k) { return k.clip->name == c.name; });
    if (taken) continue;
    Clip& k = clips_.emplace_back();
    k.clip = &c;
    k.length = c.length();
  }
}

const ClipAnimator::Clip* ClipAnimator::find(std::string_view name) const {
  load();
  for (const Clip& c : clips_)
    if (c.clip->name == name) return &c;
  return nullptr;
}

ClipAnimator::Clip* ClipAnimator::find(std::string_view name) {
  return const_cast<Clip*>(std::as_const(*this).find(name));
}

ClipAnimator::Clip* ClipAnimator::find_or_log(std::string_view name) {
  Clip* c = find(name);
  if (!c && std::find(unknown_logged_.begin(), unknown_logged_.end(), name) == unknown_logged_.end()) {
    unknown_logged_.emplace_back(name);
    log_error(clip_where(object()) + (model_ ? "model \"" + model_->name + "\" has" : std::string("no model, so")) +
              " no clip \"" + std::string(name) + "\"; its uses change nothing");
  }
  return c;
}

float ClipAnimator::length(std::string_view clip) const {
  const Clip* c = find(clip);
  return c ? c->length : 0;
}

float ClipAnimator::speed(std::string_view clip) const {
  const Clip* c = find(clip);
  return c ? c->speed : 0;
}

void ClipAnimator::set_speed(std::string_view clip, float speed) {
  if (Clip* c = find_or_log(clip)) c->speed = std::max(0.0f, speed);
}

ClipWrap ClipAnimator::wrap(std::string_view clip) const {
  const Clip* c = find(clip);
  return c ? c->wrap : ClipWrap::Once;
}

void ClipAnimator::set_wrap(std::string_view clip, ClipWrap wrap) {
  if (Clip* c = find_or_log(clip)) c->wrap = wrap;
}

void ClipAnimator::add_event(std::string_view clip, float seconds, std::string message, std::string argument) {
  Clip* c = find_or_log(clip);
  if (!c) return;
  const float at = std::clamp(seconds, 0.0f, c->length);
  if (at != seconds)
    log_warning(clip_where(object()) + "event \"" + message + "\" at " + std::to_string(seconds) + " s lies outside clip \"" +
                c->clip->name + "\" (0 to " + std::to_string(c->length) + " s); moved to " + std::to_string(at) + " s");
  const auto after = std::upper_bound(c->events.begin(), c->events.end(), at,
                                      [](float t, const Event& e) { return t < e.seconds; });
  c->events.insert(after, {at, std::move(message), std::move(argument)});
}

bool ClipAnimator::play(std::string_view clip) {
  Clip* c = find_or_log(clip);
  if (!c) return false;
  current_ = c;
  played_ = 0;
  started_ = false;
  ++changes_;
  return true;
}

void ClipAnimator::stop() {
  current_ = nullptr;
  played_ = 0;
  started_ = false;
  ++changes_;
}

void ClipAnimator::stop(std::string_view clip) {
  if (is_playing(clip)) stop();
}

bool ClipAnimator::is_playing(std::string_view clip) const { return current_ && current_->clip->name == clip; }

std::string_view ClipAnimator::current_clip() const { return current_ ? std::string_view(current_->clip->name) : std::string_view(); }

float ClipAnimator::time(std::string_view clip) const {
  if (!is_playing(clip) || current_->length <= 0) return 0;
  const double length = current_->length;
  return static_cast<float>(current_->wrap == ClipWrap::Loop ? std::fmod(played_, length) : std::min(played_, length));
}

float ClipAnimator::normalized_time(std::string_view clip) const {
  if (!is_playing(clip)) return 0;
  return current_->length > 0 ? static_cast<float>(played_ / current_->length) : 1;
}

void ClipAnimator::bind_nodes() {
  nodes_bound_ = true;
  load();
  if (!model_) return;
  const std::vector<SceneObject*> nodes = find_model_nodes(*model_, object());
  int left_out = 0;
  for (Clip& c : clips_) left_out += c.pose.bind(*c.clip, nodes);
  if (left_out > 0)
    log_warning(clip_where(object()) + std::to_string(left_out) + " channels of model \"" + model_->name +
                "\" move no node object below it, or have keys and values that disagree");
}

bool ClipAnimator::send_events(const Clip& c, double from, double to, bool from_start) {
  const uint64_t change = changes_;
  const double length = c.length;
  // Pass k of a looping clip covers played seconds k × length to (k + 1) × length; a clip that
  // plays once has only pass 0. One pass more on either side costs nothing and keeps rounding
  // in the division from losing an event at a pass boundary.
  double first = 0, last = 0;
  if (c.wrap == ClipWrap::Loop && length > 0) {
    first = std::max(0.0, std::floor(from / length) - 1);
    last = std::floor(to / length) + 1;
  }
  for (double k = first; k <= last; ++k) {
    const double base = k * length;
    if (base > to) break;
    // By index: a handler may add events.
    for (size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      const double at = base + e.seconds;
      if (at > to) break;
      if (from_start ? at < from : at <= from) continue;
      engine().send_message(object(), e.message, e.argument);
      if (changes_ != change || !active_and_enabled()) return false;
    }
  }
  return true;
}

void ClipAnimator::advance(float dt) {
  if (!current_) return;
  if (!nodes_bound_) bind_nodes();
  Clip& c = *current_;
  const uint64_t change = changes_;
  const bool from_start = !started_;
  started_ = true;
  const double before = played_;
  const double length = c.length;
  played_ += static_cast<double>(dt) * c.speed;
  bool ended = false;
  double pose_at = 0;
  if (length <= 0) {
    played_ = 0;
    ended = c.wrap == ClipWrap::Once;
  } else if (c.wrap == ClipWrap::Once) {
    if (played_ >= length) {
      played_ = length;
      ended = true;
    }
    pose_at = played_;
  } else {
    pose_at = std::fmod(played_, length);
  }
  // Frozen time and a held pose cost nothing.
  if (from_start || played_ != before) c.pose.apply(static_cast<float>(pose_at));
  // The events see the clip still playing, at its end when it ends in this step.
  if (!c.events.empty()) send_events(c, before, played_, from_start);
  if (changes_ != change) return;  // a handler played or stopped a clip
  if (ended) {
    current_ = nullptr;
    played_ = 0;
    started_ = false;
  }
}

}  // namespace ud
