// Scene objects and the components that give them behaviour: hierarchy, life cycle, placement
// with its cached world pose, and look-ups of components.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/sequence.h"

namespace ud {

class Engine;
class SceneObject;

/// What touched what, for on_contact / on_trigger (delivered once physics exists).
struct Contact {
  SceneObject* other = nullptr;
  Vec3 point;
  Vec3 normal;
};

/// Behaviour attached to a scene object. The engine calls the hooks; only enabled components
/// of live objects tick.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;
  /// Components come from pools by size, apart from objects and strings: the same component of
  /// every zombie of a crowd lies side by side for the frame's walks over them.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  /// The object it is on.
  SceneObject& object() const { return *object_; }
  /// The engine of its object.
  Engine& engine() const;
  /// Its id, unique among the engine's objects and components (null before it is added).
  Id id() const { return id_; }
  /// The own enabled flag.
  bool enabled() const { return enabled_; }
  /// Turns ticking on or off; on_enable / on_disable follow when the object is live.
  void set_enabled(bool enabled);
  /// True when enabled and its object is live.
  bool active_and_enabled() const;

  /// Runs `sequence` now up to its first wait; it then resumes between frame ticks until it
  /// returns, is stopped, or this component's object stops being live or is destroyed.
  SequenceHandle start(Sequence sequence);
  /// Stops every sequence this component started.
  void stop_all_sequences();

  /// Registers this component as a receiver of the named message with one string argument.
  void handle(std::string name, std::function<void(const std::string&)> fn);
  /// Registers this component as a receiver of the named message without an argument.
  void handle(std::string name, std::function<void()> fn);

 protected:
  friend class Engine;
  friend class SceneObject;
  /// When the component is made (inside a build, after the whole build was configured).
  virtual void on_create() {}
  /// Each time the object becomes live while the component is enabled, the first time included.
  virtual void on_enable() {}
  /// Once, just before the component's first tick.
  virtual void on_first_tick() {}
  /// Every frame, in creation order.
  virtual void tick() {}
  /// Every frame, after every tick, the timed sequences and the animation step.
  virtual void late_tick() {}
  /// When the object stops being live or the component is disabled.
  virtual void on_disable() {}
  /// Just before the component is removed.
  virtual void on_destroy() {}
  /// Physical contact with another collider.
  virtual void on_contact(const Contact&) {}
  /// Entering a trigger volume.
  virtual void on_trigger(const Contact&) {}
  /// The app goes to the background (true) or comes back (false).
  virtual void on_app_pause(bool) {}

 private:
  // A message name is hashed once here; delivery compares the hash, then the name.
  struct Handler {
    uint64_t key;
    std::string name;
    std::function<void(const std::string&)> with_arg;
    std::function<void()> without_arg;
  };
  SceneObject* object_ = nullptr;
  Id id_;
  size_t order_ = 0;  // place in the engine's creation-order list
  bool enabled_ = true;
  bool created_ = false;
  bool enabled_notified_ = false;
  bool first_ticked_ = false;
  bool destroyed_ = false;
  // Boxed so that a handler may register another while it runs.
  std::vector<std::unique_ptr<Handler>> handlers_;
  SequenceHandle::State* sequences_ = nullptr;  // this component's running sequences
  // on_enable once the component is created, enabled and on a live object; on_disable only
  // after an on_enable. Every path that changes one of those goes through these two.
  void enable_if_due();
  void disable_if_enabled();
};

/// The children of an object (or the top-level objects) in sibling order, which is drawing
/// order. A view: it follows later changes. Removing a child is O(1); indexing is O(index).
class Children {
 public:
  /// Walks the siblings forward; stays valid while children are destroyed (they go at the end
  /// of the frame), not across moving the child it is at to another parent.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SceneObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = SceneObject* const*;
    using reference = SceneObject* const&;
    iterator() = default;
    explicit iterator(SceneObject* at) : at_(at) {}
    reference operator*() const { return at_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator&) const = default;

   private:
    SceneObject* at_ = nullptr;
  };
  /// The first child; end() is past the last.
  iterator begin() const { return iterator(list_->first); }
  iterator end() const { return iterator(); }
  /// Number of children, O(1).
  size_t size() const { return list_->count; }
  /// True without children.
  bool empty() const { return list_->count == 0; }
  /// The first child (drawn first), or nullptr.
  SceneObject* front() const { return list_->first; }
  /// The last child (drawn last), or nullptr.
  SceneObject* back() const { return list_->last; }
  /// Child `i`, 0 <= i < size(); O(i).
  SceneObject* operator[](size_t i) const;

  /// The list itself: objects are linked through their own sibling pointers.
  struct List {
    SceneObject* first = nullptr;
    SceneObject* last = nullptr;
    size_t count = 0;
  };
  /// A view of `list`, which must outlive it.
  explicit Children(const List& list) : list_(&list) {}

 private:
  const List* list_;
};

