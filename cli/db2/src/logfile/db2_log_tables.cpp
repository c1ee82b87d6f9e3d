// The tables of log files on DB2: each owner's catalogue, shared data table and id
// sequence, the connection's standalone and session tables, the pool, and the reading
// and writing of catalogue rows. Log-file names are client input: they are bound as
// parameters, and an owner that becomes part of a table name must be a plain identifier.
#include <chrono>
#include <ctime>
#include <unistd.h>

#include "catalog/db2_names.h"
#include "catalog/db2_row_organisation.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "shared_state/db2_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_purges.h"
#include "vyr/cli/logfile/log_register.h"
#include "vyr/cli/logfile/log_rows.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

// DBTUNE parameters of the log-file keywords.
constexpr int32_t kLdStorage = 14, kLdIndexDataId = 15, kLdIndexRowid = 16, kLfStorage = 17, kSessionIndex = 18,
                  kSessionStorage = 19;

// Owners and databases of log files become parts of table names.
bool plain_part(const Text& s) {
  if (s.empty() || s.size() > kOwnerWidth) return false;
  for (char16_t c : s)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c == u'#' || c == u'@'))
      return false;
  return true;
}

Text database_of(DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); }

// "<database>.<owner>.<table>", or "<owner>.<table>" without a database.
Text qualified(const Text& database, const Text& owner, const Text& table) {
  return database.empty() ? owner + u"." + table : database + u"." + owner + u"." + table;
}

int64_t clock_seconds(DB_INSTANCE* inst) {
  if (inst->log_clock_ms) return inst->log_clock_ms(inst) / 1000;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int32_t current_vyr_id(DB_INSTANCE* inst) { return inst->proxy_vyr_id ? inst->proxy_vyr_id : inst->vyr_id; }

// A storage text of a keyword that may go into DDL: none, or one that cannot end it.
Text storage(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* t = k ? vyr::common::db_dbtune_param_get_string(k, id) : nullptr;
  if (!t || !*t || vyr::common::db_dbtune_clause_ends_ddl(t)) return {};
  return u" " + Text(t);
}

// The keyword "LOGFILE_<user>", LOGFILE_DEFAULTS as fallback; null when neither exists,
// with the warning that the tables `what` names get the DBMS's defaults.
DB_DBTUNE_KEYWORD* keyword(DB_INSTANCE* inst, const Text& user, const char* what) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  const Text name = u"LOGFILE_" + user;
  const int rc = vyr::common::db_dbtune_get_logfile_keyword(inst, name.c_str(), &k);
  if (rc == 0 && k) return k;
  if (what)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or %U keywords. VYR %s will be "
                     "created using DBMS default values for user '%U'.\n",
                     name.c_str(), what, user.c_str());
  return nullptr;
}

const char16_t* organisation(DB_INSTANCE* inst) {
  return db_tables_organised_by_row(inst) ? u" ORGANIZE BY ROW" : u"";
}

void print_dbms_error(DB_INSTANCE* inst) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                   x.text);
}

int create_failed(DB_INSTANCE* inst, const char* what, const Text& name, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create the %U %s, error = %d.\n", name.c_str(), what,
                   rc);
  print_dbms_error(inst);
  return QO_LOG_SYSTEM_FAILURE;
}

enum class DataTable { kShared, kPool, kSession, kStandalone };

// A data table of its kind with its indexes, each statement through `run` (the pool's
// upkeep grants its tables itself, and a pool table nobody may write is a failure there).
int db_log_create_data_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, DataTable type, const Text& table,
                             const Text& prefix, int (*run)(DB_INSTANCE* inst, const Text& sql) = db_log_run) {
  if (prefix.empty()) return QO_INVALID_PARAM_VALUE;
  const bool session_kind = type == DataTable::kSession || type == DataTable::kStandalone;
  Text sql = u"CREATE TABLE " + table +
             u" (rowid INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, INCREMENT BY 1, CACHE 25), " +
             (type == DataTable::kStandalone ? Text() : Text(u"logfile_data_id INTEGER NOT NULL, ")) +
             u"vyr_row_id BIGINT NOT NULL, CONSTRAINT " + prefix + u"pk PRIMARY KEY (rowid))" +
             storage(k, session_kind ? kSessionStorage : kLdStorage) + organisation(inst);
  int rc = run(inst, sql);
  if (rc != 0) return create_failed(inst, "table", table, rc);
  // Index names are the current user's, pool tables' too.
  const Text index_owner = qualified(database_of(inst), db_log_user(inst), Text());
  struct Index {
    const char16_t* suffix;
    const char16_t* columns;
    int32_t storage_id;
  };
  const Index indexes[] = {{u"1", u"logfile_data_id,vyr_row_id", session_kind ? kSessionIndex : kLdIndexDataId},
                           {u"2", u"vyr_row_id", session_kind ? kSessionIndex : kLdIndexRowid}};
  for (const Index& ix : indexes) {
    if (type == DataTable::kStandalone && ix.suffix[0] == u'1') continue;
    const Text name = index_owner + prefix + ix.suffix;
    rc = run(inst, u"CREATE INDEX " + name + u" ON " + table + u" (" + ix.columns + u")" + storage(k, ix.storage_id));
    if (rc != 0 && rc != QO_INDEX_EXISTS) return create_failed(inst, "index", name, rc);
  }
  // The shared table holds only its owner's ids: no grant, so no other user reads them
  // (the administrator's authority reads every table without one).
  return 0;
}

