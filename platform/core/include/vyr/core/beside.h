// Libraries the engine opens on first use instead of linking them: found in the folder of
// this core library, which every program and back-end of the engine has loaded.
#pragma once

#include <string>

#include "vyr/types.h"

namespace vyr::core {

// Opens `file` (a bare file name) from the core library's folder, as dlopen with
// RTLD_NOW | RTLD_LOCAL; null with the loader's reason in *why. The folder comes from the
// loader itself: a search by name would go by the run path of whichever object made the
// call (a sanitizer's runtime, for one).
VYR_EXPORT void* open_beside(const char* file, std::string* why);

}  // namespace vyr::core
