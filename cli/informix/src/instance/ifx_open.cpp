// Opening and closing an Informix instance: both connections, the real user, the caches.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_connect.h"
#include "connection/ifx_instance.h"
#include "instance/ifx_services.h"
#include "instance/ifx_session_trace.h"
#include "registry/ifx_registry_scans.h"
#include "versioning/ifx_state_reads.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/common/session_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

using vyr::core::wstr;

namespace {

constexpr char16_t kRealUserSql[] = u"SELECT RTRIM(USER) FROM sysmaster:informix.sysdual";
constexpr int32_t kUninstalledLayerCacheSlots = 500;

// What the connect's failure means to the caller: a refused login, an unusable data
// source or the product code the connect gave.
int map_connect_result(DB_INSTANCE* inst, int rc, const vyr::common::CursorError& record) {
  if (rc == QO_INVALID_DATABASE || rc == QO_DATASOURCE_UNUSABLE || rc == QO_INVALID_USER ||
      rc == QO_INVALID_PARAM_VALUE)
    return rc;
  if (std::strcmp(record.sqlstate, "28000") == 0) return QO_INVALID_USER;
  if (std::strcmp(record.sqlstate, "IM002") == 0 || std::strcmp(record.sqlstate, "08001") == 0)
    return QO_DATASOURCE_UNUSABLE;
  switch (record.native) {
    case -11302:
    case -952:
    case -951:
    case -387: return QO_INVALID_USER;
    default: break;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_open_instance() db_connect error: %d\n", rc);
  return QO_DB_IO_ERROR;
}

// An Informix name folds to lower case: one with anything but lower-case letters, digits
// and "_", or not starting with a letter or "_", must be quoted to keep its spelling.
bool needs_quotes(std::u16string_view name) {
  if (name.empty()) return false;
  const char16_t first = name.front();
  if (!((first >= u'a' && first <= u'z') || first == u'_')) return true;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return true;
  return false;
}

// Whether the engine's tables are in the database: its layers table prepared on the
// primary connection, never run. A database without it is used without them (the flag
// stays 0); any other failure fails the open.
int probe_system_tables(DB_INSTANCE* inst) {
  const int rc =
      vyr::informix::db_check_table_columns(inst, u"*", vyr::informix::db_make_system_table_name(inst, u"layers"));
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  inst->system_tables = 1;
  return 0;
}

}  // namespace

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* database, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t direct_connect,
                     DB_INSTANCE** out, VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = new (std::nothrow) DB_INSTANCE{};
  if (!inst) return QO_OUT_OF_MEMORY;
  *out = inst;  // from here on the caller closes it, also after a refusal
  try {
    db_common_instance_state_init(&inst->common);
    if (hooks) inst->common.hooks = *hooks;
    inst->common.log = log;
    inst->common.backend = vyr::informix::services();
    inst->brokered = direct_connect ? 0 : 1;
    inst->clock_offset = INT32_MAX;
    // A state's edits read its rows through the versioning generator.
    inst->state_read_from = vyr::informix::db_state_read_from;
    const VYRWCHAR* admin = hooks && hooks->default_database && hooks->default_database[0]
                                ? hooks->default_database
                                : u"vyr";
    vyr::core::wcopy(inst->admin_database, vyr::odbc::kCliNameLen, admin);
    // "null=database" names the admin database; any other text with "=" is a list of
    // connect attributes; a database name ends at its first ";".
    std::u16string text = wstr(database);
    bool driver_string = false;
    if (text != u"null=database") {
      if (text.find(u'=') != std::u16string::npos)
        driver_string = true;
      else
        text = text.substr(0, text.find(u';'));
    }
    vyr::common::CursorError record;
    int rc = vyr::informix::db_connect(inst, text, user, password, driver_string, &record);
    if (rc != 0) return map_connect_result(inst, rc, record);
    vyr::core::wcopy(inst->current_database, vyr::odbc::kCliNameLen, inst->admin_database);
    if ((rc = DB_instance_get_real_user(inst, nullptr)) != 0) return rc;
    if ((rc = probe_system_tables(inst)) != 0) return rc;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Instance initialized . . .");
    if (int level = db_session_trace_level(std::getenv("VYRSERVERTRACE")); level > 0)
      if ((rc = vyr::informix::db_session_trace_init(inst, level)) != 0) return rc;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  inst->common.hooks.autocommit = config->autocommit;
  // The server's interval is the connection's until its client sets one; none set keeps
  // what the connection had.
  if (config->autocommit != 0)
    if (int rc = DB_trans_set_autocommit(inst, config->autocommit)) return rc;
  // Without the engine's tables the layers a connection meets are its own.
  return db_layer_cache_init(inst, kUninstalledLayerCacheSlots);
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_close_instance...");
  int rc = 0;
  try {
    // Work that cannot be committed is reported; both connections go regardless.
    if (inst->connected & 1) rc = vyr::informix::cli_profile().commit_primary(inst);
    if (inst->connected & 2) {
      const int secondary = vyr::odbc::cli_end_transaction(inst->autonomous, true);
      if (!SQL_SUCCEEDED(secondary) && rc == 0)
        rc = vyr::informix::cli_profile().diagnose(inst, nullptr, SQL_HANDLE_DBC, inst->autonomous,
                                                   inst->autonomous, vyr::odbc::kReportAlways, nullptr);
    }
    db_common_instance_release(inst);
  } catch (...) {
  }
  vyr::informix::db_session_trace_free(inst);
  vyr::informix::db_version_sql_free(inst);
  // Log files a connection left open without DB_log_end.
  delete inst->log_state;
  inst->log_state = nullptr;
  vyr::informix::db_registry_scans_free(inst);
  vyr::informix::db_versioning_scans_free(inst);
  delete inst->metadata_cursor;
  inst->metadata_cursor = nullptr;
  vyr::odbc::cli_pool_free(inst);
  vyr::informix::db_disconnect(inst);
  delete inst;
  return rc;
}

// The user is read once and kept; a name that needs quotes is kept quoted, and refused
// when the quoted name does not fit the field.
int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->current_user[0]) {
    vyr_xerr_clear(&inst->common.xerr);
    vyr::odbc::CliCursor cursor;
    VYRWCHAR name[IFX_NAME_LEN] = {};
    int ind = 0;
    int rc = cursor.prepare(inst, nullptr, kRealUserSql, vyr::odbc::kCursorPrimary);
    // The execution reads the first row.
    if (rc == 0) rc = cursor.executeQuery();
    if (rc == 0) rc = cursor.getWString(1, &ind, name, IFX_NAME_LEN);
    if (rc != 0) {
      vyr::informix::db_cli_set_instance_xerr(inst, cursor.lastError());
      return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    }
    const std::u16string read = wstr(name);
    if (needs_quotes(read)) {
      // The quoted name must fit the field as the catalogue sizes names (31 characters).
      const std::u16string quoted = vyr::informix::db_quote(read, u'"');
      if (quoted.size() > IFX_NAME_LEN - 2) return QO_FAILURE;
      vyr::core::wcopy(inst->current_user, IFX_NAME_LEN, quoted);
    } else {
      vyr::core::wcopy(inst->current_user, IFX_NAME_LEN, read);
    }
  }
  if (user) vyr::core::wcopy(user, IFX_NAME_LEN, inst->current_user);
  return 0;
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* user) { return DB_instance_get_real_user(inst, user); }

// The build opens no read-only connections.
int DB_instance_is_read_only(DB_INSTANCE*) { return 0; }

// The build keeps no administrator apart from the engine's schema: the name is the
// schema's, in any case.
int DB_instance_user_is_vyr_admin(DB_INSTANCE*, const VYRWCHAR* user) {
  return user && vyr::core::wequal_nocase(wstr(user), vyr::informix::db_admin_name()) ? 1 : 0;
}

}  // extern "C"
