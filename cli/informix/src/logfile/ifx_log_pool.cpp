// The engine's pool of log-file data tables on Informix, lent to one connection at a
// time through the engine's routines, kept in line with the configured size, and the
// removal of shared rows whose log file is gone.
#include <algorithm>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "logfile/ifx_log.h"
#include "shared_state/ifx_routine_calls.h"
#include "statement/ifx_grants.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_pool.h"
#include "vyr/cli/logfile/log_purges.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

// A statement of the pool or the orphan removal on the primary connection, committed:
// no row touched is no failure, -25 is -44.
int run_primary(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, false, kCommitAfter);
  if (rc == 0 || rc == kNoRowTouched || rc == QO_LOG_NOEXIST) return 0;
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
}

// One BIGINT or INTEGER of a one-row query on the primary connection (no row: 0).
int fetch_count(DB_INSTANCE* inst, const Text& sql, int64_t* value) {
  *value = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  int null = 0;
  if (rc == 0) rc = cursor.getInt64(1, &null, value);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int db_log_pool_get_table(DB_INSTANCE* inst, int32_t* table) {
  *table = 0;
  LogFileState* s = db_log_state(inst);
  const int64_t now = db_log_clock_seconds(inst);
  int32_t reclaim = 0;
  if (!vyr::common::db_log_pool_may_ask(*s, db_log_vyr_id(inst), now, &reclaim)) return 0;
  int32_t got = 0;
  const int rc = db_run_routine(inst, db_routine_call_text(inst, u"vyr_logfile_pool_get_id", 2),
                                {routine_int(db_log_vyr_id(inst)), routine_int(reclaim)},
                                vyr::odbc::kCursorAutonomous, &got);
  if (rc != 0) {
    vyr::odbc::cli_end_transaction(inst->autonomous, false);
    return rc;
  }
  if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->autonomous, true))) return QO_DB_IO_ERROR;
  *table = got > 0 ? got : 0;
  vyr::common::db_log_pool_answered(s, now, reclaim, *table);
  return 0;
}

int db_log_pool_release_table(DB_INSTANCE* inst, int32_t table) {
  return db_call_routine(inst, db_routine_call_text(inst, u"vyr_logfile_pool_release_id", 1), {routine_int(table)},
                         nullptr);
}

int db_log_session_sharers(DB_INSTANCE* inst) { return vyr::common::db_log_session_entries(*db_log_state(inst)); }

int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size) {
  if (!inst) return QO_INVALID_POINTER;
  const Text admin = db_admin_name();
  const Text prefix = admin + u"_vyr_logpool_";
  const Text list = db_make_logfile_pool_table_name(inst);
  DB_DBTUNE_KEYWORD* k = nullptr;
  bool keyword_read = false;
  vyr::cli::LogPoolUpkeep pool;
  pool.list = [&](std::vector<int32_t>* numbers) {
    // The pool tables by name; "_" is escaped, so that no other table of the
    // administrator's matches.
    return vyr::cli::db_log_pool_list(inst,
                                      u"SELECT TABNAME FROM SYSTABLES WHERE OWNER = LOWER('" + admin +
                                          u"') AND TABNAME LIKE 'vyr\\_vyr\\_logpool\\_%' ESCAPE '\\'",
                                      prefix, vyr::odbc::kCursorPrimary, kLogBlockRows, numbers);
  };
  // A surplus table goes when no live connection holds it.
  pool.held = [&](int32_t n, bool* held) {
    int64_t holder = 0;
    const int rc = fetch_count(inst,
                               u"SELECT vyr_id FROM " + list + u" WHERE table_id = " + db_log_number(n) +
                                   u" AND vyr_id IN (SELECT vyr_id FROM " +
                                   db_make_system_table_name(inst, u"process_information") + u") ",
                               &holder);
    *held = holder > 0;
    return rc;
  };
  pool.retire = [&](int32_t n) {
    return run_primary(inst, u"DELETE FROM " + list + u" WHERE table_id = " + db_log_number(n));
  };
  pool.drop = [&](int32_t n) {
    const int rc = db_execute_ddlsql(inst, u"DROP TABLE " + db_make_logpool_table_name(inst, n), false, kCommitAfter);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc == QO_NO_PERMISSIONS ? int(QO_LOGS_NOT_ENABLED) : rc;
    return 0;
  };
  pool.make = [&](int32_t n) -> int {
    int rc = 0;
    if (!keyword_read) {
      k = db_log_keyword(inst, admin, nullptr, &rc);
      if (rc != 0) return rc;
      keyword_read = true;
    }
    // The table and its catalogue row are one unit of work: a failure takes back both.
    rc = db_log_create_data_table(inst, k, LogDataKind::kPool, n);
    if (rc == 0) {
      rc = db_execute_ddlsql(inst, u"INSERT INTO " + list + u" (table_id) VALUES (" + db_log_number(n) + u")", false,
                             kKeepOpen);
      if (rc == QO_OBJECT_EXISTS) rc = 0;
    }
    if (rc != 0) {
      vyr::odbc::cli_end_transaction(inst->primary, false);
      return rc == QO_NO_PERMISSIONS ? int(QO_LOGS_NOT_ENABLED) : rc;
    }
    if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true))) return QO_DB_IO_ERROR;
    // Every connection fills the pool tables; a refused grant is logged, the table kept.
    const Text table = db_make_logpool_table_name(inst, n);
    rc = db_grant_privileges(inst, "SELECT, INSERT, UPDATE, DELETE", table, u"PUBLIC", true, false);
    if (rc != 0 && rc != QO_OBJECT_EXISTS)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to GRANT %s ON %U TO PUBLIC, error = %d.\n",
                       "SELECT, INSERT, UPDATE, DELETE", table.c_str(), rc);
    return 0;
  };
  return vyr::cli::db_log_pool_upkeep(size, pool);
}

