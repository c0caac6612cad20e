// Zombie spawning comes with the zombie waves; the day set-up already resets its counters.
#include "flow/gameplay_script.h"

namespace ud {

void GAMEPLAY_Script::Make_Enemy_Operation() {}

}  // namespace ud
