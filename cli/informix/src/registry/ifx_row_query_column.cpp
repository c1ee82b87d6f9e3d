// The column single rows of a registered table are fetched by, on Informix as on the
// other CLI builds.
#include "connection/ifx_instance.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/row_query_column.h"
#include "vyr/errors.h"

extern "C" int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  return inst ? vyr::cli::db_registered_table_row_query_column(inst, inst->current_user, reg, column)
              : QO_INVALID_POINTER;
}
