// The administrator's pool of log-file tables on DB2 kept at the configured size. It
// runs where the pool's catalogue is made (the primary connection), each statement
// committed, so that the catalogue made in the same unit of work is seen.
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "vyr/cli/logfile/log_pool.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

constexpr int kCommitAfter = 3;
constexpr char16_t kPoolPrefix[] = u"VYR_LOGPOOL_";

// One statement on the primary connection, committed; no row touched is no failure.
int pool_run(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
  return rc == kDb2NoRow ? 0 : rc;
}

int pool_privilege(int rc) { return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc; }

int pool_list_tables(DB_INSTANCE* inst, std::vector<int32_t>* numbers) {
  return vyr::cli::db_log_pool_list(inst, db_prefixed_tables_query(kAdminSchema, kPoolPrefix), kPoolPrefix,
                                    vyr::odbc::kCursorPrimary, kLogBlockRows, numbers);
}

// A holder of the table that the process information knows as alive.
int pool_held_live(DB_INSTANCE* inst, int32_t n, bool* held) {
  *held = false;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr,
                                    u"SELECT LP.vyr_id FROM " + db_make_logfile_pool_table_name(inst) +
                                        u" LP INNER JOIN " +
                                        db_make_system_table_name(inst, SystemTable::kProcessInformation) +
                                        u" PR ON LP.vyr_id = PR.vyr_id WHERE LP.table_id = " + db_log_number(n),
                                    vyr::odbc::kCursorPrimary);
  if (rc == 0) *held = true;
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return pool_privilege(rc);
}

}  // namespace

int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size) {
  if (!inst) return QO_INVALID_POINTER;
  const Text list = db_make_logfile_pool_table_name(inst);
  const DB_DBTUNE_KEYWORD* k = nullptr;
  bool keyword_read = false;
  vyr::cli::LogPoolUpkeep pool;
  pool.list = [&](std::vector<int32_t>* numbers) { return pool_list_tables(inst, numbers); };
  pool.held = [&](int32_t n, bool* held) { return pool_held_live(inst, n, held); };
  pool.retire = [&](int32_t n) {
    return pool_privilege(pool_run(inst, u"DELETE FROM " + list + u" WHERE table_id = " + db_log_number(n)));
  };
  pool.drop = [&](int32_t n) {
    const int rc = pool_run(inst, u"DROP TABLE " + db_make_logpool_table_name(inst, n));
    return rc == QO_TABLE_NOEXIST ? 0 : pool_privilege(rc);
  };
  pool.make = [&](int32_t n) {
    if (!keyword_read) {
      k = db_log_pool_keyword(inst);
      keyword_read = true;
    }
    if (int rc = db_log_create_pool_table(inst, k, n, pool_run)) return rc;
    int rc = pool_run(inst, u"INSERT INTO " + list + u" (table_id) VALUES (" + db_log_number(n) + u")");
    if (rc != 0 && rc != QO_OBJECT_EXISTS) return pool_privilege(rc);
    // Every engine connection borrows pool tables and writes its ids into them.
    return pool_privilege(pool_run(inst, u"GRANT SELECT, INSERT, UPDATE, DELETE ON " +
                                           db_make_logpool_table_name(inst, n) + u" TO PUBLIC"));
  };
  return vyr::cli::db_log_pool_upkeep(size, pool);
}

}  // namespace vyr::db2