/// A node of the scene: name, active flag, parent and ordered children, placement, components.
/// Objects are owned by the engine; pointers stay valid until the end of the frame in which
/// the object is destroyed (hold a Ref to be told when it went).
// A cache line's alignment puts what a frame's walks read and write of an object in its first
// two lines and its world pose in the third.
class alignas(64) SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  /// Objects come from a pool of their own, apart from components and strings: the objects of a
  /// hierarchy made at once lie side by side, so a frame's walk over a crowd's bones stays dense.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  /// The engine it belongs to.
  Engine& engine() const { return *engine_; }
  /// Its id: no other object or component of any engine of the process ever gets it.
  Id id() const { return id_; }
  /// The name, as templates and finds use it.
  const std::string& name() const { return name_; }
  /// Renames the object; finds by name see the new name at once.
  void set_name(std::string name) { name_ = std::move(name); }
  /// The tag ("Untagged" unless set).
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  /// The layer number the object is in (ray masks will select by it).
  int layer() const { return layer_; }
  void set_layer(int layer);

  /// The object's own active flag (show = true, hide = false).
  bool active_self() const { return active_; }
  /// True when the object and all its parents are active, it belongs to an activated scene and
  /// it is not destroyed.
  bool live() const { return live_; }
  /// Shows or hides the object; hooks of the objects below follow.
  void set_active(bool active);
  /// True from destroy() (or its delay's end) on.
  bool destroyed() const { return destroyed_; }

  /// The parent, or nullptr at the top level.
  SceneObject* parent() const { return parent_; }
  /// The sibling drawn just before it, or nullptr when it is the first.
  SceneObject* previous_sibling() const { return prev_sibling_; }
  /// The children in sibling order (destroyed ones stay until the end of their frame).
  Children children() const { return Children(children_); }
  /// Moves the object under `parent` (nullptr: to the top level), as its last child. With
  /// keep_world the world placement stays as it was; otherwise the local one does.
  void set_parent(SceneObject* parent, bool keep_world = true);
  /// Position among the parent's children (or among the top-level objects); O(siblings).
  int sibling_index() const;
  /// Moves the object to the first place among its siblings (drawn first, under the others).
  void set_first_sibling();
  /// Moves the object to the last place among its siblings (drawn last, over the others).
  void set_last_sibling();
  /// Finds a descendant by a path of names separated by '/', e.g. "Panel/OK_Button".
  SceneObject* find_child(std::string_view path) const;
  /// Finds the first descendant with this name at any depth (depth first, sibling order).
  SceneObject* find_descendant(std::string_view name) const;

  // Placement. Local values are relative to the parent; the world ones are cached and
  // recomputed only after the object or a parent moved.
  /// Position relative to the parent, in the parent's units.
  Vec3 local_position() const { return local_position_; }
  void set_local_position(Vec3 p) {
    local_position_ = p;
    // Not `<=` the furthest so far: a NaN counts as further.
    if (float l = Vec3::dot(p, p); parent_ && !(l <= furthest_)) reached(l, widest_);
    moved();
  }
  /// Rotation relative to the parent.
  Quat local_rotation() const { return local_rotation_; }
  void set_local_rotation(Quat q) {
    local_rotation_ = q;
    moved();
  }
  /// Scale relative to the parent, per axis.
  Vec3 local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 s) {
    local_scale_ = s;
    if (float w = widest(s); !(w <= widest_)) reached(furthest_, w);
    moved();
  }
  /// Local Euler angles in degrees, read back in [0, 360).
  Vec3 local_euler() const { return local_rotation_.to_euler(); }
  void set_local_euler(Vec3 degrees) { set_local_rotation(Quat::euler(degrees)); }
  /// World position, in world units.
  Vec3 position() const {
    const float* m = pose().m;
    return {m[12], m[13], m[14]};
  }
  /// The world position, the same to the bit, worked out without keeping the poses on the way:
  /// for an object read once between moves, whose hierarchy then stays stale, so that the next
  /// move of its top need not walk down to mark it all again.
  Vec3 peek_position() const;
  void set_position(Vec3 world);
  /// World rotation.
  Quat rotation() const { return turn().rotation; }
  void set_rotation(Quat world);
  /// World Euler angles in degrees, read back in [0, 360).
  Vec3 euler() const { return rotation().to_euler(); }
  void set_euler(Vec3 degrees) { set_rotation(Quat::euler(degrees)); }
  /// The scale from this object's local units to world units, per axis (no shear).
  Vec3 world_scale() const { return turn().scale; }
  /// A point given in this object's local space, in world space.
  Vec3 transform_point(Vec3 local) const {
    const float* m = pose().m;
    return {m[0] * local.x + m[4] * local.y + m[8] * local.z + m[12],
            m[1] * local.x + m[5] * local.y + m[9] * local.z + m[13],
            m[2] * local.x + m[6] * local.y + m[10] * local.z + m[14]};
  }
  /// A world point in this object's local space.
  Vec3 inverse_transform_point(Vec3 world) const;
  /// A direction given in this object's local space, in world space: turned, neither moved nor
  /// scaled (a unit direction stays unit length).
  Vec3 transform_direction(Vec3 local) const { return rotation() * local; }
  /// The object's forward (+z), right (+x) and up (+y) directions in the world, unit length.
  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }

  /// The furthest this object's local position has been from its parent (metres in the parent's
  /// units) and the widest its local scale has been on any axis, since it was made or last
  /// re-parented. With them, how far a point below an object can be from it is bounded without
  /// any world pose, whatever the rotations. NaN once a NaN was set.
  float furthest_reach() const { return std::sqrt(furthest_); }
  float widest_scale() const { return widest_; }
  /// On a top-level object: a number that grows whenever the furthest reach of an object below
  /// it or the widest scale of one at or below it grows. While it and the engine's hierarchy
  /// version stay the same, the bounds made from those still hold.
  uint64_t reach_version() const { return reach_version_; }

  /// Adds a component. Outside a build its on_create (and on_enable, when live) run at once.
  template <class T, class... Args>
  T& add(Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the components' pools align no further");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  /// The first component of type T (or derived from it), or nullptr. A dynamic_cast per
  /// component: a component that needs one often looks it up once, in on_create.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// Every component of type T on this object.
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// Every component of type T on this object and below it, depth first; hidden objects are
  /// included only with include_hidden.
  template <class T>
  std::vector<T*> get_in_children(bool include_hidden = false) const {
    std::vector<T*> out;
    collect<T>(out, include_hidden);
    return out;
  }
  /// Removes one component at the end of the frame (on_disable and on_destroy run now).
  void remove(Component& component);

  /// Destroys the object and everything below it: now (at the end of this frame) or after
  /// `delay` seconds of game time.
  void destroy(float delay = 0);
  /// Keeps the object (a top-level one, or the top of its hierarchy) alive across scene changes.
  void keep_alive();

 private:
  friend class Engine;
  friend class Component;
  friend class Children;
  friend class Children::iterator;
  // The world pose as an affine matrix, four columns of four (the fourth row unused): the
  // local-to-world linear part (rotation and scale, so that a scaled parent's shear is kept),
  // then the position. Rotation and scale are cached apart: most readers want only positions.
  struct alignas(16) Pose {
    float m[16];
  };
  struct Turn {
    Quat rotation;
    Vec3 scale;
  };
  explicit SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
  void attach(std::unique_ptr<Component> c);
  const Pose& pose() const {
    if (pose_dirty_) update_pose();
    return pose_;
  }
  void update_pose() const;
  void peek_pose(float* out16) const;
  const Turn& turn() const {
    if (turn_dirty_) update_turn();
    return turn_;
  }
  void update_turn() const;
  // The local placement changed: the caches of this object and all below it are stale.
  void moved();
  // The largest of a scale's axes, NaN when one is.
  static float widest(Vec3 s) {
    if (s.x != s.x || s.y != s.y || s.z != s.z) return s.x + s.y + s.z;
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  }
  // The furthest reach or the widest scale grew: the top-level object's reach version grows.
  void reached(float furthest, float widest);
  template <class T>
  void collect(std::vector<T*>& out, bool include_hidden) const {
    if (!include_hidden && !active_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (SceneObject* child = children_.first; child; child = child->next_sibling_)
      child->collect<T>(out, include_hidden);
  }

  // The first cache line: all that turning a bone, marking the move and the walk that marks all
  // below it touch, so that a crowd's animation costs a line per bone.
  Engine* engine_;
  SceneObject* next_sibling_ = nullptr;
  Children::List children_;
  Quat local_rotation_;
  // Its place in the moved list, which lists it while that place holds it (each once).
  uint32_t moved_index_ = 0;
  mutable bool pose_dirty_ = true;
  mutable bool turn_dirty_ = true;
  bool active_ = true;
  bool live_ = false;
  // The second: the rest of the local placement, and what working out the world pose reads.
  SceneObject* parent_ = nullptr;
  SceneObject* prev_sibling_ = nullptr;
  Vec3 local_position_;
  Vec3 local_scale_{1, 1, 1};
  float furthest_ = 0;  // squared
  float widest_ = 1;
  bool destroyed_ = false;
  mutable Pose pose_{};  // the third
  // Less often read from here on.
  mutable Turn turn_{};
  uint64_t reach_version_ = 0;
  Id id_;
  int layer_ = 0;
  int scene_ = 0;
  size_t order_ = 0;       // place in the engine's creation-order list
  std::vector<std::unique_ptr<Component>> components_;
  std::string name_;
  std::string tag_ = "Untagged";
};

inline Children::iterator& Children::iterator::operator++() {
  at_ = at_->next_sibling_;
  return *this;
}

inline SceneObject* Children::operator[](size_t i) const {
  SceneObject* at = list_->first;
  while (i-- > 0 && at) at = at->next_sibling_;
  return at;
}

}  // namespace ud
