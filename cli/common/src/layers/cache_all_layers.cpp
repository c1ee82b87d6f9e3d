#include "vyr/cli/layers/cache_all_layers.h"

#include <new>

#include "vyr/cli/layers/layer_listing.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::cli {

int db_cache_all_layers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  if (!db_get_layer_cache_handle(inst)) return 0;
  try {
    db_layer_cache_clear(inst);
    QO_LAYER row{};
    int16_t counter = 0;
    int failure = 0;
    int rc = DB_layer_first(inst, &row);
    for (; rc == 0 || rc == QO_NO_PERMISSIONS; rc = DB_layer_next(inst, &row)) {
      if (rc != 0) continue;  // a layer the user holds nothing on stays out
      failure = db_layer_cache_add_bulk(inst, &row, &counter);
      if (failure == QO_NO_PERMISSIONS) failure = 0;
      if (failure != 0) break;
    }
    db_layer_listing_free(inst);
    db_coordref_free_with_text(row.coordref);
    db_coordref_free_with_text(row.secondary_coordref);
    db_layer_cache_end_bulk(inst);
    if (failure != 0) return failure;
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
