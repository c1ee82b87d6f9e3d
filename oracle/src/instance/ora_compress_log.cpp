// The compress log: one row of COMPRESS_LOG per compress of the state tree, opened at its
// start (the table made on first use), updated through its phases and closed by its
// final status, all values bound; and the last run read back for a client.
#include <cstring>
#include <string>

#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

using vyr::common::kCursorNull;

namespace {

using vyr::common::CursorParam;
using vyr::common::ParamDirection;
using vyr::common::kCursorNull;

constexpr size_t kStatusLen = 20;
constexpr int32_t kErrorUnits = 512;

std::u16string insert_block(DB_INSTANCE* inst) {
  return u"BEGIN /* Wendal plsql */ INSERT INTO " + inst->admin_schema +
         u".compress_log (vyr_id,server_id,direct_connect,compress_start,start_state_count,compress_status) VALUES "
         u"(:vyr_id,:server_id,:direct_connect,SYSDATE,:state_count,:compress_status) RETURNING ROWID INTO :rowid; "
         u":sql_code := " + inst->admin_schema +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

// The block's :sql_code, 942 for a block that did not compile (the table missing), or a
// statement failure as -51 with the DBMS error kept.
int32_t insert_row(DB_INSTANCE* inst, const SM_PINFO& pinfo, int32_t direct, int64_t states, int64_t* sql_code,
                   std::u16string* error) {
  const CursorParam params[] = {{DB_CT_INTEGER, 0},
                                {DB_CT_INTEGER, 0},
                                {DB_CT_STRING, 1},
                                {DB_CT_INTEGER, 0},
                                {DB_CT_STRING, int32_t(kStatusLen)},
                                {DB_CT_NSTRING, 18, ParamDirection::kOutput},
                                {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                {DB_CT_NSTRING, kErrorUnits, ParamDirection::kOutput}};
  OraCursor c;
  int32_t rc = c.prepareCall(inst, nullptr, insert_block(inst), params, false);
  if (rc != 0) return rc;
  if (rc == 0) rc = c.setInt(1, 0, pinfo.connection_id);
  if (rc == 0) rc = c.setInt(2, 0, pinfo.pid);
  if (rc == 0) rc = c.setString(3, 0, direct ? "Y" : "N");
  if (rc == 0) rc = c.setInt(4, 0, int32_t(states));
  if (rc == 0) rc = c.setString(5, 0, "IN PROGRESS");
  if (rc != 0) return QO_DB_IO_ERROR;
  rc = c.execute();
  if (rc != 0) {
    if (c.lastError().native == 6550) {
      *sql_code = 942;
      return 0;
    }
    return QO_DB_IO_ERROR;
  }
  int ind = 0;
  *sql_code = 0;
  c.getParamInt64(7, &ind, sql_code);
  if (ind == kCursorNull) *sql_code = 0;
  VYRWCHAR text[kErrorUnits + 1] = {};
  if (*sql_code != 0) {
    c.getParamWString(8, &ind, text, kErrorUnits + 1);
    *error = text;
    return 0;
  }
  VYRWCHAR rowid[19] = {};
  c.getParamWString(6, &ind, rowid, 19);
  inst->compress_log_rowid = rowid;
  return db_commit(inst);
}

int64_t local_seconds(const vyr::common::CursorTime& t) { return vyr::common::db_cursor_time_local_seconds(t); }

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect) {
  if (!inst) return QO_INVALID_POINTER;
  DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  SM_PINFO* pinfo = nullptr;
  int32_t rc = hooks.own_pinfo_hook ? hooks.own_pinfo_hook(hooks.server_context, &pinfo) : QO_FAILURE;
  if (rc != 0) return rc;
  if (!pinfo) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int64_t states = 0;
  if ((rc = DB_instance_get_state_count(inst, &states)) != 0) return rc;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int64_t sql_code = 0;
    std::u16string error;
    if ((rc = insert_row(inst, *pinfo, direct_connect, states, &sql_code, &error)) != 0) return rc;
    if (sql_code == 0) {
      inst->compress_log_open = 1;
      return 0;
    }
    if (sql_code == 942 && attempt == 0) {
      rc = db_execute_immediate(inst,
                                u"CREATE TABLE compress_log (vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, "
                                u"direct_connect VARCHAR2(1) NOT NULL, compress_start DATE NOT NULL, "
                                u"start_state_count INTEGER NOT NULL, compress_end DATE NULL, end_state_count "
                                u"INTEGER NULL, compress_status VARCHAR2(20) NULL)",
                                1, kExecEndsTransaction);
      if (rc != 0) return rc > 0 ? QO_DB_IO_ERROR : rc;
      continue;
    }
    DB_XERR& x = inst->common.xerr;
    x.code = QO_DB_IO_ERROR;
    x.dbms_code = int32_t(sql_code);
    vyr::core::wcopy(x.message, DB_XERR_MSG_LEN,
                     u"Error inserting into " + inst->admin_schema + u".COMPRESS_LOG.");
    vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, error);
    return QO_DB_IO_ERROR;
  }
  return QO_DB_IO_ERROR;
}

