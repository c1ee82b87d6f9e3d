// A back-end whose layers keep their shapes in a DBMS type of the business table's own
// column: a layer has no feature or index tables, triggers or annotation column of its
// own, so these layer exports answer without the DBMS.
#include <cstdint>
#include <cstdio>

#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

extern "C" {

VYR_EXPORT int DB_layer_disable_feat_indices(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_disable_spix_indices(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_enable_feat_indices(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_enable_spix_indices(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_create_user_trigger(DB_INSTANCE*, const QO_LAYER*) { return 0; }
VYR_EXPORT int DB_layer_drop_user_trigger(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_add_anno_column(DB_INSTANCE*, int32_t) { return 0; }
VYR_EXPORT int DB_layer_create_tables(DB_INSTANCE*, int32_t, const VYRWCHAR*, int32_t) { return 0; }

VYR_EXPORT int DB_layer_create_views(DB_INSTANCE* inst, int32_t, const VYRWCHAR*, int32_t, int32_t) {
  if (inst) vyr_xerr_clear(&common_state(inst)->xerr);
  return 0;
}

// The shapes stay in the DBMS's type.
VYR_EXPORT int DB_layer_migrate_storage(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

// A layer's shapes by kind live in its table's rows, which this export does not reach.
VYR_EXPORT int DB_layer_delete_feat_by_entity(DB_INSTANCE*, int32_t, int32_t) {
  std::fputs("Dummy function DB_layer_delete_feat_by_entity() called!\n", stderr);
  return QO_OPERATION_NOT_AVAILABLE;
}

}  // extern "C"
