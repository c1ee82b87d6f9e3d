// The tables of log files on Informix: each owner's list table, shared data table and id
// sequence, the connection's standalone and session tables, the pool tables, and the
// list rows read and written. Log-file names are client input: they are bound; an owner
// or database that becomes part of a table name must be a plain identifier.
#include <chrono>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "logfile/ifx_log.h"
#include "shared_state/ifx_routine_calls.h"
#include "statement/ifx_grants.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_register.h"
#include "vyr/cli/logfile/log_rows.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

// DBTUNE parameters of the log-file keywords.
constexpr int32_t kLdStorage = 16, kLdIndexDataId = 17, kLdIndexRowid = 18, kLfStorage = 19, kSessionIndex = 21,
                  kSessionStorage = 22;
// Informix's answer for a row that breaks a unique constraint.
constexpr int32_t kUniqueViolated = -268;
// Owners and databases of log files are Informix identifiers of at most 32 characters.
constexpr size_t kPartWidth = 32;

bool plain_part(const Text& s) { return !s.empty() && s.size() <= kPartWidth && db_plain_name(s); }

Text lower(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

bool same_text(const Text& a, const Text& b) { return lower(a) == lower(b); }

Text database_of(DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); }

// A storage text of a keyword that may go into DDL: none, or one that cannot end it.
const VYRWCHAR* storage(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* t = k ? vyr::common::db_dbtune_param_get_string(k, id) : nullptr;
  if (!t || !*t || vyr::common::db_dbtune_clause_ends_ddl(t)) return nullptr;
  return t;
}

void print_dbms_error(DB_INSTANCE* inst) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                   x.text);
}

// A DDL answer as the log files read it: 100 not found, -25 not enabled.
int map_ddl(int rc) {
  if (rc == kNoRowTouched) return QO_LOG_NOEXIST;
  if (rc == QO_NO_PERMISSIONS) return QO_LOGS_NOT_ENABLED;
  return rc;
}

int create_failed(DB_INSTANCE* inst, const char* what, const Text& name, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create the %U %s, error = %d.\n", name.c_str(), what,
                   map_ddl(rc));
  print_dbms_error(inst);
  return QO_LOG_SYSTEM_FAILURE;
}

// DDL of the log files on the secondary connection, committed there, its failure kept
// as the extended error for the report.
int ddl(DB_INSTANCE* inst, const Text& sql) { return db_execute_ddlsql_secondary(inst, sql, true, kCommitAfter); }

// A user's log-file table is its owner's alone: Informix grants PUBLIC its rights on a
// new table, so they are taken back (again on a table found there, in case an earlier
// revoke failed). The administrator reads it with its own authority.
int keep_from_public(DB_INSTANCE* inst, const Text& table) {
  const int rc = ddl(inst, u"REVOKE ALL ON " + table + u" FROM PUBLIC");
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to REVOKE ALL ON %U FROM PUBLIC, error = %d.\n",
                   table.c_str(), map_ddl(rc));
  print_dbms_error(inst);
  return QO_LOG_SYSTEM_FAILURE;
}

// The DBTUNE parameters of a kind's table and its two indexes.
struct KindStorage {
  int32_t table, first_index, second_index;
};

KindStorage storage_of(LogDataKind kind) {
  if (kind == LogDataKind::kShared || kind == LogDataKind::kPool) return {kLdStorage, kLdIndexDataId, kLdIndexRowid};
  return {kSessionStorage, kSessionIndex, kSessionIndex};
}

}  // namespace

// ---- helpers ----

LogFileState* db_log_state(DB_INSTANCE* inst) { return inst ? inst->log_state : nullptr; }

int db_log_begin(DB_INSTANCE* inst) { return vyr::common::db_log_export_begin(inst, db_log_policy()); }

std::u16string db_log_user(DB_INSTANCE* inst) {
  Text user = vyr::core::wstr(inst->current_user);
  // A user kept quoted is one name.
  if (user.size() >= 2 && user.front() == u'"' && user.back() == u'"') user = user.substr(1, user.size() - 2);
  return user;
}

bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text user = db_log_user(inst);
  return same_text(owner, user) || same_text(user, db_admin_name());
}

int32_t db_log_session_tag(DB_INSTANCE* inst) {
  if (inst->vyr_id > 0) return inst->vyr_id;
  return int32_t((getpid() % 10000) * 10000 + std::time(nullptr) % 10000);
}

int32_t db_log_vyr_id(DB_INSTANCE* inst) { return inst->vyr_id; }

