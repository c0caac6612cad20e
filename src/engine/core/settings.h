// The settings a player or developer gives outside the command line: an environment variable,
// else a line of the file named by UNDEAD_DAYS_CONFIG.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ud {

/// The value of the last `name=` line of the file named by UNDEAD_DAYS_CONFIG, trimmed; none
/// when the variable is unset or the file has no such line (an unreadable file is logged).
std::optional<std::string> config_value(std::string_view name);

/// The environment variable `env` when set and not empty, else config_value(line).
std::optional<std::string> setting_value(const char* env, std::string_view line);

}  // namespace ud
