// What the engine takes from an asset file, in one place: sizes, nesting, the bounds of
// coordinates and the tolerances of the values a model carries. A file past one is refused at
// load with a line saying which limit; docs/RELIABILITY.md lists them.
#pragma once

#include <cmath>
#include <cstddef>

#include "platform/math.h"

namespace ud::limits {

// JSON (data files, configuration tables, a model's JSON chunk). The readers under the parse
// recurse once per level, so a file nested tens of thousands deep would end on the stack.
inline constexpr size_t kMaxJsonDepth = 100;
inline constexpr size_t kMaxJsonBytes = size_t{16} << 20;

// A .glb file as a whole; the JSON chunk counts against kMaxJsonBytes too.
inline constexpr size_t kMaxModelBytes = size_t{64} << 20;

// Coordinates in world units. A model's vertices and placements stay within its bound (the
// level may state a tighter one); world corners handed to the colliders and the navigation build
// stay within kMaxWorldCoordinate, well inside what float arithmetic over them keeps finite.
inline constexpr float kMaxModelCoordinate = 1e4f;
inline constexpr float kMaxWorldCoordinate = 1e5f;

// A rotation's length may be off 1 by this much (exporters write a few digits); a zero or
// non-finite quaternion has no rotation in it at all.
inline constexpr float kQuaternionTolerance = 1e-3f;
// A node's scale on any axis, by magnitude: below the least it flattens what it holds to
// nothing, above the most it throws it out of any bound.
inline constexpr float kMinNodeScale = 1e-6f;
inline constexpr float kMaxNodeScale = 1e4f;

// The log: lines of one kind beyond this many in a day or a run are counted, not written.
inline constexpr int kLogRepeatsWritten = 5;
// How many distinct lines the count keeps track of at once.
inline constexpr size_t kLogKindsTracked = 4096;

/// Finite and no coordinate beyond `bound` by magnitude.
inline bool within(Vec3 p, float bound) {
  return ud::finite(p) && std::fabs(p.x) <= bound && std::fabs(p.y) <= bound && std::fabs(p.z) <= bound;
}

}  // namespace ud::limits
