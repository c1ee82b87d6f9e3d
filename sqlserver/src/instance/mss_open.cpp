// Opening and closing a SQL Server instance: the connect, the session set-up and the
// instance-wide caches; the current user and the isolation-level exports.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_errors.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "instance/mss_services.h"
#include "instance/mss_proxy.h"
#include "schema/mss_spatial_refs.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_cache_take_over.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "instance/mss_session_trace.h"
#include "vyr/common/session_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_stream_state.h"

using namespace vyr::sqlserver;
using vyr::core::wstr;

namespace {

constexpr int32_t kLoginFailedNative = 18456;
constexpr int32_t kTimeoutNative = 17;
constexpr int32_t kDatabaseRecovering = 921, kDatabaseNotRecovered = 922;
constexpr int32_t kCannotOpenDatabase = 4060;
constexpr int32_t kPasswordExpired = 18487, kPasswordMustChange = 18488;
constexpr int32_t kMostDefaultCursors = 32767;
constexpr int32_t kExpiryWarningDays = 14;
constexpr int32_t kReadOnlyLevel = 5;
constexpr int32_t kUninstalledLayerCacheSlots = 500;
constexpr int32_t kBuiltinPermissionThreshold = 250;

bool equal_nocase(const std::u16string& a, const char16_t* b) { return vyr::core::wequal_nocase(a, b); }

// The result block of the instance's extended error.
void result_from_xerr(DB_INSTANCE* inst, DB_ODBC_ERROR* result) {
  result->dbms_code = inst->common.xerr.dbms_code;
  vyr::core::wcopy(result->message, MSS_MESSAGE_LEN, inst->common.xerr.message);
  if (result->dbms_code == 0) result->dbms_code = inst->common.xerr.code ? inst->common.xerr.code : QO_DB_IO_ERROR;
}

void xerr_from_result(DB_INSTANCE* inst, const DB_ODBC_ERROR& result) {
  DB_XERR& x = inst->common.xerr;
  vyr_xerr_clear(&x);
  x.code = QO_DB_IO_ERROR;
  x.dbms_code = result.dbms_code;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, result.message);
}

// An identifier with a dot is enclosed in double quotes (it must leave room for them).
int quote_dotted(const std::u16string& name, std::u16string* out) {
  if (name.find(u'.') == std::u16string::npos) {
    *out = name;
    return 0;
  }
  if (name.size() >= 30) return QO_FAILURE;
  *out = u"\"" + name + u"\"";
  return 0;
}

