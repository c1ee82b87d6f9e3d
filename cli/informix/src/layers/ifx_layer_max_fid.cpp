// The largest feature id a layer's table holds on Informix: the maximum of its
// registration's row-id column, 0 while the table is empty.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_single_values.h"
#include "layers/ifx_layer_indexes.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

int layer_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  *max_fid = 0;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  const Text table = db_layer_make_table_name(layer);
  if (table.empty()) return QO_INVALID_PARAM_VALUE;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  const Text owned = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  DB_REGINFO reg{};
  if (int rc = h.registration_by_name_hook(h.server_context, owned.c_str(), &reg)) return rc;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (rowid.empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (!db_plain_name(rowid)) return QO_INVALID_PARAM_VALUE;
  int64_t value = 0;
  const int rc = db_fetch_int64(inst, u"SELECT MAX(" + rowid + u") FROM " + table, &value);
  // An empty table's maximum is NULL: no id is taken yet.
  if (rc == 0 || rc == QO_NO_MORE_ROWS) {
    *max_fid = rc == 0 ? value : 0;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_layer_max_fid(%d) Exec/Fet Error(%d)\n", int(layer_id), rc);
  return rc == QO_TABLE_NOEXIST || rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  if (!inst || !max_fid) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::informix::layer_max_fid(inst, layer_id, max_fid);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
