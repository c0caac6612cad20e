/*
 * Hands out UD_VERSION as a view, without copying the text.
 */
#include "platform/version.h"

namespace ud {

std::string_view program_version() { return UD_VERSION; }

}  // namespace ud