// The session of a new primary connection. A failure leaves the block as the open maps
// it: a DBMS code from the extended error, or a product code.
int session_setup(DB_INSTANCE* inst, const VYRWCHAR* user, DB_ODBC_ERROR* result) {
  VyrErrlog* log = inst->common.log;
  inst->proxy_session_id = -1;
  inst->proxy_depth = 0;
  inst->proxy_level_count = 0;
  inst->logfile_cursor_kind = 5;
  auto instance_error = [&]() {
    result_from_xerr(inst, result);
    return result->dbms_code;
  };
  auto product_code = [&](int rc) {
    result->dbms_code = rc;
    return rc;
  };
  VYRWCHAR database[MSS_NAME_LEN];
  DB_database_get_current(inst, database);
  std::u16string login = wstr(user);
  if (!login.empty() && login.find(u'\\') == std::u16string::npos) {
    std::u16string quoted;
    if (quote_dotted(login, &quoted) == 0) vyr::core::wcopy(inst->login_name, MSS_NAME_LEN, quoted);
  } else {
    std::u16string name;
    if (db_get_login_name(inst, &name) != 0) return product_code(QO_INVALID_USER);
    if (!name.empty() && name.back() == u'\\') name.pop_back();
    vyr::core::wcopy(inst->login_name, MSS_NAME_LEN, name);
  }
  // Until the instance set-up reads the central database, the administrative database
  // is the connected one.
  if (!inst->admin_database[0]) vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, inst->current_database);
  inst->current_user[0] = 0;
  if (DB_instance_get_real_user(inst, nullptr) != 0) return instance_error();
  std::u16string schema;
  int rc = db_find_admin_schema(inst, &schema);
  if (rc == QO_TABLE_NOEXIST) {
    inst->single_database = 1;
    schema = equal_nocase(wstr(inst->current_user), u"dbo") ? u"dbo" : u"vyr";
  } else if (rc != 0) {
    return instance_error();
  } else {
    vyr::core::wcopy(inst->admin_schema, MSS_NAME_LEN, schema);
    inst->single_database = db_database_is_standalone(inst, wstr(inst->current_database));
  }
  vyr::core::wcopy(inst->admin_schema, MSS_NAME_LEN, schema);
  if (!equal_nocase(schema, u"vyr") && !equal_nocase(schema, u"dbo")) return product_code(QO_INVALID_USER);
  if (inst->single_database && db_compare_names(inst, inst->admin_database, inst->current_database) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nConnected database %U is not instance connected database.\n",
                     inst->current_database);
    return product_code(QO_INVALID_DATABASE);
  }
  vyr::core::wcopy(inst->user_at_connect, MSS_NAME_LEN, inst->current_user);
  inst->special_privileges = DB_check_special_privileges(inst, 1) == 0 ? 1 : 0;
  vyr_xerr_clear(&inst->common.xerr);
  inst->administrator =
      inst->special_privileges || db_compare_names(nullptr, inst->current_user, inst->admin_schema) == 0 ? 1 : 0;
  db_read_isolation_config(inst);
  db_apply_isolation_model(inst);
  if (inst->isolation_model == 2) {
    if ((rc = db_set_autocommit(inst, false)) != 0) return product_code(rc);
    if (DB_trans_updt_start(inst) != 0) return instance_error();
  }
  if ((rc = db_execute_immediate(inst, u"SET NOCOUNT OFF", false, 1)) != 0) return product_code(rc);
  int32_t level = 0;
  if ((rc = db_get_server_version_level(inst, &level)) != 0)
    return rc == QO_DB_IO_ERROR ? instance_error() : product_code(rc);
  if (level <= 2) return product_code(QO_DBMS_VERSION_UNSUPPORTED);
  if (inst->driver_level < 5 && inst->driver_level < level) return product_code(QO_DB_CLIENT_TOO_OLD);
  if (db_cache_admin_database_id(inst) != 0) return instance_error();
  if (inst->password_expiry_days == -2) {
    inst->password_expiry_days = -1;
    std::u16string expiry = u"SELECT CONVERT(int,LOGINPROPERTY('" + db_sql_literal(wstr(inst->login_name)) +
                            u"','DaysUntilExpiration'))";
    std::u16string days;
    bool null = true;
    if (db_query_text(inst, nullptr, expiry, &days, &null) == 0 && !null && !days.empty()) {
      int32_t n = std::atoi(vyr::core::narrow(days).c_str());
      if (n >= 0 && n <= kExpiryWarningDays) {
        inst->password_expiry_days = n;
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Password Days Until Expiration = %d\n", n);
        return product_code(QO_PASSWORD_EXPIRES);
      }
    }
    vyr_xerr_clear(&inst->common.xerr);
  }
  return product_code(0);
}

// The open's answer to the connect's result.
int map_connect_result(DB_INSTANCE* inst, const DB_ODBC_ERROR& result) {
  switch (result.dbms_code) {
    case 0:
    case QO_PASSWORD_EXPIRES:
      return result.dbms_code;
    case kTimeoutNative:
    case kTimeoutDbmsCode:
      return QO_DB_CONNECTION_LOST;
    case kDatabaseRecovering:
    case kDatabaseNotRecovered:
      return QO_DATABASE_UNAVAILABLE;
    case kCannotOpenDatabase:
      return QO_INVALID_DATABASE;
    case kLoginFailedNative:
      xerr_from_result(inst, result);
      return QO_INVALID_USER;
    case kPasswordExpired:
    case kPasswordMustChange:
      xerr_from_result(inst, result);
      return QO_PASSWORD_EXPIRED;
    case QO_DBMS_VERSION_UNSUPPORTED:
    case QO_DB_CLIENT_TOO_OLD:
    case QO_DB_CONNECTION_LOST:
    case QO_INVALID_DATABASE:
    case QO_INVALID_USER:
    case QO_OUT_OF_MEMORY:
      return result.dbms_code;
    default:
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_open() db_connect error: %d\n",
                       result.dbms_code);
      xerr_from_result(inst, result);
      return QO_DB_IO_ERROR;
  }
}

bool oledb_asked(DB_INSTANCE* inst) {
  const char* value = std::getenv(inst->azure ? "VYRSQLAZUREDRIVER" : "VYRSQLSERVERDRIVER");
  return value && vyr::core::wequal_nocase(vyr::core::widen(value), u"OLEDB");
}

