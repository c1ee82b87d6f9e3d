// The DBMS services Informix answers as the rest of its family does: its one database
// listed, and the expressions behind the shape pseudo-columns.
#include "catalog/ifx_describe.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/cli/catalog/shape_attr_names.h"
#include "vyr/common/shape_attr_resolve.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// The spatial extension's functions are called by their own names, without a schema.
const vyr::cli::ShapeAttrPolicy kShapeAttrs{vyr::informix::db_shape_attr_functions(), u""};

}  // namespace

extern "C" {

// The one database the instance opened (the one_database group answers its switch).
int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  return vyr::cli::db_wide_list_answer({vyr::core::wstr(inst->current_database)}, count, names);
}

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  return vyr::common::db_shape_attr_name_resolve(vyr::cli::kShapeAttrResolvePolicy<kShapeAttrs>, inst, table, column,
                                                 attribute, out);
}

}  // extern "C"
