// The automatic log file of an Informix layer query.
#include "stream/ifx_layer_query_log.h"

#include <cstring>
#include <string>

#include "catalog/ifx_names.h"
#include "stream/ifx_layer_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::informix {

namespace {

void detach(DB_STREAM* s) {
  s->auto_log = 0;
  s->auto_log_file = 0;
  s->log_column = -1;
  s->log_column_appended = 0;
  std::memset(&s->auto_log_info, 0, sizeof s->auto_log_info);
}

// The log file keys the rows the layer query reads: of its table (or its layer), keyed by
// the registration's row-id column, which the query's rows carry.
int check_log(DB_INSTANCE* inst, const LayerQuery& lq, const DB_LOGFILE_INFO& log) {
  const QO_LAYER& layer = lq.layer;
  if (log.flags & DB_LOG_LAYER) return log.layer_id == layer.layer_id ? 0 : QO_WRONG_LAYER_OR_TABLE;
  vyr::common::ObjectName parts;
  if (int rc = db_parse_table_name(inst, log.table_name, inst->current_user, &parts)) return rc;
  if (!vyr::core::wequal_nocase(parts.owner, vyr::core::wstr(layer.owner)) ||
      !vyr::core::wequal_nocase(parts.table, vyr::core::wstr(layer.table_name)))
    return QO_WRONG_LAYER_OR_TABLE;
  if ((log.flags & DB_LOG_USER_COLUMN) &&
      !vyr::core::wequal_nocase(vyr::core::wstr(log.column_name), vyr::core::wstr(log.reginfo.rowid_column)))
    return QO_COLUMN_NOEXIST;
  return 0;
}

}  // namespace

int db_layer_query_open_log(DB_STREAM* s, int32_t log_descriptor) {
  if (s->auto_log && s->auto_log_file == log_descriptor) return 0;
  detach(s);
  const LayerQuery* lq = s->layer_query;
  if (!lq || !lq->has_layer) return QO_OPERATION_NOT_AVAILABLE;
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_descriptor, &log)) return rc;
  if (int rc = check_log(inst, *lq, log)) return rc;
  s->auto_log_info = log;
  s->auto_log = 1;
  s->auto_log_file = log_descriptor;
  return 0;
}

int db_layer_query_log_row(DB_STREAM* s, int64_t row_id) { return vyr::cli::db_stream_log_row(s, row_id); }

}  // namespace vyr::informix
