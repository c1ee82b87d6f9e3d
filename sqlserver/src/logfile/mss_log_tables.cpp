// The tables of log files on SQL Server: each owner's catalogue and shared data table,
// the connection's session and standalone tables, the administrator's pool, and the
// reading and writing of catalogue rows. Log-file names are client input: they are
// bound as parameters, and an owner that becomes part of a table name must be a plain
// identifier.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "logfile/mss_log.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/cli/logfile/log_rows.h"
#include "schema/mss_privileges.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

// Longest log-file name accepted by db_log_parse_name, and the size declared for each text
// parameter in db_log_run and for the name in db_log_register.
constexpr int32_t kNameChars = vyr::cli::kLogNameChars;

// The pool's waits are counted on the instance's clock (a test's hook, else the
// monotonic one).
int64_t log_clock_seconds(DB_INSTANCE* inst) {
  // The hook answers milliseconds and the division rounds down: 12999 becomes 12. The steady clock
  // in the other branch keeps the waits unaffected by changes of the system time.
  if (inst->clock_ms) return inst->clock_ms(inst) / 1000;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Owners and databases of log files become parts of table names.
bool plain_part(const Text& s) {
  // The limit of 32 matches the NVARCHAR(32) owner and database columns of the catalogue. The
  // characters refused below could end or split a name inside a statement; an empty part is
  // refused too.
  if (s.empty() || s.size() > 32) return false;
  for (char16_t c : s)
    if (c == u'[' || c == u']' || c == u'"' || c == u'\'' || c == u'.' || c == u';' || c == u' ' || c < 0x20)
      return false;
  return true;
}

// Answers an empty text for a null keyword or an unset parameter, so callers can append the result
// to a statement without a null check.
const VYRWCHAR* param_text(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* t = k ? vyr::common::db_dbtune_param_get_string(k, id) : nullptr;
  return t ? t : u"";
}

}  // namespace

// Looks up LOGFILE_ plus the user, for example LOGFILE_app. Return code 0 with *out null means
// there is no such keyword and the DBMS defaults apply, so callers must check the pointer as well
// as the code.
int db_log_keyword(DB_INSTANCE* inst, const std::u16string& user, const char* what, DB_DBTUNE_KEYWORD** out) {
  *out = nullptr;
  const Text keyword = u"LOGFILE_" + user;
  int rc = vyr::common::db_dbtune_get_logfile_keyword(inst, keyword.c_str(), out);
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !*out)) {
    *out = nullptr;
    // A null what suppresses the warning; the pool upkeep uses this.
    if (!what) return 0;
    const Text msg = u"Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or %U keywords. VYR " +
                     vyr::core::widen(what) +
                     u" will be created using DBMS default values for user '%U'.\n";
    // The message still holds two %U marks at this point: the first is filled with the keyword,
    // the second with the user.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, vyr::core::narrow(msg).c_str(), keyword.c_str(), user.c_str());
    return 0;
  }
  return rc;
}

namespace {

Text or_blank(const VYRWCHAR* t) { return t && *t ? Text(t) : Text(u" "); }

// Only the logged number is changed for a lack of permissions; the callers return
// QO_LOG_SYSTEM_FAILURE whatever rc was.
void print_create_failure(DB_INSTANCE* inst, const Text& table, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create the %U table, error = %d.\n", table.c_str(),
                   rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc);
  db_log_print_dbms_error(inst);
}

// A session or standalone table is a tempdb table never on Azure, always on a
// read-only administrative database, else by SESSION_TEMP_TABLE.
bool temporary_tables(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k) {
  // The order of the tests decides: on Azure the answer is false even when the administrative
  // database is read-only. Without a keyword the last line chooses a tempdb table.
  if (inst->azure) return false;
  if (inst->read_only) return true;
  return k ? vyr::common::db_dbtune_param_get_int(k, kSESSION_TEMP_TABLE) > 0 : true;
}

