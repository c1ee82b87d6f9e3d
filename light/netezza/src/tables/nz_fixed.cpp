// Answers of the Netezza build given without the DBMS where an output must still be
// written.
#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "vyr/errors.h"
#include "vyr/light/light_probe.h"

#define NZ_FAMILY "dbtable_io"

extern "C" {

// This build keeps no index descriptions: an empty list.
int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* count, DB_INDEX_DESC** list) {
  if (count) *count = 0;
  if (list) *list = nullptr;
  return inst ? NZ_EXIT(inst, 0) : 0;
}

// Netezza keeps no spatial index: the description is empty and the index unknown.
int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  vyr::light::db_spatial_index_info_empty(info);
  return NZ_EXIT(inst, QO_INDEX_NOEXIST);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
