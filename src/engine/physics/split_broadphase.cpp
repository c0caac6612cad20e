// The split broadphase: the quiet colliders in a tree of their own, which only the awake bodies
// that can touch them look into, so that a still level costs nothing between steps.
#include "engine/physics/physics_impl.h"

namespace ud {

using namespace physics_detail;

namespace {

// Pairs one body with each quiet collider its bounds overlap; the pair filter has the last word.
struct PairWithQuiet : btBroadphaseAabbCallback {
  btBroadphaseProxy* body = nullptr;
  btOverlappingPairCache* pairs = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    pairs->addOverlappingPair(body, const_cast<btBroadphaseProxy*>(proxy));
    return true;
  }
};

// Hands every awake body of a tree that can touch a quiet collider (a dynamic one, or a kinematic
// trigger) to the pairing: a sleeping one keeps its pairs, and a quiet collider moved under it
// wakes it first.
struct EachAwakeBody : btDbvt::ICollide {
  btDbvtBroadphase* quiet = nullptr;
  PairWithQuiet pairing;
  void Process(const btDbvtNode* leaf) override {
    auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o->isActive() || !SplitBroadphase::touches_quiet(*o)) return;
    pairing.body = proxy;
    quiet->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, pairing);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The split broadphase

SplitBroadphase::SplitBroadphase() {
  quiet_.m_deferedcollide = true;  // a move only updates the tree
  quiet_.m_gid = kQuietIds;
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& lo, const btVector3& hi, int shape_type, void* user,
                                                int group, int mask, btDispatcher* dispatcher) {
  auto* o = static_cast<const btCollisionObject*>(user);
  btDbvtBroadphase& tree = o && quiet(*o) ? quiet_ : lively_;
  return tree.createProxy(lo, hi, shape_type, user, group, mask, dispatcher);
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  if (!is_quiet(proxy)) return lively_.destroyProxy(proxy, dispatcher);
  // Its pairs with bodies are in the lively tree's cache.
  lively_.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  quiet_.destroyProxy(proxy, dispatcher);
}

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi,
                              btDispatcher* dispatcher) {
  if (!is_quiet(proxy)) return lively_.setAabb(proxy, lo, hi, dispatcher);
  // The exact bounds for the queries; the tree's box is only rebuilt once they leave it, and it
  // is made with room to spare, as a walking crowd's limbs swing back and forth.
  proxy->m_aabbMin = lo;
  proxy->m_aabbMax = hi;
  btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
  quiet_.m_sets[btDbvtBroadphase::DYNAMIC_SET].update(static_cast<btDbvtProxy*>(proxy)->leaf, box, kQuietMargin);
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& lo, btVector3& hi) const {
  lo = proxy->m_aabbMin;
  hi = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& cb,
                              const btVector3& lo, const btVector3& hi) {
  quiet_.rayTest(from, to, cb, lo, hi);
  lively_.rayTest(from, to, cb, lo, hi);
}

void SplitBroadphase::aabbTest(const btVector3& lo, const btVector3& hi, btBroadphaseAabbCallback& cb) {
  quiet_.aabbTest(lo, hi, cb);
  lively_.aabbTest(lo, hi, cb);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  lively_.calculateOverlappingPairs(dispatcher);
  quiet_.m_sets[btDbvtBroadphase::DYNAMIC_SET].optimizeIncremental(1);  // what its own collide would do
  EachAwakeBody bodies;
  bodies.quiet = &quiet_;
  bodies.pairing.pairs = lively_.getOverlappingPairCache();
  for (btDbvt& set : lively_.m_sets)
    if (set.m_root) btDbvt::enumLeaves(set.m_root, bodies);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& lo, btVector3& hi) const {
  // An empty tree reports a point at the origin: only trees with something in them count.
  auto empty = [](const btDbvtBroadphase& b) { return b.m_sets[0].empty() && b.m_sets[1].empty(); };
  bool any = false;
  for (const btDbvtBroadphase* b : {&quiet_, &lively_}) {
    if (empty(*b)) continue;
    btVector3 l, h;
    b->getBroadphaseAabb(l, h);
    if (any) {
      lo.setMin(l);
      hi.setMax(h);
    } else {
      lo = l;
      hi = h;
    }
    any = true;
  }
  if (!any) lo = hi = btVector3(0, 0, 0);
}

void SplitBroadphase::resetPool(btDispatcher* dispatcher) {
  lively_.resetPool(dispatcher);
  quiet_.resetPool(dispatcher);
  if (quiet_.m_gid < kQuietIds) quiet_.m_gid = kQuietIds;
}
}  // namespace ud
