/*
 * Prepares the two tables a connection's trace goes to, then hangs a new statistics record on the
 * instance. The shared table maker is handed an adapter that turns its create and empty requests
 * into DB2 statements. The record is attached as the very last step, so every earlier return
 * leaves the instance's statistics pointer as it was.
 */
#include "instance/db2_session_trace.h"

#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/session_trace.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

constexpr char16_t kSessionTableDdl[] =
    u"CREATE TABLE %U (vyr_id INTEGER, session_id INTEGER, user_tag VARCHAR(32), user_id INTEGER, start_time "
    u"TIMESTAMP DEFAULT CURRENT TIMESTAMP,selects INTEGER, inserts INTEGER, updates INTEGER, deletes INTEGER,parse "
    u"INTEGER, execute INTEGER, fetch INTEGER,rows_fetched INTEGER, commits INTEGER,describes INTEGER, desc_hits "
    u"INTEGER, desc_misses INTEGER,desc_tables INTEGER, desc_columns INTEGER,desc_bytes INTEGER,spatial_selects "
    u"INTEGER, sp_hits INTEGER, sp_misses INTEGER,sp_layers INTEGER, sp_cursors INTEGER, sp_bytes "
    u"INTEGER,cursors_allocated INTEGER, cursors_free INTEGER,held_cursors INTEGER, elapsed_time INTEGER)";
constexpr char16_t kSqlTableDdl[] =
    u"CREATE TABLE %U (vyr_id INTEGER, user_id INTEGER,sql_id INTEGER,sql_type INTEGER,text CLOB(4K))";

// Only the first %U is replaced, and the text must hold one: without it find gives npos and
// replace throws. With the name A.B, "CREATE TABLE %U (" becomes "CREATE TABLE A.B (".
std::u16string with_name(std::u16string_view ddl, const std::u16string& name) {
  std::u16string text(ddl);
  text.replace(text.find(u"%U"), 2, name);
  return text;
}

// The tables in the user's schema: an earlier run's rows of this connection id go, a
// table without vyr_id (an older layout) is made again.
class Db2TraceTables final : public vyr::cli::TraceTables {
 public:
  explicit Db2TraceTables(DB_INSTANCE* inst) : inst_(inst) {}
  // Must be called before create, which is given no name of its own; empty gets its name as an
  // argument.
  void name(const std::u16string& n) { name_ = n; }
  int create(std::u16string_view ddl) override {
    const int rc = db_execute_ddlsql(inst_, with_name(ddl, name_), true, 3);
    return rc == kDb2NoRow ? 0 : rc;
  }
  int empty(std::u16string_view ddl, const std::u16string& name) override {
    int rc = db_execute_ddlsql(inst_, u"DELETE FROM " + name + u" WHERE vyr_id = " +
                                          vyr::core::widen(std::to_string(inst_->vyr_id)),
                               true, 3);
    if (rc == 0 || rc == kDb2NoRow) return 0;
    // The DELETE filters on vyr_id, so a missing-column error is what reveals the older layout.
    // The drop then takes the rows of all connections with it.
    if (rc != QO_COLUMN_NOEXIST) return rc;
    if ((rc = db_execute_ddlsql(inst_, u"DROP TABLE " + name, true, 3)) != 0) return rc;
    rc = db_execute_ddlsql(inst_, with_name(ddl, name), true, 3);
    return rc == kDb2NoRow ? 0 : rc;
  }

 private:
  DB_INSTANCE* inst_;
  std::u16string name_;
};

}  // namespace

int db_session_trace_init(DB_INSTANCE* inst, int mode) {
  if (!inst) return QO_INVALID_POINTER;
  auto* t = new (std::nothrow) Db2SessionStats{};
  if (!t) return QO_OUT_OF_MEMORY;
  try {
    t->session_table = db_make_trace_session_table_name(inst);
    t->sql_table = db_make_sql_trace_table_name(inst);
  } catch (...) {
    // The record is a plain pointer until the instance takes it, so each failing path has to
    // delete it.
    delete t;
    return QO_OUT_OF_MEMORY;
  }
  Db2TraceTables tables(inst);
  tables.name(t->session_table);
  bool made = vyr::cli::db_trace_table_make(inst, tables, kSessionTableDdl, t->session_table);
  if (made) {
    // Both tables share one adapter; without the new name, create would use the session table's
    // again.
    tables.name(t->sql_table);
    made = vyr::cli::db_trace_table_make(inst, tables, kSqlTableDdl, t->sql_table);
  }
  if (!made) {
    delete t;
    return 0;
  }
  // Errors from statements tried on the tables must not linger on an instance whose trace started.
  vyr_xerr_clear(&inst->common.xerr);
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) {
    delete t;
    return rc;
  }
  t->start_time = now;
  t->mode = mode;
  t->session = 1;
  inst->session_stats = t;
  return 0;
}

}  // namespace vyr::db2
