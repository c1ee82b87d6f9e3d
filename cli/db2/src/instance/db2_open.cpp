// Opening and closing a DB2 instance: its two connections, what the DBMS says of itself,
// the user the session runs as and whether the engine's tables are there.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_cli_profile.h"
#include "connection/db2_connect.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "instance/db2_dba_password.h"
#include "instance/db2_real_user.h"
#include "instance/db2_services.h"
#include "instance/db2_session_trace.h"
#include "transactions/db2_transactions.h"
#include "vyr/cli/connection/connection_handover.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_cache_take_over.h"
#include "vyr/common/log_files.h"
#include "vyr/common/secret_digest.h"
#include "vyr/common/session_trace.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_calls.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// The admin database when the server names none.
constexpr char16_t kDefaultAdminDatabase[] = u"DB2";
// The database a client outside the server connects to when it names none.
constexpr char16_t kDefaultDatabase[] = u"vyr";

u16string info_text(DB_INSTANCE* inst, SQLUSMALLINT type) {
  SQLWCHAR buffer[kDatabaseLen] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(db2_cli_profile().calls(inst).get_info_text(inst->primary, type, buffer, sizeof buffer, &length)))
    return u"\x1";
  return vyr::core::wstr(reinterpret_cast<const VYRWCHAR*>(buffer));
}

// The database the open connects to: the server's clients reach the admin database
// only, by its name, "null=database" or none; -162 for another. A client's own
// connection text is refused inside the server, where it could name another database.
int database_to_open(DB_INSTANCE* inst, const VYRWCHAR* text, bool* driver_string, u16string* out) {
  const u16string given = text ? vyr::core::wstr(text) : u"";
  const VYRWCHAR* named = inst->common.hooks.default_database;
  const u16string admin = named && named[0] ? vyr::core::wstr(named) : u16string(kDefaultAdminDatabase);
  const bool in_server = inst->common.hooks.server_context != nullptr && !std::getenv("KWX_VYR");
  *driver_string = given.find(u'=') != u16string::npos && given != u"null=database";
  if (*driver_string) {
    if (in_server) return QO_INVALID_DATABASE;
    *out = given;
    return 0;
  }
  const u16string cut = given.substr(0, given.find(u';'));
  if (in_server) {
    if (!cut.empty() && cut != u"null=database" && !vyr::core::wequal_nocase(cut, admin)) return QO_INVALID_DATABASE;
    *out = admin;
  } else if (cut.empty()) {
    const char* env = std::getenv("VYR_DATABASE");
    *out = env && env[0] ? vyr::core::utf8_to_utf16(env) : u16string(kDefaultDatabase);
  } else {
    *out = cut == u"null=database" ? admin : cut;
  }
  return 0;
}

// Whether the engine's tables are in the admin schema: a LAYERS table that is not there
// leaves the connection without them; any other failure fails the open.
int probe_system_tables(DB_INSTANCE* inst) {
  vyr::odbc::CliCursor st;
  const u16string layers = db_make_system_table_name(inst, SystemTable::kLayers);
  const int rc = st.prepare(inst, nullptr, u"SELECT * FROM " + layers);
  st.close();
  // A prepare's failure is the DBMS's (-51), a lost connection too.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return QO_DB_IO_ERROR;
  if (rc == QO_TABLE_NOEXIST) {
    inst->has_system_tables = 0;
    vyr::core::wcopy(inst->admin_schema, kUserLen, inst->current_user);
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  return rc;
}

int open_instance(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* user, const VYRWCHAR* password) {
  bool driver_string = false;
  u16string target;
  if (int rc = database_to_open(inst, database, &driver_string, &target)) return rc;
  vyr::core::wcopy(inst->database, kDatabaseLen, target);
  int rc = db_connect(inst, driver_string, target, user ? vyr::core::wstr(user) : u"",
                      password ? vyr::core::wstr(password) : u"");
  if (rc != 0) {
    if (rc == QO_INVALID_USER || rc == QO_DATASOURCE_UNUSABLE || rc == QO_INVALID_DATABASE) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_open_instance() db_connect error: %d\n", rc);
    return QO_DB_IO_ERROR;
  }
  const u16string name = info_text(inst, SQL_DATABASE_NAME);
  const u16string version = info_text(inst, SQL_DBMS_VER);
  if (name == u"\x1" || version == u"\x1") return QO_DB_IO_ERROR;
  if (!name.empty()) vyr::core::wcopy(inst->database, kDatabaseLen, name);
  vyr::core::wcopy(inst->dbms_version, kDatabaseLen, version);
  int fix = 0;
  std::sscanf(vyr::core::utf16_to_utf8(version).c_str(), "%2d.%2d.%4d", &inst->dbms_major, &inst->dbms_minor, &fix);
  if (inst->dbms_major >= 10)
    if (db2_cli_profile().execute_on(inst, inst->primary, u"SET CURRENT DEFAULT TRANSFORM GROUP vyr_client"))
      return QO_DB_IO_ERROR;
  if (int user_rc = read_real_user(inst))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_instance_open: the session's user not read (%d)\n", user_rc);
  vyr::core::wcopy(inst->login_user, kUserLen, inst->current_user);
  if ((rc = probe_system_tables(inst))) return rc;
  inst->statements.logfile_cursors_off = std::getenv("VYRDISLOGCUR") ? 1 : 0;
  // DEFAULTS' MAX_CACHED_CURSORS comes in once the build reads DBTUNE.
  if ((rc = db_cache_init(inst, nullptr))) return rc;
  if (const int level = db_session_trace_level(std::getenv("VYRSERVERTRACE")))
    if ((rc = db_session_trace_init(inst, level))) return rc;
  if ((rc = db_desc_cache_take_over(&inst->common.desc_cache, inst, inst->current_user))) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Instance initialized for %U . . .\n", inst->current_user);
  return 0;
}

}  // namespace