// The connection's keyset table goes with the connection; a failed drop is logged there.
void drop_keyset_table(DB_INSTANCE* inst) {
  if (!inst->primary || inst->keyset_table.empty()) return;
  const std::u16string name = inst->keyset_table;
  DB_keysettable_remove(inst, name.c_str());
}

}  // namespace

namespace vyr::sqlserver {

void db_instance_load_defaults(DB_INSTANCE* inst) {
  inst->open_default_cursors = 0;
  int32_t cursors = -1, threshold = kBuiltinPermissionThreshold;
  inst->cross_db_query_filter = 0;
  // A database without the engine's tables has no DBTUNE to ask: nothing is sent.
  if (inst->installed && inst->system_tables) {
    DB_DBTUNE_KEYWORD k{};
    if (db_dbtune_read_open_defaults(inst, &k) == 0) {
      cursors = vyr::common::db_dbtune_param_get_int(&k, kNUM_DEFAULT_CURSORS);
      inst->cross_db_query_filter = vyr::common::db_dbtune_param_get_int(&k, kCROSS_DB_QUERY_FILTER) > 0 ? 1 : 0;
      threshold = vyr::common::db_dbtune_param_get_int(&k, kPERMISSION_CACHE_THRESHOLD);
    } else {
      // An unreadable DBTUNE leaves the built-in limits.
      vyr_xerr_clear(&inst->common.xerr);
    }
    vyr::common::db_dbtune_keyword_free(&k);
  }
  if (inst->isolation_model == 1) cursors = 0;
  inst->default_cursor_limit = cursors < 0 ? kMostDefaultCursors : cursors;
  inst->permission_threshold = threshold;
}

int db_instance_release_resources(DB_INSTANCE* inst) {
  // Work that cannot be committed is reported; every handle is released regardless.
  int rc = 0;
  try {
    drop_keyset_table(inst);
    if (inst->primary) rc = db_trans_commit(inst);
    db_proxy_cache_free(inst);
    // Log files the server did not end go with the connection: its temporary tables
    // vanish with it, the rest is purged by the next start of log files of the owner.
    delete inst->log_state;
    inst->log_state = nullptr;
    delete inst->metadata_cursor;
    inst->metadata_cursor = nullptr;
    db_common_instance_release(inst);
  } catch (...) {
  }
  db_disconnect_all(inst);
  inst->session_contexts.clear();
  db_spatial_ref_cache_free(inst);
  return rc;
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR* instance_text, const VYRWCHAR* database, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t threaded, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = new (std::nothrow) DB_INSTANCE{};
  if (!inst) return QO_OUT_OF_MEMORY;
  *out = inst;  // from here on the caller closes it, also after a refusal
  try {
    db_common_instance_state_init(&inst->common);
    if (hooks) inst->common.hooks = *hooks;
    inst->common.hooks.binary_storage_allowed = 1;
    inst->common.log = log;
    inst->common.backend = services();
    inst->stream_xml_hooks = &db_xml_stream_hooks();
    inst->clock_offset = INT32_MAX;
    inst->system_tables = 1;
    inst->password_expiry_days = -2;
    inst->snapshot_cache = -1;
    inst->proxy_session_id = -1;
    std::u16string db = wstr(database);
    const VYRWCHAR* admin = hooks ? hooks->default_database : nullptr;
    bool admin_named = admin && admin[0] && !vyr::core::wequal_nocase(wstr(admin), u"vyr");
    if (admin_named) {
      if (!threaded && (db.empty() || db == u"null=database")) db = wstr(admin);
      vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, admin);
    }
    const VYRWCHAR* source = hooks && hooks->server_part[0] ? hooks->server_part : instance_text;
    DB_ODBC_ERROR result;
    db_connect(&result, source, db.c_str(), user, password, inst);
    if (result.dbms_code == 0) session_setup(inst, user, &result);
    int rc = map_connect_result(inst, result);
    if (rc != 0 && rc != QO_PASSWORD_EXPIRES) return rc;
    const int pending = rc;
    if (oledb_asked(inst)) return QO_DB_CLIENT_REFUSED;
    db_instance_load_defaults(inst);
    db_desc_cache_take_over(&inst->common.desc_cache, inst, inst->current_user);
    if (inst->single_database && inst->server_version_level >= kReadOnlyLevel) {
      std::u16string sql = u"SELECT CONVERT(NVARCHAR(128),DATABASEPROPERTYEX('" +
                           db_sql_literal(wstr(inst->admin_database)) + u"', 'Updateability'))";
      std::u16string answer;
      int read = db_query_text(inst, nullptr, sql, &answer, nullptr);
      if (read != 0) return read;
      inst->read_only = vyr::core::wequal_nocase(answer, u"READ_ONLY") ? 1 : 0;
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Instance initialized . . .");
    if (int level = db_session_trace_level(std::getenv("VYRSERVERTRACE")); level > 0)
      if (int trace = db_session_trace_init(inst, level)) return trace;
    if (pending == QO_PASSWORD_EXPIRES) {
      vyr_xerr_clear(&inst->common.xerr);
      inst->common.xerr.code = QO_PASSWORD_EXPIRES;
      inst->common.xerr.dbms_code = inst->password_expiry_days;
      return QO_PASSWORD_EXPIRES;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  inst->autocommit_interval = config->autocommit;
  inst->common.hooks.autocommit = config->autocommit;
  // Without the engine's tables the layers a connection meets are its own: a cache of
  // 500 serves them whatever the configuration says.
  const bool tables = inst->installed && inst->system_tables;
  if (config->layer_cache_size != 0 || !tables)
    return db_layer_cache_init(inst, tables ? config->layer_cache_size : kUninstalledLayerCacheSlots);
  return 0;
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_close_instance...");
  db_session_trace_end(inst);
  int rc = db_instance_release_resources(inst);
  delete inst;
  return rc;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_connection_release...\n");
  drop_keyset_table(inst);
  db_session_trace_end(inst);
  db_trans_commit(inst);
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  inst->perm_caches.clear();
  return 0;
}

int DB_connection_acquire(DB_INSTANCE* inst) {
  return inst ? db_desc_cache_take_over(&inst->common.desc_cache, inst, inst->current_user) : QO_INVALID_POINTER;
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->current_user[0]) {
    std::u16string name;
    int rc = db_query_text(inst, inst->primary, u"SELECT USER_NAME()", &name, nullptr);
    if (rc != 0) return rc;
    std::u16string quoted;
    if ((rc = quote_dotted(name, &quoted)) != 0) return rc;
    vyr::core::wcopy(inst->current_user, MSS_NAME_LEN, quoted);
  }
  if (user) vyr::core::wcopy(user, MSS_NAME_LEN, inst->current_user);
  return 0;
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* user) { return DB_instance_get_real_user(inst, user); }

int DB_instance_get_current_isolation_level(DB_INSTANCE* inst, int32_t* level) {
  if (!inst || !level) return QO_INVALID_POINTER;
  *level = inst->current_level;
  return 0;
}

int DB_instance_is_isolation_allowed(DB_INSTANCE* inst, int32_t level, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  *answer = 0;
  if (inst->isolation_model == 2) {
    *answer = level == 2;
    return 0;
  }
  if (level == 1 || level == 2) {
    *answer = 1;
    return 0;
  }
  if (level != 3 || inst->azure) return 0;
  if (inst->snapshot_cache == -1) {
    std::u16string sql = u"SELECT CAST(snapshot_isolation_state AS INTEGER) from sys.databases where name = '" +
                         db_sql_literal(wstr(inst->current_database)) + u"'";
    int32_t state = 0;
    int rc = db_fetch_int(inst, sql, &state);
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    inst->snapshot_cache = state ? 1 : 0;
  }
  *answer = inst->snapshot_cache == 1;
  return 0;
}

int DB_instance_set_isolation_level(DB_INSTANCE* inst, int32_t level) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->isolation_model == 2) {
    if (level == 1 || level == 3) return QO_REDUCED_BUILD;
  } else if (level == 3 && inst->snapshot_cache != 1) {
    int32_t allowed = 0;
    if (DB_instance_is_isolation_allowed(inst, level, &allowed) != 0 || !allowed) return QO_REDUCED_BUILD;
  }
  inst->requested_level = level;
  return 0;
}

// 1 when the administrative database answered READ_ONLY at open.
int DB_instance_is_read_only(DB_INSTANCE* inst) { return inst && inst->read_only ? 1 : 0; }

// SQL Server keeps no recycle bin: an upgrade finds nothing to purge.
int DBS_user_purge_recyclebin(DB_INSTANCE*) { return 0; }

}  // extern "C"
