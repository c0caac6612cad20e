// Keeping Mesa's driver mapped once a context has loaded it.
#include "engine/backend/sdl/gl_driver.h"

#include <string>
#include <vector>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace ud {

// On Linux other than Android, searches the loaded shared objects for Mesa's driver by file name
// and pins each match in memory; elsewhere it does nothing.
void keep_gl_driver_loaded() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &drivers);
  // RTLD_NOLOAD takes the copy already mapped and loads nothing; RTLD_NODELETE keeps it through
  // later dlclose calls.
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace ud
