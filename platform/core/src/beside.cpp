#include "vyr/core/beside.h"

#include <dlfcn.h>

namespace vyr::core {

namespace {
// Any address inside this library.
void beside_anchor() {}
}  // namespace

void* open_beside(const char* file, std::string* why) {
  std::string path = file;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&beside_anchor), &info) && info.dli_fname) {
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) path = self.substr(0, slash + 1) + file;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && why) {
    const char* e = dlerror();
    *why = e ? e : "cannot open " + path;
  }
  return h;
}

}  // namespace vyr::core
