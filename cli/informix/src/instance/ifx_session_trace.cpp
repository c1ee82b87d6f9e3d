/*
 * Builds the trace record of one connection, prepares its two tables and hangs the finished record
 * on inst->session_trace. IfxTraceTables supplies the create and empty steps to the shared
 * db_trace_table_make, first for the session table and then for the SQL text table. The new record
 * stays in a unique_ptr until the last step, so an early return frees it and leaves the
 * connection's earlier trace in place. From then on the instance owns the record, until
 * db_session_trace_free deletes it or a later init replaces it.
 */
#include "instance/ifx_session_trace.h"

#include <memory>
#include <new>
#include <string>

#include "catalog/ifx_data_types.h"
#include "catalog/ifx_log_names.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/session_trace.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// The columns from selects to held_cursors have the names and order of the fields of
// SessionTraceCounts; a count added to one belongs in the other.
constexpr char16_t kSessionColumns[] =
    u"vyr_id INTEGER, session_id INTEGER, user_tag VARCHAR(32), user_id INTEGER, start_time DATETIME YEAR TO SECOND "
    u"DEFAULT CURRENT, selects INTEGER, inserts INTEGER, updates INTEGER, deletes INTEGER, parse INTEGER, execute "
    u"INTEGER, fetch INTEGER, rows_fetched INTEGER, commits INTEGER, describes INTEGER, desc_hits INTEGER, "
    u"desc_misses INTEGER, desc_tables INTEGER, desc_columns INTEGER, desc_bytes INTEGER, spatial_selects INTEGER, "
    u"sp_hits INTEGER, sp_misses INTEGER, sp_layers INTEGER, sp_cursors INTEGER, sp_bytes INTEGER, "
    u"cursors_allocated INTEGER, cursors_free INTEGER, held_cursors INTEGER, elapsed_time INTEGER";
// The character large object's type code of the Informix driver.
constexpr int16_t kClobType = -103;

std::u16string create_text(const std::u16string& table, std::u16string_view columns) {
  return u"CREATE TABLE " + table + u" (" + std::u16string(columns) + u")";
}

// The user's tables in the current database: an earlier run's rows of this connection id
// go, a table without vyr_id (an older layout) is made again.
class IfxTraceTables final : public vyr::cli::TraceTables {
 public:
  explicit IfxTraceTables(DB_INSTANCE* inst) : inst_(inst) {}
  int create(std::u16string_view ddl) override { return db_execute_ddlsql(inst_, ddl, kRecord, kCommitDdl); }
  int empty(std::u16string_view ddl, const std::u16string& name) override {
    int rc = db_execute_ddlsql(inst_,
                               u"DELETE FROM " + name + u" WHERE vyr_id = " +
                                   vyr::core::widen(std::to_string(inst_->vyr_id)),
                               kRecord, kCommitDdl);
    // A table without rows of this connection is already empty for it, so a delete that touches
    // nothing counts as success.
    if (rc == 0 || rc == kNoRowTouched) return 0;
    if (rc != QO_COLUMN_NOEXIST) return rc;
    // The DROP has to come first because the new table takes the same name; if it fails, nothing
    // is created and its code goes back.
    if ((rc = db_execute_ddlsql(inst_, u"DROP TABLE " + name, kRecord, kCommitDdl)) != 0) return rc;
    return db_execute_ddlsql(inst_, ddl, kRecord, kCommitDdl);
  }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace

int db_session_trace_init(DB_INSTANCE* inst, int level) {
  if (!inst) return QO_INVALID_POINTER;
  std::unique_ptr<SessionTrace> t(new (std::nothrow) SessionTrace{});
  if (!t) return QO_OUT_OF_MEMORY;
  try {
    t->session_table = db_make_trace_session_table_name(inst);
    t->sql_table = db_make_sql_trace_table_name(inst);
    IfxTraceTables tables(inst);
    if (!vyr::cli::db_trace_table_make(inst, tables, create_text(t->session_table, kSessionColumns),
                                       t->session_table))
      return 0;
    std::u16string clob;
    if (int rc = db_get_data_type(inst, kClobType, &clob)) return rc;
    const std::u16string sql_columns = u"vyr_id INTEGER, user_id INTEGER, sql_id INTEGER, sql_type INTEGER, text " + clob;
    if (!vyr::cli::db_trace_table_make(inst, tables, create_text(t->sql_table, sql_columns), t->sql_table)) return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  // Errors met while the tables were tried must not stay on the connection once the set-up has
  // succeeded.
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = DB_dbms_current_time(inst, &t->start_time)) return rc;
  t->level = level;
  t->active = true;
  // The earlier record is deleted only here, after the last step that can fail.
  db_session_trace_free(inst);
  inst->session_trace = t.release();
  return 0;
}

void db_session_trace_free(DB_INSTANCE* inst) {
  if (!inst) return;
  delete inst->session_trace;
  inst->session_trace = nullptr;
}

}  // namespace vyr::informix
