#include "instance/mss_session_trace.h"

#include <new>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_trace.h"
#include "vyr/cli/connection/session_trace.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/session_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr char16_t kSessionTableDdl[] =
    u"CREATE TABLE WENDAL_trace_session (session_id int, user_tag nvarchar(32), userid int, start_time datetime "
    u"default getdate(), selects int, inserts int, updates int, deletes int, parses int, executes int, fetches int, "
    u"rows_fetched int, commits int, describes int, desc_hits int, desc_misses int, desc_tables int, "
    u"desc_columns int, num_def_cursors int, elapsed_time int)";
constexpr char16_t kSqlTableDdl[] =
    u"CREATE TABLE WENDAL_sql_trace (userid int, sql_id int, sql_type int, cursor_id int, sql_text nvarchar(4000))";

// The trace's tables in the admin database: an earlier run's are emptied.
class MssTraceTables final : public vyr::cli::TraceTables {
 public:
  MssTraceTables(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor) : inst_(inst), cursor_(cursor) {}
  int create(std::u16string_view ddl) override { return cursor_->executeImmediate(inst_, ddl); }
  int empty(std::u16string_view ddl, const std::u16string& name) override {
    // The session table's TRUNCATE ends in a blank.
    const char16_t* end = ddl == kSessionTableDdl ? u" " : u"";
    return cursor_->executeImmediate(inst_, u"TRUNCATE TABLE " + name + end);
  }

 private:
  DB_INSTANCE* inst_;
  vyr::odbc::CliCursor* cursor_;
};

// A period is started with its tag, written at its end; "SELECT 1" runs instead.
class MssTraceCommands final : public vyr::cli::TraceCommands {
 public:
  explicit MssTraceCommands(DB_INSTANCE* inst) : inst_(inst) {}
  void start(const std::u16string& tag) override {
    vyr::core::wcopy(inst_->trace->user_tag, MSS_TRACE_TAG_LEN + 1, tag.c_str());
    db_session_trace_start(inst_);
  }
  int stop() override {
    if (int rc = db_session_trace_write(inst_)) return rc;
    inst_->trace->state = 1;
    return 0;
  }
  std::u16string_view replacement() const override { return u"SELECT 1"; }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace

int db_session_trace_init(DB_INSTANCE* inst, int level) {
  auto* t = new (std::nothrow) MSS_SESSION_TRACE{};
  if (!t) return QO_OUT_OF_MEMORY;
  VYRWCHAR current[MSS_NAME_LEN] = {}, user[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  DB_instance_get_real_user(inst, user);
  try {
    t->session_table = db_make_trace_session_table_name(inst, user);
    t->sql_table = db_make_sql_trace_table_name(inst, user);
  } catch (...) {
    delete t;
    return QO_OUT_OF_MEMORY;
  }
  vyr::odbc::CliCursor cursor;
  int rc = db_open_cursor(&cursor, inst, nullptr, kCursorTrace);
  if (rc == 0 && inst->admin_database[0] && db_compare_names(inst, inst->admin_database, current) != 0)
    rc = cursor.useDatabase(inst->admin_database);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_session_trace_init:Error creating table %U (%d)Error: << %U >>\nWendal Session Trace "
                     "Aborted\n\n",
                     t->session_table.c_str(), inst->common.xerr.dbms_code, inst->common.xerr.message);
    delete t;
    return 0;
  }
  MssTraceTables tables(inst, &cursor);
  if (!vyr::cli::db_trace_table_make(inst, tables, kSessionTableDdl, t->session_table) ||
      !vyr::cli::db_trace_table_make(inst, tables, kSqlTableDdl, t->sql_table)) {
    delete t;
    return 0;
  }
  cursor.close();
  t->state = level;
  t->session = 1;
  t->next_statement = 1;
  inst->trace = t;
  // Read the clock after the switch-on: the trace's own query is not a default cursor.
  int64_t now = 0;
  t->state = 0;
  DB_dbms_current_time(inst, &now);
  t->state = level;
  t->start_time = now;
  t->commits_seen = db_trace_connection_commits(inst);
  return 0;
}

