// The program's version, as the build gives it.
#pragma once

#include <string_view>

namespace ud {

/// The version of this build, e.g. "0.1.0": what --version prints, what the options screen shows
/// and what a journal is stamped with.
std::string_view program_version();

}  // namespace ud
