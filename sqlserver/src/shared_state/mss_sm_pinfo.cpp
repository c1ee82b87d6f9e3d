// Connections of the instance as the DBMS shows them: their process rows read, updated
// and removed, how many are registered or keep a liveness table, and whether a server
// process still keeps one.
#include <cstring>
#include <new>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/pinfo_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kSysObjectsBelowLevel = 3;  // before SQL Server 2005 tempdb has sysobjects only

std::u16string liveness_catalogue(DB_INSTANCE* inst) {
  return inst->server_version_level < kSysObjectsBelowLevel ? u"tempdb.dbo.sysobjects" : u"tempdb.sys.objects";
}

constexpr int32_t kConnectionIdType = 12;
constexpr int32_t kDuplicateKeyNative = 2627;

const vyr::cli::PinfoPolicy kPinfo{db_make_systab_name, db_time_from_timestamp};

}  // namespace

int SqlServerSharedStateStore::vyr_id_get(DB_INSTANCE* inst) {
  int32_t id = 0;
  int rc = db_generator_get_ids_int(inst, kConnectionIdType, db_make_systab_name(inst, u"VYR_get_primary_oid"), 1,
                                    &id, nullptr);
  return rc != 0 ? rc : id;
}

int SqlServerSharedStateStore::pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id,
                                            int32_t direct_connect, const char* sysname, const char* nodename,
                                            int32_t xdr) {
  // The liveness table lives exactly as long as the connection's session; a proxy
  // session's row names the table of the instance's own connection.
  const std::u16string table = u"##VYR_" + vyr::core::widen(std::to_string(server_id)) + u"_" +
                               vyr::core::widen(std::to_string(inst->vyr_id)) + u"_" +
                               vyr::core::wstr(inst->admin_database);
  if (vyr_id == inst->vyr_id && !inst->azure) {
    const std::u16string create = u"CREATE TABLE " + table + u" (keycol INTEGER)";
    int rc = 0;
    if (inst->isolation_model == 1) {
      rc = db_execute_on(inst, inst->primary, create, false);
    } else {
      vyr::odbc::CliCursor own;
      rc = own.prepareAndExecute(inst, nullptr, create, kCursorOwnTrans);
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    }
    if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  }
  // On Azure SQL Database no liveness table will let a later check remove dead rows of
  // this session.
  if (inst->azure)
    if (int rc = lock_and_process_tables_purge(inst)) return rc;
  const char16_t* procedure = u"VYR_pinfo_def_insert";
  if (inst->schema_lock_disabled) {
    int32_t present = 0;
    if (db_fetch_int(inst, u"select 1 from sys.sysobjects where name = 'VYR_pinfo_def_insert_ex'", &present) == 0 &&
        present == 1)
      procedure = u"VYR_pinfo_def_insert_ex";
  }
  std::u16string login = vyr::core::wstr(inst->login_name);
  if (login.empty()) login = vyr::core::wstr(inst->current_user);
  const std::u16string stored = (inst->azure ? u"" : u"tempdb.") + login + u"." + table;
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_INTEGER, 4,   DB_CT_STRING,  1,
                           DB_CT_NSTRING, 32, DB_CT_NSTRING, 256, DB_CT_STRING, 1, DB_CT_NSTRING, 95};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr, u"{ call " + db_make_systab_name(inst, procedure) + u" (?, ?, ?, ?, ?, ?, ?) }", 7, pairs, false,
      inst->isolation_model == 1 ? kCursorPrimaryDefault : kCursorAutonomous);
  const std::u16string sys = vyr::core::widen(sysname ? sysname : ""), node = vyr::core::widen(nodename ? nodename : "");
  if (rc == 0) rc = cursor.setInt(1, 0, vyr_id);
  if (rc == 0) rc = cursor.setInt(2, 0, server_id);
  if (rc == 0) rc = cursor.setString(3, 0, direct_connect ? "Y" : "N");
  if (rc == 0) rc = cursor.setWString(4, 0, sys.c_str());
  if (rc == 0) rc = cursor.setWString(5, 0, node.c_str());
  if (rc == 0) rc = cursor.setString(6, 0, xdr ? "Y" : "N");
  if (rc == 0) rc = cursor.setWString(7, 0, stored.c_str());
  if (rc == 0) rc = cursor.execute();
  // The id's row is there already. The connection's own (registered already): nothing to
  // change. Another user's: the id is that connection's, and taking it over would mix the
  // two connections' locks; the server draws another id on -25.
  if (rc != 0 && inst->common.xerr.dbms_code == kDuplicateKeyNative) {
    SM_PINFO held{};
    if (int read = vyr::cli::db_pinfo_get(kPinfo, inst, u"vyr_id", vyr_id, &held)) return read;
    return db_compare_names(inst, held.owner, inst->current_user) == 0 ? 0 : QO_NO_PERMISSIONS;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int SqlServerSharedStateStore::pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst->installed || inst->read_only) return 0;
  return vyr::cli::db_pinfo_delete(kPinfo, inst, vyr_id);
}

int SqlServerSharedStateStore::pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) {
  return vyr::cli::db_pinfo_update(kPinfo, inst, info);
}

int SqlServerSharedStateStore::pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* out, SmScanState** scan) {
  // Dead connections' rows go first; the purge's answer is not the scan's.
  if (mode == 1) lock_and_process_tables_purge(inst);
  return vyr::cli::db_pinfo_scan(kPinfo, inst, mode, kCursorDefault, out, scan);
}

int SqlServerSharedStateStore::pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* out) {
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"vyr_id", vyr_id, out);
}

int SqlServerSharedStateStore::pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* out) {
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"server_id", server_id, out);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t mode, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  if (inst->isolation_model == 1 && inst->schema_lock_disabled) return 0;
  // The underscores of the liveness tables' names are literal: as LIKE wildcards they
  // would take in other global temporary tables too.
  const std::u16string sql =
      mode == 0 ? u"select count(distinct spid) from " + db_make_systab_name(inst, u"VYR_process_information")
                : u"select       COUNT(DISTINCT(LEFT (RIGHT (name, len(name) - 6),CHARINDEX('_', RIGHT (name, "
                  u"len(name) - 6)))))       FROM " +
                      liveness_catalogue(inst) + u" WHERE name LIKE '##VYR[_]%'";
  int32_t n = 0;
  int rc = db_fetch_int(inst, sql, &n);
  if (rc == 0) *count = n;
  return rc;
}

int DB_instance_connection_exists(DB_INSTANCE* inst, int32_t server_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->schema_lock_disabled) return 0;
  // "##VYR_<pid>_..." with both underscores literal, so that process 12 does not find
  // the tables of process 123.
  const std::u16string pid = vyr::core::widen(std::to_string(server_id));
  std::u16string sql;
  if (inst->azure)
    // No liveness tables there: the session view, by the client process the sessions
    // report (the installed procedure takes a session id, which the caller does not have).
    sql = u"select COUNT(*) FROM sys.dm_exec_sessions WHERE host_process_id = " + pid;
  else
    sql = u"select    COUNT(*)        FROM " + liveness_catalogue(inst) + u" WHERE name LIKE '##VYR[_]" + pid + u"[_]%'";
  int32_t n = 0;
  return db_fetch_int(inst, sql, &n) == 0 && n > 0 ? 0 : -1;
}

}  // extern "C"