int create_own_table(DB_INSTANCE* inst, bool session, int32_t* temporary) {
  const Text user = db_log_user(inst);
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_log_keyword(inst, user, session ? "logfile session table" : "standalone logfile table", &k))
    return rc;
  const bool temp = temporary_tables(inst, k);
  // Raised before the statement is built, because the constraint name carries the count: with vyr
  // id 5 and a count going from 1 to 2 the key is vyr_standalone_pk5_2. A failed attempt uses up
  // its number.
  if (!session) ++inst->logdata_count;
  const Text name = session ? db_make_session_table_name(inst, user.c_str(), temp)
                            : db_make_logdata_table_name(inst, user.c_str(), temp);
  // The index text is placed directly after the key columns, then ")" closes the column list and
  // the storage text follows it. Both table forms below end with this tail.
  const Text tail = or_blank(param_text(k, kSESSION_INDEX)) + u") " + param_text(k, kSESSION_STORAGE);
  Text sql;
  // A session table can hold several log files at once, so its key starts with logfile_data_id; a
  // standalone table holds one and needs only the row id.
  if (session)
    sql = u"CREATE TABLE " + name + u" ( logfile_data_id INTEGER NOT NULL,   vyr_row_id " + db_log_rowid_type(inst) +
          u" NOT NULL, CONSTRAINT vyr_session_pk" + vyr::common::db_decimal(db_get_current_vyr_id(inst)) + u"_" +
          vyr::common::db_decimal(inst->admin_database_id) +
          u" PRIMARY KEY    CLUSTERED (logfile_data_id,vyr_row_id) " + tail;
  else
    sql = u"CREATE TABLE " + name + u" ( vyr_row_id " + db_log_rowid_type(inst) +
          u" NOT NULL, CONSTRAINT   vyr_standalone_pk" + vyr::common::db_decimal(db_get_current_vyr_id(inst)) + u"_" +
          vyr::common::db_decimal(inst->logdata_count) + u" PRIMARY KEY  CLUSTERED (vyr_row_id) " + tail;
  // The real code goes to the log and the caller gets QO_LOG_SYSTEM_FAILURE. *temporary is written
  // only on success.
  if (int rc = db_log_run(inst, sql)) {
    print_create_failure(inst, name, rc);
    return QO_LOG_SYSTEM_FAILURE;
  }
  *temporary = temp ? 1 : 0;
  return 0;
}

}  // namespace

// ---- helpers ----


void db_log_put(VYRWCHAR* out, size_t capacity, const std::u16string& text) {
  vyr::core::wcopy(out, capacity, text.c_str());
}

LogFileState* db_log_state(DB_INSTANCE* inst) { return inst ? inst->log_state : nullptr; }

int db_log_begin(DB_INSTANCE* inst) { return vyr::common::db_log_export_begin(inst, db_log_policy()); }

std::u16string db_log_user(DB_INSTANCE* inst) { return db_current_user_name(inst); }

// A user may write the log files they own, and the user whose name equals the administrator's
// schema may write those of every owner.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner) {
  const Text user = db_log_user(inst);
  return db_name_equal(inst, owner.c_str(), user.c_str()) || db_name_equal(inst, user.c_str(), inst->admin_schema);
}

// Without a positive vyr id the tag is the time in seconds cut to its last eight digits, which
// fits an INTEGER column: 1712345678 gives 12345678.
int32_t db_log_session_tag(DB_INSTANCE* inst) {
  if (inst->vyr_id > 0) return inst->vyr_id;
  return int32_t(std::time(nullptr) % 100000000);
}

std::u16string db_log_rowid_type(DB_INSTANCE* inst) {
  // Both conditions are needed: the server setting and an administrative release above 103001. The
  // answer is used for the column type when tables are created and again in insert_ids for the
  // width of the bound ids, so the two agree.
  const bool wide = inst->server_config && inst->server_config->int64types == 1 && inst->admin_release > 103001;
  return wide ? u"BIGINT" : u"INTEGER";
}

