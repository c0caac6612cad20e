// Ids and references of scene objects and components: a slot of their engine's table with a
// generation, so that a reference to something gone is simply empty, never a dangling pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace ud {

class SceneObject;
class Component;
class SlotWriter;

/// Names an object or a component. Passed by value; once its target is freed it names nothing.
struct Id {
  /// Slot in the engine's table, from 1; 0 is the null id.
  uint32_t index1 = 0;
  /// Serial of the engine that made it, from 1, unique in the process.
  uint32_t world = 0;
  /// The slot's generation when the target got it; the slot bumps it when freed.
  uint32_t generation = 0;

  /// True unless this is the null id.
  explicit operator bool() const { return index1 != 0; }
  /// Same slot, engine and generation.
  bool operator==(const Id&) const = default;
};

/// The slots of one engine's objects and components. References share it, so it outlives its
/// engine, which empties it when it ends; every look-up is O(1).
class SlotTable {
 public:
  enum class Kind : uint8_t { Object, Component };
  /// The target of `id` while it is not destroyed, else nullptr.
  void* live(Id id, Kind kind) const {
    const Slot* s = slot(id, kind);
    return s && s->alive ? s->target : nullptr;
  }
  /// The target of `id` until it is freed at the end of the frame it was destroyed in.
  void* present(Id id, Kind kind) const {
    const Slot* s = slot(id, kind);
    return s ? s->target : nullptr;
  }
  /// Grows whenever a target is destroyed or the engine ends: while it stays the same, every
  /// target that was live at an earlier read still is.
  uint64_t kills() const { return kills_; }

 private:
  friend class SlotWriter;
  struct Slot {
    void* target = nullptr;  // nullptr while free
    uint32_t generation = 1;
    uint32_t next_free = 0;  // index1 of the next free slot
    Kind kind = Kind::Object;
    bool alive = false;
  };
  const Slot* slot(Id id, Kind kind) const {
    if (id.index1 == 0 || id.world != world_ || id.index1 > slots_.size()) return nullptr;
    const Slot& s = slots_[id.index1 - 1];
    return s.target && s.generation == id.generation && s.kind == kind ? &s : nullptr;
  }
  std::vector<Slot> slots_;
  uint32_t world_ = 0;
  uint32_t free_ = 0;  // index1 of the first free slot; 0: none
  uint64_t kills_ = 0;
};

/// What a reference needs of its target: the table of its engine and its id.
struct RefTarget {
  std::shared_ptr<const SlotTable> table;
  Id id;
};
/// The table and id of an object (defined by the engine).
RefTarget ref_target(const SceneObject& object);
/// The table and id of a component (defined by the engine).
RefTarget ref_target(const Component& component);

/// A reference to an object (T = SceneObject) or a component (T derived from Component) that
/// knows when its target is gone: get() gives nullptr from the moment the object is destroyed or
/// the component removed (or its object destroyed), and for good once the engine ended.
template <class T>
class Ref {
 public:
  /// The empty reference.
  Ref() = default;
  /// Refers to `target`; nullptr gives the empty reference.
  Ref(T* target) { reset(target); }
  /// Refers to `target` from now on (nullptr: to nothing).
  void reset(T* target = nullptr) {
    if (!target) {
      table_.reset();
      id_ = {};
      return;
    }
    RefTarget t = ref_target(*target);
    table_ = std::move(t.table);
    id_ = t.id;
  }
  /// The target, or nullptr once it is gone (or was never set); O(1).
  T* get() const {
    if (!table_) return nullptr;
    void* p = table_->live(id_, kKind);
    if (!p) return nullptr;
    if constexpr (kKind == SlotTable::Kind::Object)
      return static_cast<T*>(static_cast<SceneObject*>(p));
    else
      return static_cast<T*>(static_cast<Component*>(p));
  }
  /// The target's members; check the reference first (nullptr once it is gone).
  T* operator->() const { return get(); }
  /// True while the target is there.
  explicit operator bool() const { return get() != nullptr; }
  /// The id it was given, kept after the target went (null when never set).
  Id id() const { return id_; }
  /// The table it looks its target up in, or nullptr when never set.
  const SlotTable* table() const { return table_.get(); }
  /// True when it refers to `target` and that is still there (nullptr: when it is empty or gone).
  friend bool operator==(const Ref& a, const T* target) { return a.get() == target; }

 private:
  static constexpr SlotTable::Kind kKind =
      std::is_same_v<std::remove_cv_t<T>, SceneObject> ? SlotTable::Kind::Object : SlotTable::Kind::Component;
  std::shared_ptr<const SlotTable> table_;
  Id id_;
};

}  // namespace ud
