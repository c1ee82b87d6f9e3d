#include "shared_state/pg_pinfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "catalog/pg_instance_query.h"
#include "shared_state/pg_locks.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "shared_state/pg_shared_tables.h"
#include "shared_state/pg_shared_tables_store.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"

namespace vyr::pg {

const char* const kPinfoSelectColumns =
    "vyr_id, server_id, EXTRACT(EPOCH FROM start_time AT TIME ZONE 'UTC')::bigint, rcount, wcount, opcount, "
    "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed";

int db_pinfo_from_row(DBCursor& cur, SM_PINFO* info) {
  std::memset(info, 0, sizeof *info);
  int ind = 0;
  int64_t i64 = 0;
  cur.getInt(1, &ind, &info->connection_id);
  cur.getInt(2, &ind, &info->pid);
  cur.getInt64(3, &ind, &info->start_time);
  int64_t* counters[] = {&info->rcount, &info->wcount, &info->opcount};
  for (int c = 0; c < 3; ++c) {
    cur.getInt64(4 + c, &ind, &i64);
    *counters[c] = i64;
  }
  cur.getInt(7, &ind, &info->numlocks);
  int64_t* fb[] = {&info->fb_partial, &info->fb_count, &info->fb_fcount, &info->fb_kbytes};
  for (int c = 0; c < 4; ++c) {
    cur.getInt64(8 + c, &ind, &i64);
    *fb[c] = i64;
  }
  cur.getWString(12, &ind, info->owner, SM_PINFO_OWNER_LEN);
  char flag[4] = {};
  cur.getString(13, &ind, flag, sizeof flag);
  info->direct_connect = (flag[0] == 'Y' || flag[0] == 'y') ? 1 : 0;
  cur.getString(14, &ind, info->sysname, sizeof info->sysname);
  cur.getString(15, &ind, info->nodename, sizeof info->nodename);
  std::memset(flag, 0, sizeof flag);
  cur.getString(16, &ind, flag, sizeof flag);
  info->xdr = (flag[0] == 'Y' || flag[0] == 'y') ? 1 : 0;
  return 0;
}

namespace {

std::string F(DB_INSTANCE* inst, const char* name) { return db_systab_name(inst, name); }

void pinfo_secondary(DBCursor& cur) {
  cur.useConnection(1);
  cur.disableSavepoint();
}

std::string select_by(DB_INSTANCE* inst, const char* column) {
  return std::string("SELECT ") + kPinfoSelectColumns + " FROM " + F(inst, "vyr_process_information") + " WHERE " +
         column + " = $1";
}

// The row read back in its insert's round trip (text format), kept for the look-up that
// follows; read by the same reader as a look-up's row.
void keep_written_row(DB_INSTANCE* inst, const PGresult* rows) {
  PgPinfoKept& k = inst->pinfo_kept;
  k.kept = false;
  if (PQntuples(rows) != 1 || PQnfields(rows) != 16) return;
  PGresult* copy = PQcopyResult(rows, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES);
  if (!copy) return;  // read again by the look-up
  DBCursor cur;
  if (cur.adoptRows(inst, copy) != 0) return;
  db_pinfo_from_row(cur, &k.row);
  cur.close();
  k.serial = inst->trans_serial[1];
  k.sends = inst->secondary_sends;
  k.kept = true;
}

int get_by(DB_INSTANCE* inst, const char* column, int32_t value, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  std::memset(info, 0, sizeof *info);
  DBCursor cur;
  pinfo_secondary(cur);
  cur.readsOnly();  // the transaction holds no work for it
  cur.prepareAtFirstExecute();  // read once: parsed and described with its execution
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8(select_by(inst, column));
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc != 0) return rc;
  cur.setInt(1, 0, value);
  rc = cur.executeDiscard();
  if (rc == QO_NO_MORE_ROWS) return QO_PROCESS_NOT_FOUND;
  if (rc != 0) return rc;
  return db_pinfo_from_row(cur, info);
}

}  // namespace