int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, MssLogName* out) {
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  // An empty default owner counts as none, and the current user takes its place.
  const Text owner = default_owner && *default_owner ? Text(default_owner) : db_log_user(inst);
  Text s = name;
  // One other separator stands for the dot: the last '\' unless the owner has one,
  // else the last of the first of these the name holds.
  if (!(owner[0] == u'"' && s.find(owner) != Text::npos)) {
    // A name that contains a quoted default owner does not come this far and keeps its separators.
    // For the others at most one character is turned into a dot.
    size_t at = Text::npos;
    if (owner.find(u'\\') == Text::npos && s.find(u'\\') != Text::npos) {
      at = s.rfind(u'\\');
    } else {
      // The order of this list decides, not the position in the name: in "a:b|c" the bar is tried
      // first and gives "a:b.c". Of a repeated separator the last one is taken, so "a|b|c" becomes
      // "a|b.c".
      for (char16_t c : Text(u"|,:;! ")) {
        if (s.find(c) != Text::npos) {
          at = s.rfind(c);
          break;
        }
      }
    }
    if (at != Text::npos) s[at] = u'.';
  }
  TableNameParts parts;
  if (db_parse_table_name(inst, s, owner, true, &parts) != 0) return QO_INVALID_PARAM_VALUE;
  // The table part is tested only for being present and for its length, since it is bound as a
  // value; owner and database go through plain_part because they are written into statements.
  if (parts.table.empty() || parts.table.size() > kNameChars || !plain_part(parts.owner) ||
      !plain_part(parts.database))
    return QO_INVALID_PARAM_VALUE;
  // The result is filled in only after the checks have passed, so a refused name leaves *out as it
  // was.
  out->database = parts.database;
  out->owner = parts.owner;
  out->table = parts.table;
  return 0;
}

// The database part is not compared: two names that differ only there count as the same log file.
bool db_log_same_name(DB_INSTANCE* inst, const MssLogName& a, const MssLogName& b) {
  return db_name_equal(inst, a.owner.c_str(), b.owner.c_str()) && db_name_equal(inst, a.table.c_str(), b.table.c_str());
}

std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  // The order matters, since the tests are not exclusive: a pool table wins over the flags, and a
  // data table stored with its whole name is used as it is before the three-part form is
  // considered.
  if (log.pool_table > 0) return db_make_logpool_table_name(inst, log.pool_table);
  if (log.flags & DB_LOG_WHOLE_NAME) return log.data_table;
  if (log.flags & (DB_LOG_STANDALONE | DB_LOG_SESSION))
    return db_make_three_part_name(log.data_db, log.data_owner, log.data_table);
  // What remains has its rows in the shared table of the owner named in log.name; a name without
  // an owner is taken as the current user's. If the name cannot be parsed, the table name is
  // derived from the log record itself.
  MssLogName n;
  if (db_log_parse_name(inst, log.name, nullptr, &n) != 0) return db_make_logfile_data_table_name(inst, &log, nullptr);
  return db_log_shared_table(inst, n.owner);
}

std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner) {
  // An empty owner stands for the current user.
  return db_make_logfiles_table_name(inst, owner.empty() ? db_log_user(inst) : owner);
}

std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner) {
  return db_make_logfile_data_table_name(inst, nullptr, owner.c_str());
}

std::u16string db_log_key_condition(const DB_LOGFILE_INFO& log, const char16_t* joiner) {
  return vyr::cli::db_log_key_condition(log, joiner);
}

// Runs one statement with the texts bound in order to its question marks. Finding no row is
// success, so a DELETE or UPDATE that matches nothing returns 0.
int db_log_run(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& texts) {
  std::vector<int32_t> pairs;
  for (size_t i = 0; i < texts.size(); ++i) pairs.insert(pairs.end(), {DB_CT_NSTRING, kNameChars});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, int16_t(texts.size()), pairs.data(), false,
                                    inst->logfile_cursor_kind);
  // Parameters are numbered from 1, texts from 0. The loop stops at the first failure, and the
  // statement is then not executed.
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = cursor.setWString(int16_t(i + 1), 0, texts[i].c_str());
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQL Stmt: <%U>\n", sql.c_str());
  return rc;
}

void db_log_print_dbms_error(DB_INSTANCE* inst) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                   x.text);
}