Text standalone_table(DB_INSTANCE* inst, int32_t n) {
  return u"VYR_LOGDATA" + db_log_number(current_vyr_id(inst)) + u"_" + db_log_number(n);
}

Text session_table(DB_INSTANCE* inst) { return u"VYR_SESSION" + db_log_number(current_vyr_id(inst)); }

int create_own_table(DB_INSTANCE* inst, bool session, Text* bare) {
  const Text user = db_log_user(inst);
  const DB_DBTUNE_KEYWORD* k =
      keyword(inst, user, session ? "logfile session table" : "standalone logfile table");
  // Standalone tables are numbered by the connection, never twice.
  const int32_t n = session ? 0 : ++inst->log_standalone_made;
  *bare = session ? session_table(inst) : standalone_table(inst, n);
  const Text id = db_log_number(current_vyr_id(inst));
  const Text prefix = session ? u"vyr_sn_" + id + u"_" : u"vyr_sa_" + id + u"_" + db_log_number(n) + u"_";
  return db_log_create_data_table(inst, k, session ? DataTable::kSession : DataTable::kStandalone,
                           qualified(database_of(inst), user, *bare), prefix);
}

// One value of a one-row query on the autonomous connection.
int fetch_int(DB_INSTANCE* inst, const Text& sql, int32_t* value) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorAutonomous);
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, value);
  return rc;
}

}  // namespace

// ---- helpers ----

const DB_DBTUNE_KEYWORD* db_log_pool_keyword(DB_INSTANCE* inst) { return keyword(inst, kAdminSchema, nullptr); }

int db_log_create_pool_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, int32_t n,
                             int (*run)(DB_INSTANCE* inst, const std::u16string& sql)) {
  return db_log_create_data_table(inst, k, DataTable::kPool, db_make_logpool_table_name(inst, n),
                                  u"vyr_lp_" + db_log_number(n) + u"_", run);
}

LogFileState* db_log_state(DB_INSTANCE* inst) { return inst ? inst->log_state : nullptr; }

int db_log_begin(DB_INSTANCE* inst) { return vyr::common::db_log_export_begin(inst, db_log_policy()); }

std::u16string db_log_user(DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text user = db_log_user(inst);
  return db_compare_names(owner.c_str(), user.c_str()) == 0 || db_compare_names(user.c_str(), kAdminSchema) == 0;
}

int32_t db_log_session_tag(DB_INSTANCE* inst) {
  if (inst->vyr_id > 0) return inst->vyr_id;
  return int32_t((getpid() % 10000) * 10000 + std::time(nullptr) % 10000);
}

int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, Db2LogName* out) {
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  Text s = name;
  const size_t at = s.find_last_of(u"\\|,;! ");
  if (at != Text::npos) s[at] = u'.';
  const Text owner = default_owner && *default_owner ? Text(default_owner) : db_log_user(inst);
  TableName parts;
  if (db_parse_table_name(inst, s, owner, true, &parts) != 0) return QO_INVALID_PARAM_VALUE;
  for (char16_t& c : parts.table)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  if (parts.table.empty() || parts.table.size() > kLogNameWidth || !plain_part(parts.owner) ||
      (!parts.database.empty() && !plain_part(parts.database)))
    return QO_INVALID_PARAM_VALUE;
  out->database = parts.database;
  out->owner = parts.owner;
  out->table = parts.table;
  return 0;
}

bool db_log_same_name(DB_INSTANCE*, const Db2LogName& a, const Db2LogName& b) {
  return db_compare_names(a.database.c_str(), b.database.c_str()) == 0 &&
         db_compare_names(a.owner.c_str(), b.owner.c_str()) == 0 &&
         db_compare_names(a.table.c_str(), b.table.c_str()) == 0;
}