int PgSharedTablesStore::pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                                      const char* sysname, const char* nodename, int32_t xdr) {
  if (!inst || !sysname || !nodename) return QO_INVALID_POINTER;
  inst->pinfo_kept.kept = false;
  DBCursor cur;
  pinfo_secondary(cur);
  // The row is committed whatever the function answers: the COMMIT and the next BEGIN
  // go in the insert's round trip (a failing insert leaves them to the commit below).
  // The server reads its own row right after adding it: that read follows the BEGIN
  // in the same round trip, once the row is committed.
  cur.commitWithExecution();
  cur.alsoWithExecution(select_by(inst, "vyr_id"), {std::to_string(vyr_id)}, 0, keep_written_row);
  cur.prepareAtFirstExecute();  // it runs once: its parse goes with the execution
  // The names come from the client machine: bound, never pasted.
  const PgParamDef defs[6] = {{PG_CT_INTEGER, 4},
                              {PG_CT_INTEGER, 4},
                              {PG_CT_STRING, 2},
                              {PG_CT_STRING, int32_t(std::strlen(sysname) + 1)},
                              {PG_CT_STRING, int32_t(std::strlen(nodename) + 1)},
                              {PG_CT_STRING, 2}};
  std::u16string sql = from_utf8(" SELECT " + F(inst, "VYR_pinfo_def_insert") + " ($1, $2, $3, $4, $5, $6) ");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 6, defs);
  if (rc != 0) return rc;
  cur.setInt(1, 0, vyr_id);
  cur.setInt(2, 0, server_id);
  cur.setString(3, 0, direct_connect ? "Y" : "N");
  cur.setString(4, 0, sysname);
  cur.setString(5, 0, nodename);
  cur.setString(6, 0, xdr ? "Y" : "N");
  rc = cur.execute();
  if (rc == 0) {
    int ind = 0;
    int32_t answer = 0;
    cur.getInt(1, &ind, &answer);
    rc = answer;
  } else if (rc == QO_DB_IO_ERROR || rc == QO_OBJECT_EXISTS) {
    std::string said, text;
    said = vyr::core::narrow(inst->common.xerr.message);
    text = vyr::core::narrow(inst->common.xerr.text);
    said += text;
    if (said.find("40002") != std::string::npos || said.find("23505") != std::string::npos ||
        said.find("duplicate key") != std::string::npos)
      rc = 0;  // the row is there already
  }
  const bool committed = cur.committedWithExecution();
  cur.close();
  // A row the function refused to write (another login's id) is no row of this call.
  if (rc != 0 || !committed) inst->pinfo_kept.kept = false;
  int crc = committed ? 0 : db_trans_commit_secondary(inst);
  return rc != 0 ? rc : crc;
}

int PgSharedTablesStore::pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return db_call_secondary_int(inst, "SELECT " + F(inst, "VYR_pinfo_def_delete") + " (" + std::to_string(vyr_id) + ")",
                               true);
}

int PgSharedTablesStore::pinfo_update(DB_INSTANCE* inst, const SM_PINFO* p) {
  if (!inst || !p) return QO_INVALID_POINTER;
  std::string args = std::to_string(p->connection_id);
  for (int64_t v : {p->rcount, p->wcount, p->opcount, int64_t(p->numlocks), p->fb_partial, p->fb_count, p->fb_fcount,
                    p->fb_kbytes})
    args += ", " + std::to_string(int32_t(v));
  return db_call_secondary_int(inst, "SELECT " + F(inst, "VYR_pinfo_def_update") + " (" + args + ")", true);
}

int PgSharedTablesStore::pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  if (inst && info) {
    // The row its insert read back serves once, while nothing else went on the
    // bookkeeping connection since (its counters cannot have moved).
    PgPinfoKept& k = inst->pinfo_kept;
    const bool fresh = k.kept && k.row.connection_id == vyr_id && k.serial == inst->trans_serial[1] &&
                       k.sends == inst->secondary_sends && inst->in_trans_secondary == 1;
    k.kept = false;
    if (fresh) {
      *info = k.row;
      return 0;
    }
  }
  return get_by(inst, "vyr_id", vyr_id, info);
}

int PgSharedTablesStore::pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  return get_by(inst, "server_id", server_id, info);
}

int PgSharedTablesStore::vyr_id_get(DB_INSTANCE* inst) {
  int64_t base = 0;
  // The id is committed in the draw's own round trip: the process row written under it
  // follows without another wait.
  int rc = db_generator_get_range(inst, 12, 1, &base, true);
  if (rc != 0) return rc;
  // Connection ids cycle through 1 .. 2^31-1 rather than turn negative.
  return static_cast<int32_t>((base - 1) % INT32_MAX + 1);
}