// The log state holds the session table of one user at a time. When the current user has changed,
// the fields are stored under the previous user and those of the new one loaded, so nobody goes on
// writing to another user's session table. The log state must exist, as it is used without a
// check.
void db_log_use_session_of_user(DB_INSTANCE* inst) {
  LogFileState* s = db_log_state(inst);
  const Text user = db_log_user(inst);
  // The second test covers the first call, when no user has been recorded yet and the fields still
  // have to be loaded.
  if (db_name_equal(inst, user.c_str(), inst->log_session_user.c_str()) && !inst->log_session_user.empty()) return;
  // Finds the entry of a user or appends a new one. Use the reference only until the next call,
  // because appending may move the entries; kept below is finished with before slot runs again.
  auto slot = [&](const Text& who) -> DB_INSTANCE::MSS_LOG_SESSION& {
    for (DB_INSTANCE::MSS_LOG_SESSION& e : inst->log_sessions)
      if (db_name_equal(inst, e.user.c_str(), who.c_str())) return e;
    inst->log_sessions.push_back({});
    inst->log_sessions.back().user = who;
    return inst->log_sessions.back();
  };
  if (!inst->log_session_user.empty()) {
    DB_INSTANCE::MSS_LOG_SESSION& kept = slot(inst->log_session_user);
    kept.table = s->session_table;
    kept.pool = s->session_pool;
    kept.temporary = s->session_temp;
    kept.name = s->session_name;
    kept.bare = s->session_bare;
  }
  // A user seen for the first time gets an entry with default fields, which replace the previous
  // user's values in the state.
  const DB_INSTANCE::MSS_LOG_SESSION& now = slot(user);
  s->session_table = now.table;
  s->session_pool = now.pool;
  s->session_temp = now.temporary;
  s->session_name = now.name;
  s->session_bare = now.bare;
  inst->log_session_user = user;
}

// Counts the open log files of this connection that use the same physical session table. The one
// passed in is counted too if it is open and in the list, so db_log_empty_table takes only a
// result above 1 as shared.
int db_log_session_sharers(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  const Text table = db_log_data_table(inst, log);
  int n = 0;
  for (const LogFileEntry* e : db_log_state(inst)->list)
    if (!e->closed && (e->info.flags & DB_LOG_SESSION) && db_log_data_table(inst, e->info) == table) ++n;
  return n;
}

// ---- catalogue ----

int db_log_catalogue_exists(DB_INSTANCE* inst) {
  // Answers 1 only if both the catalogue and the shared data table can be selected from. Empty
  // tables pass; any other failure, not just a missing table, gives 0.
  const Text user = db_log_user(inst);
  for (const Text& table : {db_log_catalogue(inst, user), db_log_shared_table(inst, user)}) {
    vyr_xerr_clear(&inst->common.xerr);
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecute(inst, nullptr, u"SELECT logfile_data_id FROM " + table, inst->logfile_cursor_kind);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return 0;
  }
  // The last probe may have left an error record; it is cleared so that success does not leave one
  // behind.
  vyr_xerr_clear(&inst->common.xerr);
  return 1;
}

