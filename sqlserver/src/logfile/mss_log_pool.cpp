// The administrator's pool of log-file tables: made to hold exactly tables 1 to the
// configured size, each listed in the pool catalogue. A surplus or wrongly typed table
// is dropped only while no live connection holds it.
#include <cstdlib>

#include "catalog/mss_dbtune.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "logfile/mss_log.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_pool.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

constexpr int32_t kListRows = 100;
// SQL Server's native error for a violated PRIMARY KEY or UNIQUE constraint; pool.make reads it as
// "this table number is already in the pool catalogue".
constexpr int32_t kPoolDuplicateKey = 2627;

// The live connection holding a pool table, 0 for none.
int pool_holder(DB_INSTANCE* inst, int32_t table, int32_t* holder) {
  *holder = 0;
  // The inner join drops a catalogue row whose vyr_id has no row in the process information table,
  // so a table left behind by an ended connection gives no row and counts as free.
  int rc = db_fetch_int(inst,
                        u"SELECT LP.vyr_id FROM  " + db_make_logfile_pool_table_name(inst) + u" LP INNER JOIN " +
                            db_make_process_information_table_name(inst) +
                            u" PR          ON LP.vyr_id = PR.vyr_id          WHERE LP.table_id = " +
                            vyr::common::db_decimal(table),
                        holder);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Whether the pool table's ids are 64-bit.
int pool_ids_wide(DB_INSTANCE* inst, int32_t table, bool* wide) {
  // The select is prepared but not executed here: only the type of its first column is wanted, not
  // its rows.
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"select vyr_row_id from " + db_make_logpool_table_name(inst, table),
                          inst->logfile_cursor_kind);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&count, &defs, &sizes, &types);
  *wide = rc == 0 && count > 0 && defs[0].type == DB_CT_INT64;
  // These run on the failure path too; the pointers start as null, which free accepts. On failure
  // *wide is false, so callers must look at the return code first.
  std::free(defs);
  std::free(sizes);
  std::free(types);
  return rc;
}