int db_session_trace_command(DB_INSTANCE* inst, std::u16string* name) {
  if (!inst->trace || !name) return 0;
  MssTraceCommands commands(inst);
  return vyr::cli::db_session_trace_command_run(commands, name);
}

void db_session_trace_start(DB_INSTANCE* inst) {
  MSS_SESSION_TRACE* t = inst->trace;
  if (!t) return;
  t->state = 2;
  t->next_statement = 1;
  db_trace_roll_counts(inst, t);
  t->user_id = db_session_trace_next_interval(t->session == 1, t->user_id);
}

void db_session_trace_collect(DB_INSTANCE* inst) {
  MSS_SESSION_TRACE* t = inst->trace;
  if (!t) return;
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  t->desc_tables = t->current.desc_misses = f.tables;
  t->total.desc_hits += f.hits;
  t->desc_columns += f.columns;
}

int db_session_trace_write(DB_INSTANCE* inst) {
  MSS_SESSION_TRACE* t = inst->trace;
  if (!t) return 0;
  const int32_t s = t->state;
  t->state = 0;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  t->elapsed = static_cast<int32_t>(now - t->start_time);
  const SQL_TIMESTAMP_STRUCT start = db_timestamp_from_time(t->start_time);
  const MSS_TRACE_COUNTS period = db_trace_roll_counts(inst, t);
  MSS_TRACE_COUNTS shown = s == 2 ? period : t->total;
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  t->desc_tables = f.tables;
  shown.desc_misses = f.tables;
  int32_t pairs[40];
  for (int i = 0; i < 20; ++i) {
    pairs[2 * i] = DB_CT_INTEGER;
    pairs[2 * i + 1] = 4;
  }
  pairs[2] = DB_CT_NSTRING;
  pairs[3] = MSS_TRACE_TAG_LEN;
  pairs[6] = DB_CT_DATE;
  pairs[7] = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr,
      u"INSERT INTO " + t->session_table +
          u" (session_id,user_tag,userid,start_time,selects,inserts,    updates,deletes,parses,executes,fetches,"
          u"rows_fetched,commits,describes,    desc_hits,desc_misses,desc_tables,desc_columns,    "
          u"num_def_cursors,elapsed_time) VALUES    (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      20, pairs, false, kCursorTrace);
  const int32_t values[16] = {shown.selects,     shown.inserts,    shown.updates,  shown.deletes,
                              shown.parses,      shown.executes,   shown.fetches,  shown.rows_fetched,
                              shown.commits,     shown.describes,  shown.desc_hits, shown.desc_misses,
                              t->desc_tables,    t->desc_columns,  t->default_cursors, t->elapsed};
  if (rc == 0) rc = cursor.setInt(1, 0, t->session);
  if (rc == 0) rc = cursor.setWString(2, s == 1 || !t->user_tag[0], t->user_tag);
  if (rc == 0) rc = cursor.setInt(3, 0, t->user_id);
  if (rc == 0) rc = cursor.setDate(4, 0, &start);
  for (int16_t i = 0; i < 16 && rc == 0; ++i) rc = cursor.setInt(int16_t(5 + i), 0, values[i]);
  if (rc == 0) rc = cursor.execute();
  const int64_t before = db_trace_connection_commits(inst);
  cursor.close();
  t->commits_seen += db_trace_connection_commits(inst) - before;  // the trace's own commit
  if (rc != 0) return rc;  // the trace stays off
  t->current = MSS_TRACE_COUNTS{};
  ++t->session;
  t->state = s;
  return 0;
}

void db_session_trace_end(DB_INSTANCE* inst) {
  if (!inst->trace) return;
  db_session_trace_collect(inst);
  if (int rc = db_session_trace_write(inst))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Session trace not written (%d).\n", rc);
  db_session_trace_free(inst);
}

}  // namespace vyr::sqlserver