int db_log_create_catalogue(DB_INSTANCE* inst) {
  const Text user = db_log_user(inst);
  const Text current = inst->current_database;
  // The tables are created in the administrative database. No switch takes place if none is
  // configured or the connection is already there.
  const bool switched = inst->admin_database[0] && !db_name_equal(inst, inst->current_database, inst->admin_database);
  if (switched)
    if (int rc = DB_database_use(inst, inst->admin_database)) return rc;
  // Once the switch is made, each return must go through back, or the connection would stay in the
  // administrative database. An earlier error is kept; a failure to switch back shows only if the
  // work itself succeeded.
  auto back = [&](int rc) {
    if (!switched) return rc;
    int b = DB_database_use(inst, current.c_str());
    return rc != 0 ? rc : b;
  };
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_log_keyword(inst, user, "logfile system tables", &k)) return back(rc);
  const Text catalogue = db_log_catalogue(inst, user), shared = db_log_shared_table(inst, user);
  Text ddl = u"CREATE TABLE " + catalogue +
             u" (   logfile_name       NVARCHAR(255) NOT NULL,   logfile_id         INTEGER NOT NULL IDENTITY,"
             u"   logfile_data_id    INTEGER NOT NULL,   registration_id    INTEGER NOT NULL,"
             u"   flags              INTEGER NOT NULL,   session_tag        INTEGER NOT NULL,"
             u"   logfile_data_db    NVARCHAR(32),   logfile_data_owner NVARCHAR(32),"
             u"   logfile_data_table NVARCHAR(32),   column_name        NVARCHAR(32),"
             u"   CONSTRAINT vyr_logfiles_pk PRIMARY KEY ";
  const bool cluster_id = k && vyr::common::db_dbtune_param_get_int(k, kLF_CLUSTER_ID) == 1;
  const bool cluster_name = k && vyr::common::db_dbtune_param_get_int(k, kLF_CLUSTER_NAME) == 1;
  // On Azure the primary key is clustered unless the keyword asks for clustering by name, in which
  // case the unique key below is. So there the catalogue gets a clustered index either way.
  ddl += cluster_id || (inst->azure && !cluster_name) ? u"CLUSTERED " : u"NONCLUSTERED ";
  const Text index_id = param_text(k, kLF_INDEX_ID), index_name = param_text(k, kLF_INDEX_NAME);
  // An index text must follow the column list of its own constraint, so it is inserted between
  // "(logfile_id)" and the comma that starts the unique key.
  ddl += index_id.empty() ? Text(u" (logfile_id), CONSTRAINT vyr_logfiles_uk  UNIQUE ")
                          : u" (logfile_id) " + index_id + u", CONSTRAINT vyr_logfiles_uk  UNIQUE ";
  if (cluster_name) ddl += u"CLUSTERED ";
  ddl += index_name.empty() ? Text(u" (logfile_name))") : u" (logfile_name) " + index_name + u")";
  if (k) ddl += Text(u" ") + param_text(k, kLF_STORAGE);
  int rc = db_execute_immediate(inst, ddl, true, 1);
  // An existing table is accepted here and for the shared table below, so a creation that stopped
  // halfway can be run again.
  if (rc != 0 && rc != QO_OBJECT_EXISTS) {
    print_create_failure(inst, catalogue, rc);
    return back(QO_LOG_SYSTEM_FAILURE);
  }
  rc = db_execute_immediate(inst,
                            u"CREATE TABLE " + shared + u" (   logfile_data_id INTEGER NOT NULL,    vyr_row_id " +
                                db_log_rowid_type(inst) +
                                u" NOT NULL, CONSTRAINT vyr_logfile_data_pk PRIMARY KEY    CLUSTERED "
                                u"(logfile_data_id,vyr_row_id) " +
                                or_blank(param_text(k, kLD_INDEX_ALL)) + u") " + param_text(k, kLD_STORAGE),
                            true, 1);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) {
    print_create_failure(inst, shared, rc);
    return back(QO_LOG_SYSTEM_FAILURE);
  }
  // Runs even when both tables were there before, and a failure makes the whole call fail although
  // the tables stay.
  rc = db_execute_immediate(inst, u"UPDATE STATISTICS " + shared, true, 1);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Update Statistics failed on logfile table.\n");
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "VYR code:%d, DBMS error: %d,%U\n", rc,
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
    return back(QO_LOG_SYSTEM_FAILURE);
  }
  // No grant to PUBLIC: other users read an owner's log files once DB_log_grant_access
  // gives them the right.
  if (LogFileState* s = db_log_state(inst)) s->catalogue_checked = 1;
  return back(0);
}

int db_log_upgrade_catalogue(DB_INSTANCE* inst, const std::u16string& catalogue) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_log_keyword(inst, db_log_user(inst), "logfile system tables", &k)) return rc;
  const bool cluster_name = k && vyr::common::db_dbtune_param_get_int(k, kLF_CLUSTER_NAME) == 1;
  const Text storage = param_text(k, kLF_STORAGE);
  // The order of the steps matters: the unique constraint is removed before logfile_name is
  // altered and added again afterwards, with the clustering and storage the keyword asks for.
  const Text steps[] = {
      u"ALTER TABLE " + catalogue + u" ADD column_name NVARCHAR(32) NULL",
      u"ALTER TABLE " + catalogue + u" DROP CONSTRAINT vyr_logfiles_uk",
      u"ALTER TABLE " + catalogue + u" ALTER COLUMN logfile_name NVARCHAR(255) NOT NULL",
      u"ALTER TABLE " + catalogue + u" ADD CONSTRAINT vyr_logfiles_uk UNIQUE " +
          (cluster_name ? u" CLUSTERED (logfile_name)" : u" (logfile_name) ") + storage,
      u"ALTER TABLE " + catalogue + u" ALTER COLUMN logfile_data_db NVARCHAR(32) NULL",
      u"ALTER TABLE " + catalogue + u" ALTER COLUMN logfile_data_owner NVARCHAR(32) NULL",
      u"ALTER TABLE " + catalogue + u" ALTER COLUMN logfile_data_table NVARCHAR(32) NULL",
  };
  for (const Text& sql : steps) {
    vyr::odbc::CliCursor cursor;
    // Each step has a cursor of its own, and the first one to fail ends the upgrade with its code.
    int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorOwnTrans);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  return 0;
}

