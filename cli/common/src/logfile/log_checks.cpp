// Checks of a new log file's record: its registration, its layer, its column.
#include "vyr/cli/logfile/log_checks.h"

#include <cstdlib>

#include "vyr/backend/xml.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::cli {

// The registration of the record's table, through the server's hook.
int db_log_resolve_registration(DB_INSTANCE* inst, std::u16string (*table_name)(const DB_REGINFO& registration),
                                DB_LOGFILE_INFO* info) {
  if (info->registration_id > 0 && info->reginfo.registration_id == info->registration_id) return 0;
  // Ids of no table (a long list of state ids): registration -1 in the record and in its
  // copy of the registration, whose row-id column names what the ids are.
  if (info->registration_id == -1 && info->reginfo.registration_id == -1) return 0;
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOEXIST;
  DB_REGINFO reg = {};
  if (int rc = h.registration_by_name_hook(h.server_context, info->table_name, &reg)) return rc;
  if (reg.registration_id <= 0) return QO_TABLE_NOEXIST;
  info->reginfo = reg;
  info->registration_id = reg.registration_id;
  vyr::core::wcopy(info->table_name, DB_LOG_TABLE_LEN, table_name(reg).c_str());
  return 0;
}

int db_log_check_layer(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (info->layer_id > 0 && info->column_name[0]) return 0;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, info->table_name, nullptr, info->reginfo.owner, &layer))
    return rc;
  if (!layer || layer->layer_id == 0) return QO_TABLE_NOEXIST;
  info->layer_id = layer->layer_id;
  vyr::core::wcopy(info->column_name, DB_LOG_COLUMN_LEN, std::u16string(layer->spatial_column).c_str());
  return 0;
}

// A named-column log file keeps values of an integer column of its table.
int db_log_check_user_column(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info, bool wide) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe(inst, info.table_name, &info.reginfo, &count, &defs)) return rc;
  int rc = QO_COLUMN_NOEXIST;
  for (int16_t i = 0; i < count; ++i) {
    if (vyr::core::wcasecmp(defs[i].name, info.column_name) != 0) continue;
    // An engine-stored XML column is described as XML, but it holds integer document ids.
    const bool doc_ids = defs[i].type == DB_CT_XML && (info.reginfo.object_flags & DB_REG_XML) &&
                         !(info.reginfo.object_flags & DB_REG_NATIVE_XML);
    rc = defs[i].type == DB_CT_INTEGER || doc_ids || (wide && defs[i].type == DB_CT_INT64) ? 0 : QO_INVALID_COLUMN_TYPE;
    break;
  }
  std::free(defs);
  return rc;
}

}  // namespace vyr::cli
