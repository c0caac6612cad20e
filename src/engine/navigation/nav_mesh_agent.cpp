// NavMeshAgent: one object steered by the navigation's crowd.
#include "engine/navigation/navigation_impl.h"

namespace ud {

// ---------------------------------------------------------------------------------------------
// NavMeshAgent

NavMeshAgent::~NavMeshAgent() {
  // A null nav_ means the agent has already left, or the navigation was destroyed first and
  // cleared it. leave() nulls it too, so disabling, destroying and destructing may follow one
  // another.
  if (nav_) nav_->leave(*this);
}

void NavMeshAgent::on_enable() {
  if (!nav_) navigation(engine()).impl_->join(*this);
}

void NavMeshAgent::on_disable() {
  if (nav_) nav_->leave(*this);
}

void NavMeshAgent::on_destroy() {
  if (nav_) nav_->leave(*this);
}

Status NavMeshAgent::set_destination(Vec3 world) {
  const std::string who = "agent on \"" + object().name() + "\"";
  if (!finite(world)) return failure(who + ": the destination " + format_point(world) + " is not a number");
  if (!nav_) return failure(who + ": it is disabled");
  if (!nav_->crowd) return failure(who + ": no navigation mesh has been built");
  if (crowd_index_ < 0) return failure(who + ": it is not on the navigation mesh");
  dtPolyRef ref;
  Vec3 on_mesh;
  if (!nav_->snap(world, ref, on_mesh))
    return failure(who + ": the destination " + format_point(world) + " is off the navigation mesh");
  const unsigned char state = nav_->crowd->getAgent(crowd_index_)->targetState;
  // The same goal again keeps the path being followed (games often set it every frame).
  if (has_destination_ && on_mesh == destination_ && !stopped_ && !arrived_ && state != DT_CROWDAGENT_TARGET_NONE &&
      state != DT_CROWDAGENT_TARGET_FAILED)
    return Status::Ok();
  // The snapped point is kept, not the one asked for, so the repeat test above compares mesh
  // points with mesh points.
  destination_ = on_mesh;
  has_destination_ = true;
  arrived_ = false;
  halted_remaining_ = kInfinity;
  // update_count starts at 1 and only grows, so 0 matches no update and the cached distance is
  // worked out afresh.
  remaining_update_ = 0;
  // While stopped, the goal is only stored; resume() makes the request.
  if (!stopped_) nav_->request(*this);
  return Status::Ok();
}

void NavMeshAgent::stop() {
  if (!nav_) return;
  // Measured before stopped_ is set and halt() drops the target: afterwards remaining_distance()
  // returns this stored value. A second stop() keeps the first reading.
  if (!stopped_ && !arrived_) halted_remaining_ = remaining_distance();
  stopped_ = true;
  nav_->halt(*this);
}

void NavMeshAgent::resume() {
  if (!nav_ || !stopped_) return;
  stopped_ = false;
  // A mesh swapped in during the stop was never asked for this goal, so the request can fail here;
  // the goal is then forgotten.
  if (has_destination_ && !arrived_ && crowd_index_ >= 0 && !nav_->request(*this)) has_destination_ = false;
}

float NavMeshAgent::remaining_distance() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_) return kInfinity;
  if (stopped_ || arrived_) return halted_remaining_;
  return nav_->remaining(*this);
}

bool NavMeshAgent::path_pending() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_ || stopped_ || arrived_) return false;
  const unsigned char s = nav_->crowd->getAgent(crowd_index_)->targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavMeshAgent::path_partial() const {
  if (!nav_ || crowd_index_ < 0 || !has_destination_) return false;
  const dtCrowdAgent* ag = nav_->crowd->getAgent(crowd_index_);
  // halt() resets the target state, so a stopped or arrived agent reports false even if its path
  // was partial.
  return ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->partial;
}

Vec3 NavMeshAgent::next_position() const { return nav_ && crowd_index_ >= 0 ? next_position_ : object().position(); }

}  // namespace ud
