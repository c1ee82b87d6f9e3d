#include "vyr/cli/logfile/log_register.h"

#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_log_register_row(DB_INSTANCE* inst, const LogRegisterRow& row, const std::u16string& name, int32_t session,
                        const std::function<int(int32_t* id)>& next_id, DB_LOGFILE_INFO* info) {
  if (info->registration_id > INT32_MAX || info->registration_id < -1) return QO_INVALID_PARAM_VALUE;
  int32_t id = 0;
  if (int rc = next_id(&id)) return rc;
  const int32_t pairs[] = {DB_CT_NSTRING, row.name_width, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                           DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32, DB_CT_NSTRING, 226};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, row.sql, 10, pairs, false, vyr::odbc::kCursorAutonomous);
  const int32_t tag = (info->flags & DB_LOG_PERSISTENT) ? 0 : session;
  if (rc == 0) rc = cursor.setWString(1, 0, name.c_str());
  if (rc == 0) rc = cursor.setInt(2, 0, id);
  if (rc == 0) rc = cursor.setInt(3, 0, id);
  if (rc == 0) rc = cursor.setInt(4, 0, int32_t(info->registration_id));
  if (rc == 0) rc = cursor.setInt(5, 0, info->flags);
  if (rc == 0) rc = cursor.setInt(6, 0, tag);
  for (int16_t i = 0; rc == 0 && i < 4; ++i)
    rc = cursor.setWString(int16_t(7 + i), row.place_null[i] ? 1 : 0, row.place[i].c_str());
  int32_t rows = 0;
  if (rc == 0) rc = cursor.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = QO_LOG_NOEXIST;
  if (row.refusal) rc = row.refusal(rc, cursor.lastError());
  if (rc == QO_OBJECT_EXISTS) rc = QO_LOG_EXISTS;
  if (rc == QO_NO_PERMISSIONS) rc = QO_LOGS_NOT_ENABLED;
  if (rc != 0) {
    cursor.rollback();
    return rc;
  }
  if (cursor.commit() != 0) return QO_DB_IO_ERROR;
  info->logfile_id = info->data_id = id;
  info->session_tag = tag;
  return 0;
}

}  // namespace vyr::cli
