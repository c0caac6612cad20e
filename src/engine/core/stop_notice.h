// How a program stopped by a refused asset tells the player: the line is logged, then shown by
// whatever the backend set (a message box in the window), then the process ends.
#pragma once

#include <functional>
#include <string>

namespace ud {

/// What the window shows when a required asset stops the program (nullptr: nothing shown).
void set_refusal_notice(std::function<void(const std::string&)> notice);

}  // namespace ud