std::u16string db_log_registration_table(const DB_REGINFO& reg) {
  return db_make_three_part_name(reg.database_name, reg.owner, reg.table_name);
}

// The catalogue read of the family's log-file bodies, with this build's names.
const vyr::cli::LogQueryPolicy kLogQueryPolicy{
    db_log_user, db_log_catalogue, db_log_registration_table,
    u"SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name",
    db_log_upgrade_catalogue};

int db_log_query(DB_INSTANCE* inst, const std::u16string& owner_in, const std::u16string& condition,
                 const std::u16string* bound, bool single, bool with_location, std::vector<DB_LOGFILE_INFO>* out) {
  return vyr::cli::db_log_query_catalogue(kLogQueryPolicy, inst, owner_in, condition, bound, single, with_location,
                                         out);
}

int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                    DB_LOGFILE_INFO* info) {
  const Text catalogue = db_log_catalogue(inst, owner);
  // One parameterised insert that answers the id; the session tag stands in as data id
  // until the row points at itself.
  const Text insert = u"INSERT INTO " + catalogue +
                      u" (logfile_name,logfile_data_id,registration_id,flags,session_tag,column_name,"
                      u"logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id "
                      u"VALUES (?,?,?,?,?,?,?,?,?)";
  const int32_t pairs[] = {DB_CT_NSTRING, kNameChars, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                           DB_CT_INTEGER, 4,          DB_CT_INTEGER, 4, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32,         DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  // The record holds the registration id in 64 bits but the column is INTEGER, so a value that
  // would not survive the cast below is refused before a row is written.
  if (info->registration_id > INT32_MAX || info->registration_id < 0) return QO_INVALID_PARAM_VALUE;
  // Repeats only when the new id equals the session tag; other errors leave the function at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int32_t id = 0;
    int rc = 0;
    // The second pass exists for a catalogue of an older form: if a column is missing the table is
    // upgraded and the insert repeated once. A column still missing after that is returned as an
    // error.
    for (int upgraded = 0; upgraded < 2; ++upgraded) {
      vyr::odbc::CliCursor cursor;
      rc = cursor.prepareParamsKind(inst, nullptr, insert, 9, pairs, true, inst->logfile_cursor_kind);
      const VYRWCHAR* texts[] = {info->column_name, info->data_db, info->data_owner, info->data_table};
      if (rc == 0) rc = cursor.setWString(1, 0, table.c_str());
      // Parameter 2 is the data id, which gets the session tag for now; parameter 5 is the tag
      // itself.
      if (rc == 0) rc = cursor.setInt(2, 0, info->session_tag);
      if (rc == 0) rc = cursor.setInt(3, 0, int32_t(info->registration_id));
      if (rc == 0) rc = cursor.setInt(4, 0, info->flags);
      if (rc == 0) rc = cursor.setInt(5, 0, info->session_tag);
      // Fills parameters 6 to 9, the column name and the three parts of the data table. An empty
      // text is sent as NULL.
      for (int16_t i = 0; rc == 0 && i < 4; ++i) rc = cursor.setWString(int16_t(6 + i), texts[i][0] ? 0 : 1, texts[i]);
      if (rc == 0) rc = cursor.execute();
      int null = 0;
      // The id comes back as the single result column of the insert's OUTPUT clause, so no second
      // query is needed to find it.
      if (rc == 0) rc = cursor.getInt(1, &null, &id);
      if (rc != QO_COLUMN_NOEXIST || upgraded) break;
      if (int u = db_log_upgrade_catalogue(inst, catalogue)) return u;
    }
    // Here a missing row is a failure, unlike in db_log_run: without it the new id is unknown.
    if (rc == QO_NO_MORE_ROWS) rc = QO_FAILURE;
    if (rc != 0) return rc;
    // An id equal to the session tag would be taken for the provisional one.
    if (id == info->session_tag && info->session_tag != 0) {
      // With tag 57 and new id 57 the row would look unfinished for ever. It is deleted and
      // inserted again; the IDENTITY column has moved on, so the next attempt gets another id.
      if (int d = db_log_run(inst, u"DELETE FROM " + catalogue + u" WHERE logfile_id = " + vyr::common::db_decimal(id)))
        return d;
      continue;
    }
    // Completes the row: data id and log-file id are now equal, which sets it apart from one that
    // still carries its tag.
    if (int u = db_log_run(inst, u"UPDATE " + catalogue + u" SET logfile_data_id = " + vyr::common::db_decimal(id) +
                                     u" WHERE logfile_id = " + vyr::common::db_decimal(id)))
      return u;
    info->logfile_id = info->data_id = id;
    // Notes that rows may now exist in the shared table; log files with one of these flags do not
    // set the mark.
    if (!(info->flags & (DB_LOG_DELETE_BY_ID | DB_LOG_STANDALONE | DB_LOG_SESSION)))
      db_log_state(inst)->shared_rows_written = 1;
    return 0;
  }
  return QO_FAILURE;
}

