// The automatic log file of SQL text: the log file's table becomes the stream's, and
// the id of each row is read from a described column.
#include "vyr/common/sql_text_log.h"

#include "vyr/backend/logfile.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::common {

int log_file_layer(DB_INSTANCE* inst, DB_STREAM* stream, const DB_LOGFILE_INFO& log, const VYRWCHAR* user,
                   QO_LAYER** layer) {
  *layer = nullptr;
  if (!(log.flags & (DB_LOG_ROWID | DB_LOG_USER_COLUMN))) return DB_layer_get_info(inst, stream, log.layer_id, layer);
  const int rc = DB_layer_get_info_by_table_name(inst, stream, log.table_name, nullptr, user, layer);
  if (rc == QO_LAYER_NOEXIST || rc == QO_TABLE_NOREGISTERED) {
    *layer = nullptr;
    return 0;
  }
  return rc;
}

int sql_text_log_table(DB_INSTANCE* inst, DB_STREAM* stream, const QO_LAYER* stream_layer, const DB_LOGFILE_INFO& log,
                       const SqlTextTable& current, const SqlTextLogPolicy& policy, SqlTextLogTable* out) {
  *out = SqlTextLogTable{};
  const std::u16string user = policy.current_user(inst);
  SqlTextTable own;
  if (int rc = policy.parse_table_name(inst, log.table_name, user, &own)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = log_file_layer(inst, stream, log, user.c_str(), &layer)) return rc;
  auto same = [&](const std::u16string& a, const VYRWCHAR* b) { return policy.compare_names(inst, a.c_str(), b) == 0; };
  // A query of the registration's adds table logs the registration's rows.
  auto reads_adds_table = [&](const VYRWCHAR* owner) {
    if (!(log.reginfo.object_flags & DB_REG_MULTIVERSION) || !same(current.owner, owner)) return false;
    SqlTextTable adds;
    return policy.parse_table_name(inst, policy.adds_table_name(inst, log.reginfo.registration_id, own), user, &adds) ==
               0 &&
           same(current.table, adds.table.c_str());
  };
  if (layer) {
    if (current.table.empty() || layer == stream_layer ||
        (same(current.owner, layer->owner) && same(current.table, layer->table_name))) {
      out->layer = layer;
      return 0;
    }
    return reads_adds_table(layer->owner) ? 0 : QO_WRONG_LAYER_OR_TABLE;
  }
  if (!current.table.empty() && (!same(current.owner, own.owner.c_str()) || !same(current.table, own.table.c_str())))
    return reads_adds_table(own.owner.c_str()) ? 0 : QO_WRONG_LAYER_OR_TABLE;
  out->take_names = true;
  out->names = own;
  return 0;
}

int sql_text_log_key(DB_INSTANCE* inst, DB_STREAM* stream, int32_t log_file, const DB_COLUMN_DEF* columns,
                     int16_t count, const SqlTextLogPolicy& policy, DB_LOGFILE_INFO* log, int16_t* column) {
  *column = -1;
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_get_by_fdes(inst, log_file, log)) return rc;
  if (log->flags & DB_LOG_LAYER) {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, stream, log->layer_id, &layer)) return rc;
    if (policy.keyed_by_rowid(*layer)) log->flags = (log->flags & ~DB_LOG_LAYER) | DB_LOG_ROWID;
  }
  const VYRWCHAR* name = (log->flags & DB_LOG_USER_COLUMN) ? log->column_name
                         : (log->flags & DB_LOG_ROWID)     ? log->reginfo.rowid_column
                                                           : nullptr;
  for (int16_t i = 0; name && *name && columns && i < count; ++i) {
    if (policy.id_column_type(columns[i].type) && policy.compare_names(inst, columns[i].name, name) == 0) {
      *column = i;
      break;
    }
  }
  return 0;
}

}  // namespace vyr::common