std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner) {
  return db_make_logfiles_table_name(inst, u"", owner.empty() ? db_log_user(inst) : owner);
}

std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner) {
  return qualified(database_of(inst), owner.empty() ? db_log_user(inst) : owner, u"VYR_LOGFILE_DATA");
}

std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  if (log.pool_table > 0) return db_make_logpool_table_name(inst, log.pool_table);
  if (vyr::common::db_log_in_own_table(log))
    return qualified(vyr::core::wstr(log.data_db), vyr::core::wstr(log.data_owner), vyr::core::wstr(log.data_table));
  Db2LogName n;
  if (db_log_parse_name(inst, log.name, nullptr, &n) != 0) return db_log_shared_table(inst, db_log_user(inst));
  return db_log_shared_table(inst, n.owner);
}

std::u16string db_log_session_table(DB_INSTANCE* inst, const std::u16string& owner) {
  return qualified(database_of(inst), owner, session_table(inst));
}

int db_log_run(DB_INSTANCE* inst, const std::u16string& sql) {
  vyr::odbc::CliCursor cursor;
  int32_t rows = 0;
  int rc = cursor.prepare(inst, nullptr, sql, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS || rc == QO_OBJECT_EXISTS) rc = 0;
  if (rc == 0) return cursor.commit() == 0 ? 0 : QO_DB_IO_ERROR;
  cursor.rollback();
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQL Stmt: <%U>\n", sql.c_str());
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
}

std::u16string db_log_registration_table(const DB_REGINFO& reg) {
  return qualified(vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner), vyr::core::wstr(reg.table_name));
}

// ---- catalogue ----

int db_log_create_owner_tables(DB_INSTANCE* inst) {
  const Text user = db_log_user(inst);
  if (!plain_part(user)) return QO_INVALID_PARAM_VALUE;
  const DB_DBTUNE_KEYWORD* k = keyword(inst, user, "logfile system tables");
  const Text catalogue = db_log_catalogue(inst, user);
  int rc = db_log_run(inst, u"CREATE TABLE " + catalogue +
                                u" (logfile_name VARCHAR(64) NOT NULL, logfile_id INTEGER NOT NULL GENERATED BY "
                                u"DEFAULT AS IDENTITY, logfile_data_id INTEGER NOT NULL, registration_id INTEGER NOT "
                                u"NULL, flags INTEGER NOT NULL, session_tag INTEGER NOT NULL, logfile_data_db "
                                u"VARCHAR(32), logfile_data_owner VARCHAR(32), logfile_data_table VARCHAR(256), "
                                u"column_name VARCHAR(32), CONSTRAINT " + user + u"sl1 PRIMARY KEY (logfile_id), "
                                u"CONSTRAINT " + user + u"sl2 UNIQUE (logfile_name), CONSTRAINT " + user +
                                u"sl3 UNIQUE (logfile_data_id))" + organisation(inst) + storage(k, kLfStorage));
  if (rc != 0) return create_failed(inst, "table", catalogue, rc);
  // A user's catalogue of log files is its owner's: no grant to PUBLIC, so another user
  // neither lists nor reads it.
  if ((rc = db_log_create_data_table(inst, k, DataTable::kShared, db_log_shared_table(inst, user), u"vyr_ldata_ix")) != 0)
    return rc;
  const Text sequence = user + u".vyr_logfile_lid_gen";
  if ((rc = db_log_run(inst, u"CREATE SEQUENCE " + sequence)) != 0) return create_failed(inst, "sequence", sequence, rc);
  if ((rc = db_log_run(inst, u"GRANT USAGE ON SEQUENCE " + sequence + u" TO PUBLIC")) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "GRANT USAGE ON SEQUENCE vyr_logfile_lid_gen TO PUBLIC, error = %d.\n", rc);
    print_dbms_error(inst);
    return QO_LOG_SYSTEM_FAILURE;
  }
  if (LogFileState* s = db_log_state(inst)) s->catalogue_checked = 1;
  return 0;
}

int db_log_ensure_owner_tables(DB_INSTANCE* inst) {
  LogFileState* s = db_log_state(inst);
  if (s->catalogue_checked) return 0;
  const Text user = db_log_user(inst);
  const Text probes[] = {u"SELECT logfile_data_id FROM " + db_log_catalogue(inst, user),
                         u"SELECT logfile_data_id FROM " + db_log_shared_table(inst, user),
                         u"SELECT PREVVAL FOR " + user + u".vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1"};
  for (const Text& probe : probes) {
    vyr::odbc::CliCursor cursor;
    if (cursor.prepare(inst, nullptr, probe, vyr::odbc::kCursorAutonomous) != 0) {
      vyr_xerr_clear(&inst->common.xerr);
      return db_log_create_owner_tables(inst);
    }
  }
  s->catalogue_checked = 1;
  return 0;
}

