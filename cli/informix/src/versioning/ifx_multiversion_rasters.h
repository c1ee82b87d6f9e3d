// The raster column's part of the multiversion switch: the raster part above this folder
// makes it and registers it at load, as it registers its other calls.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

struct MultiversionRasterSteps {
  int (*on)(DB_INSTANCE* inst, const DB_REGINFO& registration, bool* undo_deltas);
  int (*off)(DB_INSTANCE* inst, const DB_REGINFO& registration);
};
// Sets the steps; answers the ones they replace (null: none).
const MultiversionRasterSteps* db_multiversion_raster_steps_set(const MultiversionRasterSteps* steps);
struct MultiversionRasterRegistration {
  explicit MultiversionRasterRegistration(const MultiversionRasterSteps* steps) {
    db_multiversion_raster_steps_set(steps);
  }
};

}  // namespace vyr::informix
