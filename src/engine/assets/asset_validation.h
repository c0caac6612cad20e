// The checks every asset passes at load before a library parses it or the game builds on it:
// JSON size and nesting, a .glb's container, and the values a decoded model carries.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/model.h"

namespace ud {

/// A JSON text within limits::kMaxJsonBytes and nested at most limits::kMaxJsonDepth deep;
/// otherwise the reason, with the line where the nesting went too deep. Reads the text once and
/// parses nothing, so it runs before a parser that recurses.
Status check_json_text(std::string_view text);

/// A .glb file within limits::kMaxModelBytes whose JSON chunk passes check_json_text.
Status check_glb(std::string_view bytes);

/// The values of a decoded model (engine coordinates): positions, normals and colours finite,
/// positions and placements within `limits` (its bound, or limits::kMaxModelCoordinate), scales
/// neither zero nor huge, rotations unit quaternions, key times finite and increasing, key values
/// finite, and no two clips of one name. The reason names the node, mesh or clip.
Status validate_model(const Model& model, const ModelLimits& limits);

}  // namespace ud
