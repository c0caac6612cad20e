// What the window and the offscreen pictures share about the GL driver.
#pragma once

namespace ud {

/// Mesa's GL driver stays mapped until the process ends: closing the window would unload it, a
/// new context would load it again for nothing, and what it never frees could no longer be told
/// apart by its name in leak reports. Call with a context current.
void keep_gl_driver_loaded();

}  // namespace ud