int64_t db_log_clock_seconds(DB_INSTANCE* inst) {
  if (inst->log_clock_ms) return inst->log_clock_ms(inst) / 1000;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, IfxLogName* out) {
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  Text s = name;
  const size_t at = s.find_last_of(u"\\|,;! ");
  if (at != Text::npos) s[at] = u'.';
  Text database, owner, table = s;
  if (const size_t colon = table.find(u':'); colon != Text::npos) {
    database = table.substr(0, colon);
    table = table.substr(colon + 1);
  }
  if (const size_t dot = table.rfind(u'.'); dot != Text::npos) {
    owner = table.substr(0, dot);
    table = table.substr(dot + 1);
  }
  if (owner.size() >= 2 && owner.front() == u'\'' && owner.back() == u'\'') owner = owner.substr(1, owner.size() - 2);
  if (owner.empty()) owner = default_owner && *default_owner ? Text(default_owner) : db_log_user(inst);
  if (database.empty()) database = database_of(inst);
  if (table.empty() || table.size() > kLogNameWidth || !plain_part(owner) ||
      (!database.empty() && !plain_part(database)))
    return QO_INVALID_PARAM_VALUE;
  out->database = lower(database);
  out->owner = lower(owner);
  out->table = table;
  return 0;
}

bool db_log_same_name(DB_INSTANCE*, const IfxLogName& a, const IfxLogName& b) {
  return same_text(a.database, b.database) && same_text(a.owner, b.owner) && same_text(a.table, b.table);
}

std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text o = owner.empty() ? db_log_user(inst) : owner;
  return db_make_logfiles_table_name(inst, nullptr, o.c_str());
}

std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text o = owner.empty() ? db_log_user(inst) : owner;
  return db_make_logfile_data_table_name(inst, nullptr, nullptr, o.c_str());
}

std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  if (log.pool_table > 0) return db_make_logpool_table_name(inst, log.pool_table);
  if (vyr::common::db_log_in_own_table(log)) return db_make_logfile_data_table_name(inst, &log, nullptr, nullptr);
  IfxLogName n;
  if (db_log_parse_name(inst, log.name, nullptr, &n) != 0) return db_log_shared_table(inst, db_log_user(inst));
  return db_log_shared_table(inst, n.owner);
}

std::u16string db_log_session_table(DB_INSTANCE* inst, const std::u16string& owner) {
  return db_make_session_logfile_table_name(inst, inst->current_database, owner.c_str());
}

int db_log_run(DB_INSTANCE* inst, const std::u16string& sql) {
  const int rc = db_execute_ddlsql_secondary(inst, sql, false, kCommitAfter);
  if (rc == 0 || rc == kNoRowTouched) return 0;
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
}

std::u16string db_log_registration_table(const DB_REGINFO& reg) {
  VYRWCHAR name[DB_LOG_TABLE_LEN] = {};
  DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name);
  return name;
}

// ---- tables ----

DB_DBTUNE_KEYWORD* db_log_keyword(DB_INSTANCE* inst, const std::u16string& user, const char* what, int* rc) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  const Text name = u"LOGFILE_" + user;
  *rc = vyr::common::db_dbtune_get_logfile_keyword(inst, name.c_str(), &k);
  if (*rc == 0 && k) return k;
  if (*rc == QO_DBTUNE_KEYWORD_NOTFOUND || *rc == QO_KEYWORD_NO_ROWS) *rc = 0;
  if (*rc == 0 && what)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or %U keywords. VYR %s will be "
                     "created using DBMS default values for user '%U'.\n",
                     name.c_str(), what, user.c_str());
  return nullptr;
}

