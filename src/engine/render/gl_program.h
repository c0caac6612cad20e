// Shader programs for the renderers: written once for both GL dialects, compiled and linked
// with the reason of a failure kept.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace ud {

/// The first lines of every shader: the #version (and ES precision) of the context's dialect.
std::string shader_head(bool gles);

/// Compiles the two stages (their sources include the head), binds each attribute name to its
/// location and links them; the reason names the stage or the link that failed.
Result<GLuint> link_program(const std::string& vertex, const std::string& fragment,
                            const std::vector<std::pair<GLuint, const char*>>& attributes);

}  // namespace ud