void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out) {
  vyr::cli::db_log_entries_matching(inst, name, owner, registration_id, data_id, out, db_log_calls());
}

int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_held_open(inst, name, db_log_calls());
}

// ---- data tables ----

int db_log_pool_get(DB_INSTANCE* inst, int32_t* table) {
  *table = 0;
  LogFileState* s = db_log_state(inst);
  const int64_t now = log_clock_seconds(inst);
  int32_t reclaim = 0;
  // The common rules may forbid asking at this moment; then the server is not called. They also
  // decide whether this call should reclaim tables.
  if (!vyr::common::db_log_pool_may_ask(*s, db_get_current_vyr_id(inst), now, &reclaim)) return 0;
  if (inst->schema_lock_disabled) reclaim = 0;
  const bool snapshot = inst->isolation_model == 1 && inst->snapshot_cache == 1;
  // Under snapshot isolation with the snapshot cache the procedure is told not to truncate, and
  // the call below runs on the ordinary log-file cursor instead of an autonomous one.
  const int32_t truncate = snapshot ? 0 : db_log_may_truncate(inst);
  const int32_t triples[] = {DB_CT_INTEGER, 4, kParamInput, DB_CT_INTEGER, 4, kParamInput,
                             DB_CT_INTEGER, 4, kParamInput};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallReturningWithDirections(
      inst, nullptr, u"{? = call " + db_make_vyr_object_name(inst, u"VYR_logfile_pool_get_id", 1) + u" (?, ?, ?)}", 3,
      triples, snapshot ? inst->logfile_cursor_kind : kCursorAutonomous);
  // The numbering starts after the return value, so parameter 1 is the first question mark inside
  // the parentheses.
  if (rc == 0) rc = cursor.setInt(1, 0, db_get_current_vyr_id(inst));
  if (rc == 0) rc = cursor.setInt(2, 0, reclaim);
  if (rc == 0) rc = cursor.setInt(3, 0, truncate);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  int32_t got = 0;
  if (rc == 0) rc = cursor.getReturnValue(&got);
  if (rc != 0) return rc;
  *table = got > 0 ? got : 0;
  // The answer is recorded whether or not a table was given, for the next db_log_pool_may_ask. A
  // failed call returns earlier and records nothing.
  vyr::common::db_log_pool_answered(s, now, reclaim, *table);
  return 0;
}