int db_log_create_data_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, LogDataKind kind, int32_t number) {
  const Text user = db_log_user(inst);
  const Text owner = kind == LogDataKind::kPool ? db_admin_name() : user;
  if (!plain_part(owner)) return QO_INVALID_PARAM_VALUE;
  const Text id = db_log_number(db_log_vyr_id(inst));
  Text table, base;
  switch (kind) {
    case LogDataKind::kShared:
      table = db_log_shared_table(inst, user);
      base = u"vyr_logfile_data_idx";
      break;
    case LogDataKind::kPool:
      table = db_make_logpool_table_name(inst, number);
      base = u"vyr_logpool_" + db_log_number(number) + u"_idx";
      break;
    case LogDataKind::kSession:
      table = db_log_session_table(inst, user);
      base = u"vyr_session_" + id + u"_idx";
      break;
    case LogDataKind::kStandalone:
      table = db_make_standalone_logfile_table_name(inst, inst->current_database, user.c_str(), number);
      base = u"vyr_standalone_" + id + u"_" + db_log_number(number) + u"_idx";
      break;
  }
  const KindStorage f = storage_of(kind);
  const bool standalone = kind == LogDataKind::kStandalone;
  // A pool table is made in its caller's open unit of work on the primary connection,
  // the one that writes its catalogue row, so that both are kept or neither.
  const auto ddl = [&](DB_INSTANCE* on, const Text& text) {
    return kind == LogDataKind::kPool ? db_execute_ddlsql(on, text, true, kKeepOpen)
                                      : vyr::informix::ddl(on, text);
  };
  Text sql = u"CREATE TABLE " + table +
             (standalone ? Text(u" (vyr_row_id BIGINT NOT NULL) ")
                         : Text(u" (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT NULL)"));
  if (const VYRWCHAR* t = storage(k, f.table)) sql += u" " + Text(t);
  int rc = ddl(inst, sql);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return create_failed(inst, "table", table, rc);
  // Every connection fills the pool's tables: the pool's upkeep grants them to PUBLIC.
  if (kind != LogDataKind::kPool && (rc = keep_from_public(inst, table)) != 0) return rc;
  struct Index {
    const char16_t* suffix;
    const char16_t* columns;
    int32_t storage_id;
  };
  const Index indexes[] = {{u"1", u"logfile_data_id,vyr_row_id", f.first_index},
                           {u"2", u"vyr_row_id", f.second_index}};
  for (const Index& ix : indexes) {
    if (standalone && ix.suffix[0] == u'1') continue;
    const Text name = owner + u"_" + base + ix.suffix;
    Text create = u"CREATE INDEX " + name + u" ON " + table + u" (" + ix.columns + u")";
    if (const VYRWCHAR* t = storage(k, ix.storage_id)) create += u" " + Text(t);
    rc = ddl(inst, create);
    if (rc != 0 && rc != QO_INDEX_EXISTS && rc != QO_OBJECT_EXISTS) return create_failed(inst, "index", name, rc);
  }
  return 0;
}

int db_log_create_owner_tables(DB_INSTANCE* inst) {
  const Text user = db_log_user(inst);
  if (!plain_part(user)) return QO_INVALID_PARAM_VALUE;
  int rc = 0;
  const DB_DBTUNE_KEYWORD* k = db_log_keyword(inst, user, "logfile system tables", &rc);
  if (rc != 0) return rc;
  const Text catalogue = db_log_catalogue(inst, user);
  Text sql = u"CREATE TABLE " + catalogue +
             u" (  logfile_name    VARCHAR(64) NOT NULL,  logfile_id      SERIAL  NOT NULL,  logfile_data_id INTEGER "
             u"NOT NULL,  registration_id INTEGER NOT NULL,  flags           INTEGER NOT NULL,  session_tag     INTEGER "
             u"NOT NULL,  logfile_data_db    VARCHAR(32),  logfile_data_owner VARCHAR(32),  logfile_data_table "
             u"VARCHAR(255),  column_name        VARCHAR(32),  PRIMARY KEY (logfile_id) CONSTRAINT " +
             user + u"_vyr_logfiles_pk,  UNIQUE (logfile_name) CONSTRAINT " + user +
             u"_vyr_logfiles_uk,  UNIQUE (logfile_data_id) CONSTRAINT " + user + u"_vyr_logfiles_uk2) ";
  if (const VYRWCHAR* t = storage(k, kLfStorage)) sql += t;
  if ((rc = ddl(inst, sql)) != 0 && rc != QO_OBJECT_EXISTS) return create_failed(inst, "table", catalogue, rc);
  if ((rc = keep_from_public(inst, catalogue)) != 0) return rc;
  if ((rc = db_log_create_data_table(inst, k, LogDataKind::kShared, 0)) != 0) return rc;
  const Text sequence = user + u"_vyr_logfile_lid_gen";
  if ((rc = ddl(inst, u"CREATE SEQUENCE " + sequence)) != 0 && rc != QO_OBJECT_EXISTS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create the %U.%U_VYR_LOGFILE_LID_GEN sequence, error = %d.\n",
                     user.c_str(), user.c_str(), map_ddl(rc));
    print_dbms_error(inst);
    return QO_LOG_SYSTEM_FAILURE;
  }
  if (LogFileState* s = db_log_state(inst)) s->catalogue_checked = 1;
  return 0;
}

