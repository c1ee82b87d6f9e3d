// A layer's shapes emptied on Informix: its spatial column set to NULL in the business
// table and, for a multiversioned table, in its adds table, as one unit of work; the
// layer emptied whole that way, and a grantee's privileges on the layer's table revoked.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_statement.h"
#include "layers/ifx_layer_indexes.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/cli/layers/layer_null_shapes.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// An UPDATE that touches no row is no failure.
const vyr::cli::NullShapesForm kNullShapes{
    &ifx_primary_calls(),
    [](DB_INSTANCE* inst, const Text& sql) {
      const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
      return rc == kNoRowTouched ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { return inst->user_trans_active != 0; }};

// The business table's shapes, then the adds table's, committed together; the first
// failure rolls both back and is returned. Inside the client's transaction nothing is
// ended.
int null_spatial_column(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg, const VYRWCHAR* filter) {
  const Text table = db_layer_make_table_name(&layer);
  const Text column = vyr::core::wstr(layer.spatial_column);
  if (table.empty() || column.empty() || !db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
  return vyr::cli::db_layer_null_shapes(kNullShapes, inst, table, column, reg, filter, [&] {
    return db_make_delta_table_name(inst, u'a', reg->registration_id, layer.database_name, layer.owner);
  });
}

// What the grantee holds on the table is what can be taken: anything else asked is
// refused (-105) before any statement; SELECT stays while a right to change rows stays
// (-441 when that leaves nothing).
int revoke_access(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t mask, const VYRWCHAR* grantee) {
  const Text table = db_layer_make_table_name(&layer);
  const Text to = vyr::core::wstr(grantee);
  if (table.empty()) return QO_INVALID_NAME;
  if (to.empty() || !(vyr::core::wequal_nocase(to, u"PUBLIC") || db_plain_name(to))) return QO_INVALID_PARAM_VALUE;
  int32_t held = 0;
  if (int rc = db_table_permissions(inst, to, vyr::core::wstr(layer.owner), vyr::core::wstr(layer.table_name), &held,
                                    vyr::core::wstr(layer.database_name)))
    return rc;
  mask &= held & vyr::cli::kPrivAll;
  if (mask == 0) return QO_GRANT_REFUSED;
  return vyr::cli::db_table_revoke_held(db_table_revoke_policy(), inst, table.c_str(), mask, grantee, held);
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::informix::null_spatial_column(inst, *layer, registration, filter);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    return vyr::informix::null_spatial_column(inst, *layer, registration, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::informix::revoke_access(inst, *layer, mask, grantee);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