// The numbers of the pool tables there are.
int list_pool_tables(DB_INSTANCE* inst, const Text& owner, const Text& database, std::vector<int32_t>* numbers) {
  vyr::odbc::CliCursor cursor;
  // In the sp_tables pattern "_" matches any single character as well as itself, so the server may
  // list other names too; db_log_pool_number below sorts them out.
  int rc = cursor.prepareAndExecuteRowset(
      inst, nullptr, u"{call sp_tables ('VYR_logpool_%', N'" + owner + u"', N'" + database + u"')}",
      inst->logfile_cursor_kind, kListRows);
  // The first row is already there after the execute, so the loop reads before it fetches. An
  // empty list answers QO_NO_MORE_ROWS and skips the loop.
  while (rc == 0) {
    VYRWCHAR name[129] = {};
    int null = 0;
    // Column 3 of the sp_tables result is the table name; 129 leaves room for SQL Server's longest
    // identifier of 128 characters and the terminator.
    cursor.getWString(3, &null, name, 129);
    if (const int32_t n = vyr::cli::db_log_pool_number(name, u"VYR_logpool_"); n > 0) numbers->push_back(n);
    rc = cursor.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

// Supplies the SQL Server side of the upkeep as callbacks and leaves the decision which table to
// keep, drop or make to db_log_pool_upkeep. The callbacks capture locals by reference, so they are
// valid only during this call.
int db_log_pool_tables_maintain(DB_INSTANCE* inst, int32_t size) {
  const Text owner = inst->admin_schema[0] ? Text(inst->admin_schema) : Text(u"vyr");
  const Text database = inst->admin_database[0] ? Text(inst->admin_database) : Text(u"vyr");
  const bool wide_wanted = inst->server_config && inst->server_config->int64types == 1;
  DB_DBTUNE_KEYWORD* k = nullptr;
  // Shared by the calls of pool.make, so DBTUNE is read once per upkeep, and not at all if no
  // table has to be made.
  bool keyword_read = false;
  vyr::cli::LogPoolUpkeep pool;
  pool.list = [&](std::vector<int32_t>* numbers) { return list_pool_tables(inst, owner, database, numbers); };
  pool.held = [&](int32_t n, bool* held) {
    int32_t holder = 0;
    const int rc = pool_holder(inst, n, &holder);
    *held = holder != 0;
    return rc;
  };
  // The callback is set only when 64-bit ids are wanted; otherwise the id type of existing tables
  // is not examined here.
  if (wide_wanted)
    pool.keep = [&](int32_t n, bool* keep) {
      int32_t holder = 0;
      if (int rc = pool_holder(inst, n, &holder)) return rc;
      bool wide = true;
      if (int rc = pool_ids_wide(inst, n, &wide)) return rc;
      // A table of 32-bit ids is made again, once no live connection holds it.
      *keep = wide || holder != 0;
      // With 32-bit ids and holder 12 the table is kept; with holder 0 it is dropped here and
      // reported as not kept.
      if (!*keep) db_log_run(inst, u"DROP TABLE " + db_make_logpool_table_name(inst, n));
      return 0;
    };
  pool.retire = [&](int32_t n) {
    return db_log_run(inst, u"DELETE FROM " + db_make_logfile_pool_table_name(inst) + u" WHERE table_id = " +
                                vyr::common::db_decimal(n));
  };
  pool.drop = [&](int32_t n) {
    // The result is not passed on, so a table that cannot be dropped does not end the upkeep;
    // db_log_run has logged the statement.
    db_log_run(inst, u"DROP TABLE " + db_make_logpool_table_name(inst, n));
    return 0;
  };
  pool.make = [&](int32_t n) {
    // The flag is set only after a usable answer, and a missing DBTUNE table is one: k stays null
    // and both storage texts below are left out.
    if (!keyword_read) {
      // Before DBTUNE exists (an installation makes the pool first) the tables take
      // the default storage.
      if (int rc = db_log_keyword(inst, u"vyr", nullptr, &k); rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
      keyword_read = true;
    }
    const VYRWCHAR* index = k ? vyr::common::db_dbtune_param_get_string(k, kLD_INDEX_ALL) : nullptr;
    const VYRWCHAR* storage = k ? vyr::common::db_dbtune_param_get_string(k, kLD_STORAGE) : nullptr;
    const Text table = db_make_logpool_table_name(inst, n);
    // Constraint names must be unique within a schema, so the number is part of it: table 3 gets
    // vyr_logpool3_pk. The index text belongs to the key inside the parentheses, the storage text
    // to the table after them.
    int rc = db_log_run(inst, u"CREATE TABLE " + table + u" (logfile_data_id INTEGER NOT NULL,           vyr_row_id " +
                                  (wide_wanted ? u"BIGINT" : u"INTEGER") + u" NOT NULL, CONSTRAINT vyr_logpool" +
                                  vyr::common::db_decimal(n) +
                                  u"_pk PRIMARY KEY           CLUSTERED (logfile_data_id,vyr_row_id) " +
                                  (index && *index ? Text(index) : Text(u" ")) + u") " + (storage ? storage : u""));
    if (rc != 0) return rc;
    rc = db_log_run(inst, u"INSERT INTO " + db_make_logfile_pool_table_name(inst) + u" (table_id) VALUES (" +
                              vyr::common::db_decimal(n) + u")");
    // A duplicate key means the number was listed before, so the step goes on to the grant;
    // another failure ends it.
    if (rc != 0 && inst->common.xerr.dbms_code != kPoolDuplicateKey) return rc;
    // Every engine connection borrows pool tables and writes its ids into them.
    return db_grant_revoke(inst, u"SELECT, INSERT, UPDATE, DELETE", table, u"PUBLIC", true, false);
  };
  return vyr::cli::db_log_pool_upkeep(size, pool);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Probes the pool catalogue first, so that if it cannot be read the error is returned before a
  // pool table is dropped or made.
  if (int rc = db_execute_on(inst, inst->primary, u"select table_id from " + db_make_logfile_pool_table_name(inst),
                             false))
    return rc;
  return db_log_pool_tables_maintain(inst, pool_size);
}

int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  SystemTableForm form{"VYR_logfile_pool", u"WITH FILLFACTOR = 75"};
  // An existing catalogue is accepted, so the call can be repeated and then only brings the pool
  // tables into line.
  form.accept_existing = true;
  if (int rc = db_create_system_table(inst, form, st)) return rc;
  const int rc = db_log_pool_tables_maintain(inst, pool_size);
  // A missing table met during the upkeep counts as success here, whereas
  // DB_instance_logfile_pool_tables_exist returns it to its caller.
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

}  // extern "C"