int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  // The compress's own error outlives the log's update.
  const DB_XERR kept = inst->common.xerr;
  if (!inst->compress_log_open) return QO_SCAN_NOT_OPEN;
  const bool interim = status[0] == '*';
  std::string text = interim ? status + 1 : status;
  if (text.size() > kStatusLen) text.resize(kStatusLen);
  const std::u16string sql = u"UPDATE " + inst->admin_schema + u".compress_log SET " +
                             (interim ? u"" : u"compress_end = SYSDATE, ") +
                             u"end_state_count = (SELECT count(*) FROM " + inst->admin_schema +
                             u".states), compress_status = :compress_status WHERE ROWID = :row_id";
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Update compress log: compress_status = %s\n", text.c_str());
  int32_t rc = 0;
  {
    OraCursor c;
    rc = c.prepare(inst, nullptr, sql);
    if (rc == 0) rc = c.setString(1, 0, text.c_str());
    if (rc == 0) rc = c.setWString(2, 0, inst->compress_log_rowid.c_str());
    if (rc == 0) rc = c.execute();
    if (rc == 0) rc = db_commit(inst);
  }
  inst->common.xerr = kept;
  if (rc == 0 && !interim) inst->compress_log_open = 0;
  return rc;
}

int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->tag, "ScP", 4);
  if (kind != 1 && kind != 2) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string table = inst->admin_schema + u".compress_log";
  const std::u16string latest =
      kind == 1 ? u"(SELECT max(compress_end) FROM (SELECT compress_end FROM " + table +
                      u" WHERE (compress_status = 'SUCCESS')))"
                : u"(SELECT max(compress_end) FROM " + table + u")";
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT vyr_id, server_id, direct_connect, start_state_count, compress_start, "
                         u"end_state_count, compress_end, compress_status FROM " +
                             table + u" WHERE compress_end = " + latest);
  if (rc == 0) rc = c.execute();
  if (rc == QO_TABLE_NOEXIST || c.lastError().native == 942) return QO_NO_COMPRESS_LOG;
  if (rc == QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_compress_log_get_info() Error fetching . (%d)\n",
                     1403);
    return QO_NO_COMPRESS_LOG;
  }
  if (rc != 0) return QO_DB_IO_ERROR;
  int ind = 0;
  char direct[4] = {};
  int64_t count = 0;
  vyr::common::CursorTime start{}, end{};
  c.getInt(1, &ind, &info->connection_id);
  c.getInt(2, &ind, &info->server_id);
  c.getString(3, &ind, direct, sizeof direct);
  info->direct_connect = direct[0] == 'Y' || direct[0] == 'y';
  c.getInt64(4, &ind, &count);
  info->start_state_count = count;
  if (c.getDate(5, &ind, &start) == 0 && ind != vyr::common::kCursorNull) info->start_time = local_seconds(start);
  count = 0;
  c.getInt64(6, &ind, &count);
  info->end_state_count = count;
  if (c.getDate(7, &ind, &end) == 0 && ind != vyr::common::kCursorNull) info->end_time = local_seconds(end);
  c.getWString(8, &ind, info->status, DB_COMPRESS_STATUS_LEN);
  return 0;
}

}  // extern "C"