int db_log_pool_release(DB_INSTANCE* inst, int32_t table) {
  const int32_t triples[] = {DB_CT_INTEGER, 4, kParamInput};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(
      inst, nullptr, u"{call " + db_make_vyr_object_name(inst, u"VYR_logfile_pool_release_id", 1) + u" (?)}", 1,
      triples, kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt(1, 0, table);
  if (rc == 0) rc = cursor.execute();
  // The procedure need not return a row, so QO_NO_MORE_ROWS is success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_log_create_session_table(DB_INSTANCE* inst, int32_t* temporary) { return create_own_table(inst, true, temporary); }

int db_log_create_standalone_table(DB_INSTANCE* inst, int32_t* temporary) {
  return create_own_table(inst, false, temporary);
}

int db_log_may_truncate(DB_INSTANCE* inst) {
  // A negative value means not yet determined. The answer is then kept on the instance, so the
  // roles are looked up once and a later change of roles is not noticed while it stands.
  if (inst->log_truncate >= 0) return inst->log_truncate;
  const Text user = db_log_user(inst);
  if (db_name_equal(inst, user.c_str(), inst->admin_schema)) return inst->log_truncate = 1;
  int32_t mask = 0;
  const std::vector<std::u16string>* roles = nullptr;
  int rc = db_get_user_roles(inst, inst->admin_database, &mask, &roles);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error getting database roles (vyr:%d, dbms:%d,%U).\n", rc,
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
    // If the roles cannot be read the answer is no, and it is kept as well: pool tables are then
    // emptied with DELETE, which needs less permission than TRUNCATE.
    return inst->log_truncate = 0;
  }
  // TRUNCATE TABLE needs the right to alter the table, which these three roles carry. One match is
  // enough, and case is ignored.
  inst->log_truncate = 0;
  for (const Text& role : roles ? *roles : std::vector<std::u16string>())
    for (const char16_t* right : {u"db_owner", u"db_ddladmin", u"sysadmin"})
      if (vyr::core::wcasecmp(role.c_str(), right) == 0) inst->log_truncate = 1;
  return inst->log_truncate;
}

// Meant for a log file with a table of its own. One whose rows lie in the shared table would reach
// the TRUNCATE below and take the rows of the owner's other log files with it.
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  const Text table = db_log_data_table(inst, log);
  // Other open log files have rows in the same session table, so only the rows under this data id
  // are removed.
  if ((log.flags & DB_LOG_SESSION) && db_log_session_sharers(inst, log) > 1)
    return db_log_run(inst,
                      u"DELETE FROM " + table + u" WHERE logfile_data_id = " + vyr::common::db_decimal(log.data_id));
  // Only a pool table needs the check, as it belongs to the administrator; the connection's own
  // tables are always truncated.
  const bool truncate = log.pool_table == 0 || db_log_may_truncate(inst);
  return db_log_run(inst, (truncate ? u"TRUNCATE TABLE " : u"DELETE FROM ") + table);
}

// ---- the store of the common rules ----

int MssLogStore::insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) {
  // Both forms contain the id twice, once as the value to insert and once in the guard, so the two
  // question marks must receive the same id.
  const Text table = db_log_data_table(inst_, log);
  const bool keyed = vyr::common::db_log_has_data_id(log);
  // Each row is guarded against an id already there, so no duplicate key fails the
  // array and no other id of it is lost.
  const Text sql = keyed ? u"INSERT INTO " + table + u" (logfile_data_id,vyr_row_id) SELECT " +
                               vyr::common::db_decimal(log.data_id) + u", ? WHERE NOT EXISTS (SELECT 1 FROM " + table +
                               u" WHERE logfile_data_id = " + vyr::common::db_decimal(log.data_id) +
                               u" AND vyr_row_id = ?)"
                         : u"INSERT INTO " + table + u" (vyr_row_id) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM " +
                               table + u" WHERE vyr_row_id = ?)";
  // The ids are bound as 64-bit values exactly when the tables are created with BIGINT row ids.
  return vyr::cli::db_log_write_ids(inst_, sql, db_log_rowid_type(inst_) == u"BIGINT", inst_->logfile_cursor_kind, ids);
}

int MssLogStore::delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) {
  // The condition on the data id and the AND after it must appear together; a table without data
  // ids is searched by row id alone.
  const Text sql = u"DELETE FROM " + db_log_data_table(inst_, log) + u" WHERE" +
                   db_log_key_condition(log, u" ") + (vyr::common::db_log_has_data_id(log) ? u" AND" : u"") +
                   u" vyr_row_id = ?";
  return vyr::cli::db_log_remove_ids(inst_, sql, inst_->logfile_cursor_kind, ids);
}

int MssLogStore::pool_take(int32_t* table) { return db_log_pool_get(inst_, table); }

int MssLogStore::create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) {
  // *temporary is set by the creation only on success, so it may be read only after the check of
  // rc.
  int rc = session ? db_log_create_session_table(inst_, temporary) : db_log_create_standalone_table(inst_, temporary);
  if (rc != 0) return rc;
  const Text user = db_log_user(inst_);
  // A temporary table is named without its owner, so its qualified and bare names come from the
  // same call; a permanent one carries the user in the qualified name only.
  const bool temp = *temporary != 0;
  *qualified = session ? db_make_session_table_name(inst_, temp ? nullptr : user.c_str(), temp)
                       : db_make_logdata_table_name(inst_, temp ? nullptr : user.c_str(), temp);
  *bare = session ? db_make_session_table_name(inst_, nullptr, temp) : db_make_logdata_table_name(inst_, nullptr, temp);
  return 0;
}

}  // namespace vyr::sqlserver
