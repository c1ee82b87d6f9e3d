/*
 * Records compress runs of the state tree in a table, one row for each run. Starting a run inserts
 * the row and keeps its id and an in-progress flag in the instance; finishing needs that flag and
 * updates the row under that id, either as a progress note or as the final result. The third entry
 * point works without a run of its own: it reads back one ended run as a record. State counts are
 * taken from vyr_states at both ends, so a row shows what the run achieved.
 */
#include "instance/pg_compress_log.h"

#include <cstring>
#include <ctime>
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

std::string log_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_compress_log"); }

// Kept apart because the start may need it twice: preparing the statement is also how a missing
// log table is noticed. Start time and status are literals of the SQL, so the time is the database
// server's.
int prepare_insert(DB_INSTANCE* inst, DBCursor& cur) {
  static const PgParamDef defs[4] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_STRING, 2}, {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("INSERT INTO " + log_table(inst) +
                                 " (vyr_id,server_id,direct_connect,compress_start,    "
                                 "start_state_count,compress_status)    VALUES "
                                 "($1,$2,$3,LOCALTIMESTAMP,$4,'IN PROGRESS')");
  return cur.prepareParams(inst, nullptr, sql.c_str(), 4, defs);
}

}  // namespace

extern "C" {

int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect) {
  if (!inst) return QO_INVALID_POINTER;
  SM_PINFO* pinfo = nullptr;
  DB_INSTANCE_HOOKS& h = inst->common.hooks;
  int rc = h.own_pinfo_hook ? h.own_pinfo_hook(h.server_context, &pinfo) : QO_FAILURE;
  if (rc != 0) return rc;
  if (!pinfo) return QO_INVALID_POINTER;
  int64_t states = 0;
  if ((rc = db_sql_int64(inst, "SELECT count(*) FROM  " + db_systab_name(inst, "vyr_states"), &states)) != 0)
    return rc;
  // The count is read as 64 bits but stored in an INTEGER column, so a larger one is refused
  // before anything is written.
  if (states > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  DBCursor cur;
  rc = prepare_insert(inst, cur);
  // On first use the table is created, opened to all users for reading, and the insert prepared
  // again on the same cursor. Any other failure of the first prepare goes straight back to the
  // caller.
  if (rc == QO_TABLE_NOEXIST) {
    rc = db_sql_run(inst,
                    "CREATE TABLE " + log_table(inst) +
                        " (compress_id SERIAL, vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, direct_connect "
                        "VARCHAR(1) NOT NULL, compress_start TIMESTAMP NOT NULL, start_state_count INTEGER NOT NULL, "
                        "compress_end TIMESTAMP NULL, end_state_count INTEGER NULL, compress_status VARCHAR(20) NULL, "
                        "CONSTRAINT compress_log_pk PRIMARY KEY (compress_id)) WITHOUT OIDS",
                    1, 1);
    if (rc == 0) rc = db_grant_revoke(inst, "SELECT", log_table(inst), "PUBLIC", 1);
    if (rc == 0) rc = prepare_insert(inst, cur);
  }
  if (rc != 0) return rc;
  cur.setInt(1, 0, pinfo->connection_id);
  cur.setInt(2, 0, pinfo->pid);
  cur.setString(3, 0, direct_connect ? "Y" : "N");
  cur.setInt(4, 0, int32_t(states));
  if ((rc = cur.execute()) != 0) return rc;
  cur.close();
  DBCursor sel;
  PgParamDef def = {PG_CT_INTEGER, 4};
  // The server draws the id from the SERIAL column, so it is read back as the highest one of this
  // connection: with rows 3 and 9 under its vyr_id, the run is 9.
  std::u16string sql = from_utf8("SELECT MAX (compress_id) FROM " + log_table(inst) + " WHERE vyr_id = $1");
  if ((rc = sel.prepareParams(inst, nullptr, sql.c_str(), 1, &def)) != 0) return rc;
  sel.setInt(1, 0, pinfo->connection_id);
  if ((rc = sel.execute()) != 0) return rc;
  int ind = 0;
  int32_t id = 0;
  sel.getInt(1, &ind, &id);
  inst->compress_id = id;
  // Set last, so a start that failed earlier does not open a run for
  // DB_instance_compress_log_finish.
  inst->compress_in_progress = 1;
  return 0;
}

int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  if (!inst->compress_in_progress) return QO_SCAN_NOT_OPEN;
  // The caller's extended error is put back after the update, so writing the log does not replace
  // the error of the compress itself.
  DB_XERR saved = inst->common.xerr;
  // A leading asterisk marks a note on a run that goes on: "*HALF" stores HALF and leaves
  // compress_end and the flag alone, while "SUCCESS" also stamps the end and closes the run.
  const bool progress = status[0] == '*';
  std::string text = progress ? status + 1 : status;
  // PostgreSQL refuses text too long for the VARCHAR(20) column, which would lose the whole
  // update.
  if (text.size() > 20) text.resize(20);
  std::string sql = "UPDATE " + log_table(inst) + " SET end_state_count = (SELECT count(*) FROM " +
                    db_systab_name(inst, "vyr_states") + "), compress_status = $1" +
                    (progress ? "" : ", compress_end = LOCALTIMESTAMP") + " WHERE compress_id = $2";
  log_print(inst, 0, "Update compress log: compress_status = %s\n", text.c_str());
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 20}, {PG_CT_INTEGER, 4}};
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareParams(inst, nullptr, w.c_str(), 2, defs);
  if (rc == 0) {
    cur.setString(1, 0, text.c_str());
    cur.setInt(2, 0, inst->compress_id);
    rc = cur.execute();
  }
  cur.close();
  inst->common.xerr = saved;
  int commit = db_trans_commit(inst);
  // A final status whose update failed leaves the run open, so finish can be called again.
  if (rc == 0 && !progress) inst->compress_in_progress = 0;
  return rc != 0 ? rc : commit;
}