namespace {

// The stamped catalogue tables, in the shared-state manager's order (SmStampIndex).
const char* const kStampTables[SM_STAMP_COUNT] = {"vyr_layers", "vyr_table_registry", "vyr_xml_columns",
                                                  "vyr_raster_columns", "vyr_archives"};
constexpr const char* kStampSeconds = "floor(EXTRACT(EPOCH FROM time_last_modified::timestamptz))::bigint";

// Index of a stamped table by the name its stamp row holds; -1 for another.
int stamp_index(const char* name) {
  for (int i = 0; i < SM_STAMP_COUNT; ++i)
    if (std::strcmp(name, kStampTables[i]) == 0) return i;
  return -1;
}

// From and where of the DEFAULT version's state.
std::string default_state_source(DB_INSTANCE* inst) {
  return " FROM " + F(inst, "vyr_versions") + " WHERE name = 'DEFAULT' AND owner = " +
         db_sql_literal(db_admin_schema(inst));
}

}  // namespace

int PgSharedTablesStore::tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  if (!inst || !stamps) return QO_INVALID_POINTER;
  for (int i = 0; i < 5; ++i) stamps[i] = 0;
  DBCursor cur;
  pinfo_secondary(cur);
  cur.prepareAtFirstExecute();
  std::u16string sql =
      from_utf8(std::string("SELECT lower(table_name), ") + kStampSeconds + " FROM " + F(inst, "vyr_tables_modified"));
  int rc = cur.prepareAndExecute(inst, nullptr, sql.c_str(), 6);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  for (; rc == 0; rc = cur.fetch()) {
    char name[64] = {};
    int ind = 0;
    int64_t t = 0;
    cur.getString(1, &ind, name, sizeof name);
    cur.getInt64(2, &ind, &t);
    if (int i = stamp_index(name); i >= 0) stamps[i] = t;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

std::string db_default_state_sql(DB_INSTANCE* inst) { return "SELECT state_id" + default_state_source(inst); }

std::string db_opening_reads_sql(DB_INSTANCE* inst) {
  // One statement, so the tree stamp and the state are of one snapshot.
  return std::string("SELECT 0, lower(table_name), ") + kStampSeconds + " FROM " + F(inst, "vyr_tables_modified") +
         " UNION ALL SELECT 1, NULL, " + kStampSeconds + " FROM " + F(inst, "vyr_lineages_modified") +
         " WHERE lineage_name = -1 UNION ALL SELECT 2, NULL, state_id" + default_state_source(inst);
}

void db_opening_reads_keep(DB_INSTANCE* inst, const PGresult* rows) {
  SmOpeningReads& o = inst->opening.reads;
  const int64_t read_at = o.read_at;
  o = SmOpeningReads{};
  o.read_at = read_at;
  for (int r = 0; r < PQntuples(rows); ++r) {
    const int kind = std::atoi(PQgetvalue(rows, r, 0));
    const int64_t value = std::strtoll(PQgetvalue(rows, r, 2), nullptr, 10);
    if (kind == 0) {
      o.have_stamps = true;
      if (int i = stamp_index(PQgetvalue(rows, r, 1)); i >= 0) o.stamps[i] = value;
    } else if (kind == 1) {
      o.tree_stamp = value;
    } else if (kind == 2 && !PQgetisnull(rows, r, 2)) {
      o.default_state = value, o.have_default = true;
    }
  }
  inst->opening.answered = 1;
}

int db_opening_reads_take(DB_INSTANCE* inst, SmOpeningReads* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!inst->opening.answered) return QO_NO_MORE_ROWS;
  inst->opening.answered = 0;
  *out = inst->opening.reads;
  return 0;
}

namespace {

// Moves the stamp of a row of the tables-modified table, named as the row holds it.
int touch_stamp(DB_INSTANCE* inst, const std::string& row, int64_t* when) {
  DBCursor cur;
  pinfo_secondary(cur);
  static const PgParamDef defs[2] = {{PG_CT_STRING, 160}, {PG_CT_INT64, 8}};
  std::u16string sql = from_utf8("SELECT floor(EXTRACT(EPOCH FROM " + F(inst, "VYR_last_modified_def_update") +
                                 " ($1, to_timestamp($2)::timestamp)::timestamptz))::bigint");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc != 0) return rc;
  cur.setString(1, 0, row.c_str());
  cur.setInt64(2, 0, *when);
  if ((rc = cur.execute()) == 0) {
    int ind = 0;
    cur.getInt64(1, &ind, when);
  }
  cur.close();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

}  // namespace