int db_log_purge_orphan_data(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text data = db_log_shared_table(inst, owner);
  const Text list = db_log_catalogue(inst, owner);
  int64_t orphans = 0;
  int rc = fetch_count(inst,
                       u"SELECT COUNT(*) FROM " + data + u"  WHERE logfile_data_id NOT IN  (SELECT logfile_data_id from " +
                           list + u")",
                       &orphans);
  if (rc != 0) return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
  if (orphans == 0) return 0;
  if (orphans <= kOrphanSlice)
    return run_primary(inst, u"DELETE FROM " + data + u"  WHERE NOT EXISTS ( SELECT *  FROM   " + list +
                                 u" a WHERE a.logfile_data_id = " + data + u".logfile_data_id)");
  // Beyond one slice each data id goes in committed slices of row ids.
  struct Range {
    int32_t id;
    int64_t low, high;
  };
  std::vector<Range> ranges;
  {
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareAndExecute(inst, nullptr,
                                  u"SELECT logfile_data_id, MIN(vyr_row_id), MAX(vyr_row_id)  FROM " + data +
                                      u" WHERE logfile_data_id NOT IN  (SELECT logfile_data_id from " + list +
                                      u")  GROUP BY logfile_data_id",
                                  vyr::odbc::kCursorPrimary);
    while (rc == 0) {
      Range r{};
      int null = 0;
      rc = cursor.getInt(1, &null, &r.id);
      if (rc == 0) rc = cursor.getInt64(2, &null, &r.low);
      if (rc == 0) rc = cursor.getInt64(3, &null, &r.high);
      if (rc == 0) ranges.push_back(r);
      if (rc == 0) rc = cursor.fetch();
    }
    if (rc != QO_NO_MORE_ROWS) return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
  }
  for (const Range& r : ranges)
    for (int64_t low = r.low; low <= r.high; low += kOrphanSlice)
      if ((rc = run_primary(inst, u"DELETE FROM " + data + u" WHERE logfile_data_id = " + db_log_number(r.id) +
                                      u" AND       vyr_row_id >= " + db_log_number(low) + u" AND vyr_row_id < " +
                                      db_log_number(low + kOrphanSlice))))
        return rc;
  return 0;
}

int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end, const std::u16string& owner) {
  if (!inst->system_tables) return 0;
  return at_end ? vyr::cli::db_log_purge_own(inst, owner, db_log_calls())
                : vyr::cli::db_log_purge_gone(inst, owner, db_log_calls());
}

}  // namespace vyr::informix