int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name, DB_LOGFILE_INFO* info) {
  // -1: a log file of no table, as a long state list makes.
  vyr::cli::LogRegisterRow row;
  row.sql = u"INSERT INTO " + db_log_catalogue(inst, owner) +
            u" (logfile_name, logfile_id, logfile_data_id, registration_id, flags, "
            u"session_tag, column_name, logfile_data_db, logfile_data_owner, "
            u"logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)";
  row.name_width = int32_t(kLogNameWidth);
  // The catalogue keeps the column and the data table's place upper-cased, NULL when empty.
  const VYRWCHAR* texts[] = {info->column_name, info->data_db, info->data_owner, info->data_table};
  for (int i = 0; i < 4; ++i) {
    Text upper = texts[i];
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    row.place_null[i] = upper.empty();
    row.place[i] = std::move(upper);
  }
  return vyr::cli::db_log_register_row(inst, row, name, db_log_state(inst)->session, [&](int32_t* id) {
    return fetch_int(inst, u"SELECT NEXTVAL FOR " + owner + u".vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1", id);
  }, info);
}

void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out) {
  vyr::cli::db_log_entries_matching(inst, name, owner, registration_id, data_id, out, db_log_calls());
}

int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_held_open(inst, name, db_log_calls());
}

// ---- data tables ----

int db_log_pool_get_table(DB_INSTANCE* inst, int32_t* table) {
  *table = 0;
  LogFileState* s = db_log_state(inst);
  const int64_t now = clock_seconds(inst);
  int32_t reclaim = 0;
  if (!vyr::common::db_log_pool_may_ask(*s, current_vyr_id(inst), now, &reclaim)) return 0;
  Db2ProcCall call(u"vyr_log_pool_getid", db_call_text(u"vyr_log_pool_getid", 5),
                   {proc_int(current_vyr_id(inst)), proc_int(reclaim)});
  call.bigint_outputs = 1;
  call.map = Db2CodeMap::kDbmsError;
  Db2ProcAnswer answer;
  if (int rc = db_call_procedure(inst, call, &answer)) return rc;
  const int64_t got = !answer.outputs.empty() && !answer.outputs_null[0] ? answer.outputs[0] : 0;
  *table = got > 0 && got <= INT32_MAX ? int32_t(got) : 0;
  vyr::common::db_log_pool_answered(s, now, reclaim, *table);
  return 0;
}

int db_log_pool_release_table(DB_INSTANCE* inst, int32_t table) {
  Db2ProcCall call(u"vyr_log_pool_rlsid", db_call_text(u"vyr_log_pool_rlsid", 3), {proc_int(table)});
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  return vyr::cli::db_log_empty_own_table(inst, log, db_log_calls());
}

// ---- the store of the common rules ----

int Db2LogStore::insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) {
  return vyr::cli::db_log_insert_ids(inst_, log, db_log_data_table(inst_, log), kLogBlockRows, ids);
}

// A removed id leaves the table: in a table with data ids its row moves to data id -1,
// which no log file owns, for the orphan purge; a standalone table deletes it, so that
// no removed id is read or counted again.
int Db2LogStore::delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) {
  const Text table = db_log_data_table(inst_, log);
  const Text sql = vyr::common::db_log_has_data_id(log)
                       ? u"UPDATE " + table + u" SET logfile_data_id = -1 WHERE logfile_data_id = " +
                             db_log_number(log.data_id) + u" AND vyr_row_id = ?"
                       : u"DELETE FROM " + table + u" WHERE vyr_row_id = ?";
  int rc = vyr::cli::db_log_remove_ids(inst_, sql, vyr::odbc::kCursorAutonomous, ids);
  if (rc == 0) return db_autonomous_commit(inst_);
  db_autonomous_rollback(inst_);
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : QO_DB_IO_ERROR;
}

int Db2LogStore::pool_take(int32_t* table) { return db_log_pool_get_table(inst_, table); }

int Db2LogStore::create_table(bool session, int32_t* temporary, std::u16string* qualified_name, std::u16string* bare) {
  *temporary = 0;
  if (int rc = create_own_table(inst_, session, bare)) return rc;
  *qualified_name = qualified(database_of(inst_), db_log_user(inst_), *bare);
  return 0;
}

}  // namespace vyr::db2