int db_log_tables_exist(DB_INSTANCE* inst) {
  const Text user = db_log_user(inst);
  const Text probes[] = {u"SELECT logfile_data_id FROM " + db_log_catalogue(inst, user) + u" ",
                         u"SELECT logfile_data_id FROM " + db_log_shared_table(inst, user) + u" ",
                         u"SELECT " + user + u"_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual"};
  for (const Text& probe : probes) {
    vyr_xerr_clear(&inst->common.xerr);
    vyr::odbc::CliCursor cursor;
    const int rc = cursor.prepare(inst, nullptr, probe, vyr::odbc::kCursorAutonomous);
    if (rc == QO_TABLE_NOEXIST) return QO_TABLE_NOEXIST;
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_log_ensure_owner_tables(DB_INSTANCE* inst) {
  LogFileState* s = db_log_state(inst);
  if (s->catalogue_checked) return 0;
  const int rc = db_log_tables_exist(inst);
  if (rc != 0) return db_log_create_owner_tables(inst);
  s->catalogue_checked = 1;
  return 0;
}

int db_log_next_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t* id) {
  *id = 0;
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(
      inst, nullptr, u"SELECT " + owner + u"_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual",
      vyr::odbc::kCursorAutonomous);
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, id);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) return cursor.commit() == 0 ? 0 : QO_DB_IO_ERROR;
  cursor.rollback();
  return rc == QO_COLUMN_NOEXIST ? QO_TABLE_NOEXIST : rc;
}

int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name, DB_LOGFILE_INFO* info) {
  // -1: ids of no table (a long list of state ids).
  vyr::cli::LogRegisterRow row;
  row.sql = u"INSERT INTO " + db_log_catalogue(inst, owner) +
            u" (  logfile_name,  logfile_id,  logfile_data_id,  registration_id,  flags,  "
            u"session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  "
            u"logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)";
  row.name_width = 160;
  // The column, then the data table's place: all three NULL without a data database.
  row.place[0] = lower(vyr::core::wstr(info->column_name));
  row.place_null[0] = row.place[0].empty();
  const bool placed = info->data_db[0] != 0;
  row.place[1] = lower(vyr::core::wstr(info->data_db));
  row.place[2] = lower(vyr::core::wstr(info->data_owner));
  row.place[3] = lower(vyr::core::wstr(info->data_table)).substr(0, 226);
  for (int i = 1; i < 4; ++i) row.place_null[i] = !placed;
  row.refusal = [](int rc, const vyr::common::CursorError& e) {
    if (rc == kNoRowTouched) rc = QO_LOG_NOEXIST;
    // A name the list holds already is that log file's, never a second row's.
    if (rc != 0 && (e.native == kUniqueViolated || std::strcmp(e.sqlstate, "23000") == 0 ||
                    std::strcmp(e.sqlstate, "23505") == 0))
      return int(QO_LOG_EXISTS);
    return rc;
  };
  return vyr::cli::db_log_register_row(inst, row, name, db_log_state(inst)->session,
                                       [&](int32_t* id) { return db_log_next_id(inst, owner, id); }, info);
}

void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out) {
  vyr::cli::db_log_entries_matching(inst, name, owner, registration_id, data_id, out, db_log_calls());
}

int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_held_open(inst, name, db_log_calls());
}

// ---- the store of the common rules ----

int IfxLogStore::insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) {
  return vyr::cli::db_log_insert_ids(inst_, log, db_log_data_table(inst_, log), kLogBlockRows, ids);
}

// A removed id leaves the table, so that no removed id is read or counted again.
int IfxLogStore::delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) {
  const Text sql = u"DELETE FROM " + db_log_data_table(inst_, log) + u" WHERE " +
                   db_log_key_condition(log, u"") + (vyr::common::db_log_has_data_id(log) ? u" AND " : u"") +
                   u"vyr_row_id = ?";
  const int rc = vyr::cli::db_log_remove_ids(inst_, sql, vyr::odbc::kCursorAutonomous, ids);
  if (rc == 0) return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst_->autonomous, true)) ? 0 : QO_DB_IO_ERROR;
  vyr::odbc::cli_end_transaction(inst_->autonomous, false);
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : QO_DB_IO_ERROR;
}

int IfxLogStore::pool_take(int32_t* table) { return db_log_pool_get_table(inst_, table); }

int IfxLogStore::create_table(bool session, int32_t* temporary, std::u16string* qualified_name, std::u16string* bare) {
  *temporary = 0;
  const Text user = db_log_user(inst_);
  int rc = 0;
  const DB_DBTUNE_KEYWORD* k =
      db_log_keyword(inst_, user, session ? "logfile session table" : "standalone logfile table", &rc);
  if (rc != 0) return rc;
  // Standalone tables are numbered by the connection, never twice.
  const int32_t n = session ? 0 : ++inst_->log_standalone_made;
  if ((rc = db_log_create_data_table(inst_, k, session ? LogDataKind::kSession : LogDataKind::kStandalone, n)))
    return rc;
  const Text id = db_log_number(db_log_vyr_id(inst_));
  *bare = session ? u"vyr_session" + id : u"vyr_logdata" + id + u"_" + db_log_number(n);
  *qualified_name = session ? db_log_session_table(inst_, user)
                            : db_make_standalone_logfile_table_name(inst_, inst_->current_database, user.c_str(), n);
  return 0;
}

}  // namespace vyr::informix