// What a pooled connection hands over between clients: the session statistics and the
// statement cache, kept anew for the next.
const vyr::cli::ConnectionHandOver& hand_over() {
  static const vyr::cli::ConnectionHandOver h{
      [](DB_INSTANCE* inst) {
        db_session_stats_end(inst);
        db_cache_release_all(inst);
      },
      db_commit_ddlsql, [](DB_INSTANCE* inst) { return db_cache_init(inst, nullptr); },
      [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; }};
  return h;
}

}  // namespace vyr::db2

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* database, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = new (std::nothrow) DB_INSTANCE{};
  if (!inst) return QO_OUT_OF_MEMORY;
  // From here on the caller closes it, also after a refusal, and reads its error.
  *out = inst;
  try {
    db_common_instance_state_init(&inst->common);
    if (hooks) inst->common.hooks = *hooks;
    inst->common.log = log;
    inst->common.backend = &vyr::db2::db2_root();
    inst->has_system_tables = 1;
    inst->brokered = direct_connect == 0;
    vyr::core::wcopy(inst->admin_schema, vyr::db2::kUserLen, vyr::db2::kAdminSchema);
    return vyr::db2::open_instance(inst, database, user, password);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The admin's open on the admin database; refused credentials are the DBA's (-93).
int DB_instance_open_as_dba(const char* instance_name, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR* password,
                            DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out, VYR_ERRLOG* log) {
  const VYRWCHAR* named = hooks ? hooks->default_database : nullptr;
  const std::u16string admin = named && named[0] ? vyr::core::wstr(named) : u"DB2";
  int rc = DB_instance_open(instance_name, nullptr, admin.c_str(), u"vyr", password, hooks, 0, out, log);
  if (rc == QO_INVALID_USER) return QO_LOGIN_REFUSED;
  if (rc != 0) return rc;
  vyr::db2::db_dba_password_keep(*out, password);
  (*out)->opened_as_dba = 1;
  return 0;
}

int DB_instance_check_dba_password(DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst || !inst->opened_as_dba) return QO_FAILURE;
  return vyr::db2::db_dba_password_matches(inst, password) ? 0 : QO_LOGIN_REFUSED;
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  try {
    vyr::db2::db_session_stats_end(inst);
    // Log files the server did not end leave no state behind.
    delete inst->log_state;
    inst->log_state = nullptr;
    vyr::db2::db_cache_release_all(inst);
    db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
    db_common_instance_release(inst);
  } catch (...) {
  }
  (void)vyr::db2::db_disconnect(inst);
  vyr::common::secret_wipe(&inst->dba_password, sizeof inst->dba_password);
  delete inst;
  return 0;
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  if (!inst->current_user[0]) {
    vyr_xerr_clear(&inst->common.xerr);
    if (int rc = vyr::db2::read_real_user(inst)) return rc;
  }
  vyr::core::wcopy(user, vyr::db2::kUserLen, inst->current_user);
  return 0;
}

// The user the connections run as now: the proxy user while a proxy session is in effect.
int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  vyr::core::wcopy(user, vyr::db2::kUserLen, inst->current_user);
  return 0;
}

// A connection handed back keeps its connections and proxy lists; what it described for
// its user goes, and its work is committed.
int DB_connection_release(DB_INSTANCE* inst) {
  return vyr::cli::db_connection_hand_back(inst, vyr::db2::hand_over());
}

// A connection taken over keeps statements anew and describes anew for its user.
int DB_connection_acquire(DB_INSTANCE* inst) {
  return vyr::cli::db_connection_take_over(inst, vyr::db2::hand_over());
}

int DB_instance_user_is_vyr_admin(DB_INSTANCE*, const VYRWCHAR* user) {
  return user && user[0] && vyr::core::wequal_nocase(vyr::core::wstr(user), vyr::db2::kAdminSchema) ? 1 : 0;
}

int DB_instance_is_read_only(DB_INSTANCE*) { return 0; }

}  // extern "C"
