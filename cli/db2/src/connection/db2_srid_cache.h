// The coordinate references a connection has read from the Spatial Extender's catalogue,
// one per srid, each with its own copy of the definition text; entries are only added,
// and released with the instance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vyr/shape/coordref.h"

namespace vyr::db2 {

struct Db2SridCache {
  std::vector<KxCoordRef*> refs;
  Db2SridCache() = default;
  Db2SridCache(const Db2SridCache&) = delete;
  Db2SridCache& operator=(const Db2SridCache&) = delete;
  ~Db2SridCache() {
    for (KxCoordRef* ref : refs) {
      std::free(ref->description);
      KxCoordRefFree(ref);
    }
  }
  const KxCoordRef* find(int32_t srid) const {
    for (const KxCoordRef* ref : refs)
      if (ref->srid == srid) return ref;
    return nullptr;
  }
};

}  // namespace vyr::db2