int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  // Zeroed before the kind is checked, so a failed call leaves an empty record and a NULL date
  // leaves its time at 0.
  std::memset(info, 0, sizeof *info);
  vyr_xerr_clear(&inst->common.xerr);
  std::string table = log_table(inst);
  std::string where;
  // With a SUCCESS ended at 10:00 and another status at 11:00, kind 1 finds the first and kind 2
  // the second. Runs still going have a NULL compress_end, which max() skips and the comparison
  // never matches.
  if (kind == 1)
    where = " WHERE compress_status = 'SUCCESS' AND compress_end = (SELECT max(compress_end) FROM (SELECT "
            "compress_end FROM " + table + " WHERE compress_status = 'SUCCESS') AS c (compress_end) )";
  else if (kind == 2)
    where = " WHERE compress_end = (SELECT max(compress_end) FROM " + table + ")";
  else
    return QO_INVALID_PARAM_VALUE;  // no other kind is defined
  DBCursor cur;
  // Should several runs share the same end time, the descending id puts the latest of them first,
  // and only that row is read.
  std::u16string sql = from_utf8("SELECT vyr_id, server_id, direct_connect, start_state_count, compress_start, "
                                 "end_state_count, compress_end, compress_status FROM " + table + where +
                                 " ORDER BY compress_id DESC");
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  if (rc == QO_TABLE_NOEXIST || rc == QO_NO_MORE_ROWS) return QO_NO_COMPRESS_LOG;
  if (rc != 0) return rc;
  int ind = 0;
  char dc[4] = {};
  int64_t n = 0;
  PgTime t;
  std::memcpy(info->tag, "ScP", 4);
  cur.getInt(1, &ind, &info->connection_id);
  cur.getInt(2, &ind, &info->server_id);
  cur.getString(3, &ind, dc, sizeof dc);
  info->direct_connect = (dc[0] == 'Y' || dc[0] == 'y') ? 1 : 0;
  cur.getInt64(4, &ind, &n);
  info->start_state_count = n;
  if (cur.getDate(5, &ind, &t) == 0 && !ind) info->start_time = db_pgtime_to_epoch(t);
  cur.getInt64(6, &ind, &n);
  info->end_state_count = n;
  t = PgTime{};
  if (cur.getDate(7, &ind, &t) == 0 && !ind) info->end_time = db_pgtime_to_epoch(t);
  cur.getWString(8, &ind, info->status, DB_COMPRESS_STATUS_LEN);
  return 0;
}

}  // extern "C"
