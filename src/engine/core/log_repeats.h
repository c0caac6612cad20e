// Counting repeated log lines: a line of one kind is written the first few times, then counted
// until the next summary, so a fault met every frame costs the log a handful of lines, not a flood.
#pragma once

#include <string>
#include <string_view>

#include "platform/log.h"

namespace ud {

/// Whether this line is still to be written; counts it otherwise. Called under the log's lock.
bool log_repeat_allows(LogLevel level, std::string_view message);
/// The summary of what was counted since the last call (empty when nothing was left out), and
/// a fresh count. Called under the log's lock.
std::string take_log_repeat_summary();

}  // namespace ud