int db_table_touch(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* when) {
  if (!inst || !table || !when) return QO_INVALID_POINTER;
  VYRWCHAR database[PG_OBJECT_NAME_LEN] = {}, owner[PG_OBJECT_NAME_LEN] = {}, name[PG_OBJECT_NAME_LEN] = {};
  int rc = DB_table_parse_name(inst, table, database, owner, name);
  if (rc != 0) return rc;
  // Only the engine's own tables carry stamps.
  if (!DB_instance_user_is_vyr_admin(inst, owner)) return QO_TABLE_NOEXIST;
  std::string table_part;
  table_part = vyr::core::narrow(name);
  return touch_stamp(inst, table_part, when);
}

int db_historical_archives_touch(DB_INSTANCE* inst, int64_t* when) {
  if (!inst || !when) return QO_INVALID_POINTER;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  // The row keeps its upper-case name, which a parsed table name would fold.
  if (int rc = touch_stamp(inst, "HISTORICAL_ARCHIVES", &now)) return rc;
  *when = now;
  return 0;
}

int PgSharedTablesStore::lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                                        int64_t* tree_stamp) {
  if (!inst || !stamp || !tree_stamp) return QO_INVALID_POINTER;
  *stamp = 1;
  *tree_stamp = 0;
  DBCursor cur;
  pinfo_secondary(cur);
  cur.prepareAtFirstExecute();
  static const PgParamDef defs[1] = {{PG_CT_INT64, 8}};
  std::u16string sql = from_utf8(std::string("SELECT lineage_name, ") + kStampSeconds + " FROM " +
                                 F(inst, "vyr_lineages_modified") + " WHERE lineage_name = $1 OR lineage_name = -1");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc != 0) return rc;
  cur.setInt64(1, 0, lineage);
  for (rc = cur.execute(); rc == 0; rc = cur.fetch()) {
    int ind = 0;
    int64_t name = 0, t = 0;
    cur.getInt64(1, &ind, &name);
    cur.getInt64(2, &ind, &t);
    if (name == lineage) *stamp = t;
    if (name == -1) *tree_stamp = t;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int PgSharedTablesStore::lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor cur;
  pinfo_secondary(cur);
  std::u16string sql = from_utf8("SELECT " + F(inst, "VYR_last_lineage_mod_def_insert") + " (" +
                                 std::to_string(lineage) + ", to_timestamp(" + std::to_string(when) +
                                 ")::timestamp)");
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  cur.close();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int db_stamp_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  if (!inst || which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  std::u16string name = from_utf8(std::string(db_admin_schema(inst)) + "." + kStampTables[which]);
  return db_table_touch(inst, name.c_str(), when);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  int64_t n = 0;
  // Before an install there is no table: the catalogue says so (-37) without a failed
  // statement in the server's log.
  int rc = db_probe_table(inst, "*", F(inst, "vyr_process_information"), 0);
  if (rc != 0) return rc;
  std::u16string sql = from_utf8("select count(*) from " + F(inst, "vyr_process_information"));
  rc = db_select_int64_secondary(inst, sql.c_str(), &n);
  if (rc == 0) *count = int32_t(n);
  return rc;
}

int DB_instance_connection_exists(DB_INSTANCE* inst, int32_t server_id) {
  if (!inst) return QO_FAILURE;
  int64_t n = 0;
  std::u16string sql = from_utf8("SELECT COUNT(*) FROM " + F(inst, "vyr_process_information") +
                                 " p WHERE p.server_id = " + std::to_string(server_id) +
                                 " AND (p.spid = pg_backend_pid() OR " + F(inst, "VYR_pinfo_is_alive") + "(p.vyr_id))");
  int rc = db_select_int64_secondary(inst, sql.c_str(), &n);
  db_trans_commit_secondary(inst);
  return rc == 0 && n > 0 ? 0 : QO_FAILURE;
}

}  // extern "C"
