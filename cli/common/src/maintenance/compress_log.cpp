// The compress log: one row per compress, opened at its start (the table made on first
// use), updated as it passes its phases and closed by its final status; and the last
// successful or finished run read back for a client.
#include "vyr/cli/maintenance/compress_log.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vyr/common/cursor.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr size_t kStatusLen = 20;
constexpr int32_t kLastSuccess = 1, kLastFinished = 2;

int prepare_insert(const CompressLogPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_STRING, 1, DB_CT_INTEGER, 4};
  return cursor->prepareParamsKind(inst, nullptr, u"INSERT INTO " + p.log_table(inst) + p.insert_tail, 4, pairs,
                                   false, p.insert_role);
}

}  // namespace

int db_compress_log_start(const CompressLogPolicy& p, DB_INSTANCE* inst, int32_t direct_connect) {
  if (!inst) return QO_INVALID_POINTER;
  SM_PINFO* pinfo = nullptr;
  CommonInstanceState* common = common_state(inst);
  DB_INSTANCE_HOOKS& hooks = common->hooks;
  int rc = hooks.own_pinfo_hook ? hooks.own_pinfo_hook(hooks.server_context, &pinfo) : QO_FAILURE;
  if (rc != 0) return rc;
  if (!pinfo) return QO_INVALID_POINTER;
  // No earlier run's id outlives a start that fails.
  *p.run_id(inst) = 0;
  vyr_xerr_clear(&common->xerr);
  int32_t states = 0;
  if ((rc = p.fetch_int(inst, u"SELECT count(*) FROM  " + p.states_table(inst), &states)) != 0) return rc;
  vyr::odbc::CliCursor insert;
  rc = prepare_insert(p, inst, &insert);
  if (rc == QO_TABLE_NOEXIST) {
    insert.reset();
    rc = p.execute(inst, u"CREATE TABLE " + p.log_table(inst) + p.create_tail);
    if (rc == 0) rc = prepare_insert(p, inst, &insert);
  }
  if (rc == 0) rc = insert.setInt(1, 0, pinfo->connection_id);
  if (rc == 0) rc = insert.setInt(2, 0, pinfo->pid);
  if (rc == 0) rc = insert.setString(3, 0, direct_connect ? "Y" : "N");
  if (rc == 0) rc = insert.setInt(4, 0, states);
  if (rc == 0) rc = insert.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The row is committed on the connection that wrote it before its id is read: another
  // connection sees no uncommitted row (or waits on its lock), and a later rollback of
  // the compress's own work must not take the run's row with it.
  if (rc == 0) rc = insert.commit();
  if (rc != 0) return rc;
  insert.reset();
  const int32_t pair[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor id;
  rc = id.prepareParamsKind(inst, nullptr, u"SELECT MAX (compress_id) FROM " + p.log_table(inst) + u" WHERE vyr_id = ?",
                            1, pair, true, p.insert_role);
  if (rc == 0) rc = id.setInt(1, 0, pinfo->connection_id);
  bool null = false;
  int32_t run = 0;
  rc = vyr::common::db_first_column_value(id, rc == 0 ? id.execute() : rc, &run, &null);
  if (rc != 0) return rc;
  *p.run_id(inst) = null ? 0 : run;
  *p.run_open(inst) = 1;
  return 0;
}

int db_compress_log_finish(const CompressLogPolicy& p, DB_INSTANCE* inst, const char* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  CommonInstanceState* common = common_state(inst);
  // The compress's own error outlives the log's update.
  const DB_XERR kept = common->xerr;
  if (!*p.run_open(inst)) return QO_SCAN_NOT_OPEN;
  const bool interim = status[0] == '*';
  std::string text = interim && !p.interim_keeps_mark ? status + 1 : status;
  text.resize(std::min(text.size(), kStatusLen));
  const std::string shown = p.interim_keeps_mark && interim ? text.substr(1) : text;
  const std::u16string sql = u"UPDATE " + p.log_table(inst) + u" SET " +
                             (interim ? u"" : u"compress_end = " + std::u16string(p.now) + u",") +
                             u"end_state_count = (SELECT count(*) FROM " + p.states_table(inst) +
                             u"),compress_status = ? WHERE compress_id = ?";
  MUB_print_vyrerr(common->log, VYR_LOG_ERROR, "Update compress log: compress_status = %s\n", shown.c_str());
  const int32_t pairs[] = {DB_CT_STRING, int32_t(kStatusLen), DB_CT_INTEGER, 4};
  int rc = 0;
  {
    vyr::odbc::CliCursor update;
    rc = update.prepareParamsKind(inst, nullptr, sql, 2, pairs, false, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = update.setString(1, 0, text.c_str());
    if (rc == 0) rc = update.setInt(2, 0, *p.run_id(inst));
    if (rc == 0) rc = update.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  common->xerr = kept;
  p.commit(inst);
  if (rc == 0 && !interim) *p.run_open(inst) = 0;
  return rc;
}

int db_compress_log_get_info(const CompressLogPolicy& p, DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  if (kind != kLastSuccess && kind != kLastFinished) return QO_INVALID_PARAM_VALUE;
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->tag, "ScP", 4);
  vyr_xerr_clear(&common_state(inst)->xerr);
  const std::u16string table = p.log_table(inst);
  const std::u16string latest = kind == kLastSuccess ? u"(SELECT MAX (compress_end) FROM " + table +
                                                           u" WHERE compress_status = 'SUCCESS')"
                                                     : u"(SELECT MAX (compress_end) FROM " + table + u")";
  std::u16string sql = u"SELECT vyr_id, server_id, direct_connect, start_state_count, compress_start, "
                       u"end_state_count, compress_end, compress_status FROM " +
                       table + u" WHERE compress_end = " + latest;
  if (kind == kLastSuccess) sql += u" AND compress_status = 'SUCCESS'";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorAutonomous);
  if (rc == QO_TABLE_NOEXIST || rc == QO_NO_MORE_ROWS) return QO_NO_COMPRESS_LOG;
  if (rc != 0) return rc;
  int null = 0;
  char direct[4] = {};
  int32_t count = 0;
  SQL_TIMESTAMP_STRUCT ts{};
  cursor.getInt(1, &null, &info->connection_id);
  cursor.getInt(2, &null, &info->server_id);
  cursor.getString(3, &null, direct, sizeof direct);
  info->direct_connect = direct[0] == 'Y' || direct[0] == 'y' ? 1 : 0;
  if (cursor.getInt(4, &null, &count) == 0) info->start_state_count = count;
  if (cursor.getDate(5, &null, &ts) == 0 && !null) info->start_time = p.seconds(ts);
  if (cursor.getInt(6, &null, &count) == 0 && !null) info->end_state_count = count;
  if (cursor.getDate(7, &null, &ts) == 0 && !null) info->end_time = p.seconds(ts);
  cursor.getWString(8, &null, info->status, DB_COMPRESS_STATUS_LEN);
  return 0;
}

}  // namespace vyr::cli
