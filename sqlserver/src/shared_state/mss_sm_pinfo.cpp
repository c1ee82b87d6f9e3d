// Connections of the instance as the DBMS shows them: how many are registered or keep a
// liveness table, and whether a server process still keeps one.
#include <string>

#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kSysObjectsBelowLevel = 3;  // before SQL Server 2005 tempdb has sysobjects only

std::u16string liveness_catalogue(DB_INSTANCE* inst) {
  return inst->server_version_level < kSysObjectsBelowLevel ? u"tempdb.dbo.sysobjects" : u"tempdb.sys.objects";
}

}  // namespace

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
