// The session trace: its two tables made or emptied when tracing starts, intervals opened
// and closed by the pseudo statements a client sends as SQL, and the rows written with
// the trace's own statements untraced.
#include "stream/ora_session_trace.h"

#include <ctime>
#include <new>

#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/session_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;

// The DDL and INSERT texts below spell these names out again, so a rename has to touch all of
// them. The constants themselves feed the TRUNCATE and the error log.
constexpr char16_t kSessionTable[] = u"WENDAL_TRACE_SESSION";
constexpr char16_t kSqlTable[] = u"WENDAL_SQL_TRACE";

constexpr char16_t kSessionDdl[] =
    u"CREATE TABLE WENDAL_TRACE_SESSION (session_id int, user_tag NVARCHAR2(32), user_id int, start_time date "
    u"default sysdate,selects int, inserts int, updates int, deletes int,parse int, execute int, fetch int,"
    u"rows_fetched int, commits int,describes int, desc_hits int, desc_misses int,desc_tables int, desc_columns int,"
    u"desc_bytes int,spatial_selects int, sp_hits int, sp_misses int,sp_layers int, sp_cursors int, sp_bytes int,"
    u"cursors_allocated int, cursors_free int,held_cursors int, elapsed_time int)";
constexpr char16_t kSqlDdl[] =
    u"CREATE TABLE WENDAL_SQL_TRACE (user_id int,sql_id int,sql_type int,text NVARCHAR2(4000))";

// The columns are named, so their order need not follow the DDL, but it must follow the binds in
// db_session_trace_write: 1 to 4 for row number, tag, interval id and start, 5 to 28 for the
// counters, 29 for the elapsed time.
constexpr char16_t kSessionInsert[] =
    u"INSERT INTO WENDAL_TRACE_SESSION (session_id,user_tag,user_id,start_time,selects,inserts,updates,deletes,"
    u"parse,execute,fetch,rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,desc_columns,desc_bytes,"
    u"spatial_selects,sp_hits,sp_misses,sp_layers,sp_cursors,sp_bytes,cursors_allocated,cursors_free,held_cursors,"
    u"elapsed_time) VALUES (:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12,:13,:14,:15,:16,:17,:18,:19,:20,:21,:22,:23,"
    u":24,:25,:26,:27,:28,:29)";
// user_id takes the interval id here as it does in the session table, which is what ties a
// statement to its interval's row.
constexpr char16_t kSqlInsert[] = u"INSERT INTO WENDAL_SQL_TRACE (user_id,sql_id,sql_type,text) VALUES (:1,:2,:3,:4)";

// One DDL statement; its Oracle number (0 on success), the DBMS error kept.
int32_t run_ddl(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecEndsTransaction);
  if (rc != 0) {
    // The error is read before db_vya_free gives up the handle. When no Oracle number comes with
    // it, the call's own code is returned, so a failure never looks like 0.
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = e.code ? e.code : rc;
  }
  db_vya_free(&vya);
  return rc;
}

// Made, or emptied when it exists. False: logged, and tracing stays off.
bool make_table(DB_INSTANCE* inst, const char16_t* name, const char16_t* ddl) {
  int32_t rc = run_ddl(inst, ddl);
  const char* what = "creating";
  // ORA-00955 means the name is already used by an object. The table is then emptied but keeps the
  // columns it has, so a change to the DDL text does not reach a table made earlier.
  if (rc == 955) {
    rc = run_ddl(inst, u"TRUNCATE TABLE " + std::u16string(name) + u" REUSE STORAGE");
    what = "truncating";
  }
  if (rc == 0) return true;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "db_session_trace_init:Error %s table %U (%d)Error: << %U >>\nWendal Session Trace Aborted\n\n",
                   what, name, inst->common.xerr.dbms_code, inst->common.xerr.message);
  return false;
}

// The trace's own statements are not traced: state 0 while this lives.
class Suspended {
 public:
  // The destructor puts back the state found here, so a state assigned while the object lives is
  // lost. Code that needs the earlier state meanwhile must ask saved(), because t->state reads 0.
  explicit Suspended(OraSessionTrace* t) : t_(t), saved_(t->state) { t->state = 0; }
  ~Suspended() { t_->state = saved_; }
  int32_t saved() const { return saved_; }

 private:
  OraSessionTrace* t_;
  int32_t saved_;
};

// A kept INSERT counts as an open cursor of the connection.
void count_open(DB_INSTANCE* inst, int32_t by) {
  if (inst->caches) inst->caches->open_cached += by;
}

// Prepared once and kept; null on failure (the DBMS error kept).
OraCursor* kept(DB_INSTANCE* inst, std::unique_ptr<OraCursor>* slot, const char16_t* sql) {
  if (*slot) return slot->get();
  auto c = std::unique_ptr<OraCursor>(new (std::nothrow) OraCursor());
  if (!c || c->prepare(inst, nullptr, sql) != 0) return nullptr;
  // Counted only once the prepare has succeeded. A cursor that fails is destroyed with `c` and
  // leaves the count alone, which matches release() lowering it only for a filled slot.
  count_open(inst, 1);
  *slot = std::move(c);
  return slot->get();
}

void release(DB_INSTANCE* inst, std::unique_ptr<OraCursor>* slot) {
  if (!*slot) return;
  slot->reset();
  count_open(inst, -1);
}

// Past the cursor budget the INSERT is prepared again next time.
void economise(DB_INSTANCE* inst, std::unique_ptr<OraCursor>* slot) {
  // With a limit of 50, a count of 50 keeps the cursor and 51 releases it. A limit of 0 or less
  // sets no budget.
  if (inst->caches && inst->caches->cursor_limit > 0 && inst->caches->open_cached > inst->caches->cursor_limit)
    release(inst, slot);
}

vyr::common::CursorTime local_date(int64_t seconds) {
  const std::time_t at = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&at, &tm);
  vyr::common::CursorTime t;
  // The fields keep the conventions of std::tm: months count from 0 and years from 1900, so March
  // 2024 is passed as 2 and 124.
  t.tm_sec = tm.tm_sec, t.tm_min = tm.tm_min, t.tm_hour = tm.tm_hour, t.tm_mday = tm.tm_mday;
  t.tm_mon = tm.tm_mon, t.tm_year = tm.tm_year, t.tm_wday = tm.tm_wday, t.tm_yday = tm.tm_yday;
  return t;
}

}  // namespace

// Returns 0 also when a table could not be made. No new trace is attached then, so success here
// does not mean that tracing is on.
int32_t db_session_trace_init(DB_INSTANCE* inst, int32_t level) {
  if (!inst) return QO_INVALID_POINTER;
  if (!make_table(inst, kSessionTable, kSessionDdl) || !make_table(inst, kSqlTable, kSqlDdl)) return 0;
  auto* t = new (std::nothrow) OraSessionTrace();
  if (!t) return QO_OUT_OF_MEMORY;
  t->state = level;
  t->write_sql = db_session_trace_sql;
  if (int32_t rc = DB_dbms_current_time(inst, &t->start_time)) {
    delete t;
    return rc;
  }
  t->row_number = 1;
  // The earlier trace is freed only when the new one is complete, so a failed clock query leaves
  // it attached. Freeing it also returns its kept cursors to the count.
  db_session_trace_free(inst);
  inst->session_trace = t;
  return 0;
}

void db_session_trace_start(DB_INSTANCE* inst) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t) return;
  t->state = 2;
  t->statement_number = 1;
  // Counts gathered since the last row go into the totals before the interval is zeroed, or they
  // would be lost. start_time is not touched, so elapsed_time does not restart with the interval.
  t->interval.add_to(&t->total);
  t->interval = OraTraceCounters();
  t->interval_id = db_session_trace_next_interval(t->row_number == 1, t->interval_id);
}

int32_t db_session_trace_write(DB_INSTANCE* inst) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t) return 0;
  Suspended suspended(t);
  const int32_t saved = suspended.saved();
  int64_t now = 0;
  if (int32_t rc = DB_dbms_current_time(inst, &now)) return rc;
  t->elapsed = int32_t(now - t->start_time);
  const vyr::common::CursorTime start = local_date(t->start_time);
  OraCursor* c = kept(inst, &t->session_insert, kSessionInsert);
  if (!c) return QO_DB_IO_ERROR;

  // Added before the choice below, so the totals include the current counts. With 10 selects in
  // the total and 3 in the interval, state 2 writes 3 and any other state writes 13.
  t->interval.add_to(&t->total);
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  t->desc_tables = f.tables;
  t->desc_columns = f.columns;
  // Read after kept(), so the session INSERT's own cursor is included.
  t->held_cursors = inst->caches ? inst->caches->open_cached : 0;
  // An open interval reports its own counters, a trace that only counts its totals.
  const OraTraceCounters& n = saved == 2 ? t->interval : t->total;
  // The order is that of columns 5 to 28 in kSessionInsert. A new counter changes the array size,
  // the loop bound, the elapsed time's bind number and the SQL together.
  const int32_t values[24] = {n.selects,      n.inserts,         n.updates,      n.deletes,         n.parse,
                              n.execute,      n.fetch,           n.rows_fetched, n.commits,         n.describes,
                              n.desc_hits,    n.desc_misses,     t->desc_tables, t->desc_columns,   t->desc_bytes,
                              n.spatial_selects, n.sp_hits,      n.sp_misses,    t->sp_layers,      t->sp_cursors,
                              t->sp_bytes,    t->cursors_allocated, t->cursors_free, t->held_cursors};
  int rc = c->setInt(1, 0, t->row_number);
  if (rc == 0) {
    const std::u16string tag = t->tag;
    // The tag goes in as null when it is empty or when the trace only counts (state 1), since a
    // tag belongs to an open interval.
    rc = c->setWString(2, saved == 1 || tag.empty() ? 1 : 0, tag.c_str());
  }
  if (rc == 0) rc = c->setInt(3, 0, t->interval_id);
  if (rc == 0) rc = c->setDate(4, 0, &start);
  for (int i = 0; rc == 0 && i < 24; ++i) rc = c->setInt(5 + i, 0, values[i]);
  if (rc == 0) rc = c->setInt(29, 0, t->elapsed);
  if (rc == 0) rc = c->execute();
  if (rc == 0) rc = db_commit(inst);
  if (rc != 0) {
    // The cursor is dropped after a failure, so the next write prepares a fresh one.
    release(inst, &t->session_insert);
    return QO_DB_IO_ERROR;
  }
  // Reached only once the row is committed: a failed write keeps the interval's counters and uses
  // up no row number.
  t->interval = OraTraceCounters();
  ++t->row_number;
  economise(inst, &t->session_insert);
  return 0;
}

// A recognised command is replaced by a trivial query, so the caller still has a valid statement
// to run. Other text is left as it is, and so is the command when writing the row fails.
int32_t db_session_trace_command(DB_INSTANCE* inst, std::u16string* sql) {
  if (!inst || !sql || !inst->session_trace) return 0;
  std::u16string tag;
  switch (db_session_trace_parse(*sql, VYR_TRACE_MATCH_CONTAINED, &tag)) {
    case VYR_TRACE_ON:
      inst->session_trace->tag = tag;
      db_session_trace_start(inst);
      break;
    case VYR_TRACE_OFF:
      if (int32_t rc = db_session_trace_write(inst)) return rc;
      // Set after db_session_trace_write has returned, because its Suspended would otherwise
      // restore 2 over it. State 1 goes on counting without recording statements.
      inst->session_trace->state = 1;
      break;
    default:
      return 0;
  }
  *sql = u"SELECT 1 FROM DUAL";
  return 0;
}

int32_t db_session_trace_sql(DB_INSTANCE* inst) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  // Statements run while a Suspended lives find state 0 and leave here, which keeps the trace's
  // own INSERTs from recording themselves.
  if (!t || t->state != 2) return 0;
  int rc = 0;
  {
    Suspended suspended(t);
    OraCursor* c = kept(inst, &t->sql_insert, kSqlInsert);
    if (!c) return QO_DB_IO_ERROR;
    rc = c->setInt(1, 0, t->interval_id);
    if (rc == 0) rc = c->setInt(2, 0, t->statement_number);
    if (rc == 0) rc = c->setInt(3, 0, t->statement_kind);
    if (rc == 0) rc = c->setString(4, 0, t->sql_text.c_str());
    if (rc == 0) rc = c->execute();
  }
  if (rc != 0) {
    release(inst, &t->sql_insert);
    return QO_DB_IO_ERROR;
  }
  // The text is cleared and the number raised only after a successful insert, so sql_id runs 1, 2,
  // 3 without gaps within an interval.
  t->sql_text.clear();
  t->statement_kind = 0;
  ++t->statement_number;
  economise(inst, &t->sql_insert);
  return 0;
}

// Copies the cache figures into the trace but writes nothing. It must run while the caches still
// exist, and before db_session_trace_write for the figures to appear in the row.
void db_instance_close_stats(DB_INSTANCE* inst) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  const OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!t || !c) return;
  t->sp_layers = c->spatial.used;
  t->sp_cursors = c->spatial.nodes;
  t->cursors_allocated = c->spatial.nodes + c->difference.nodes + c->generic.nodes + c->points.nodes;
  // Held at 0 when the budget is exceeded: a limit of 50 with 20 open gives 30, with 60 open it
  // gives 0.
  t->cursors_free = c->cursor_limit > c->open_cached ? c->cursor_limit - c->open_cached : 0;
}

void db_session_trace_end(DB_INSTANCE* inst) {
  if (!inst || !inst->session_trace) return;
  // A failed last row is logged and not returned, and the trace is freed either way.
  if (int32_t rc = db_session_trace_write(inst))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Session trace not written (%d).\n", rc);
  db_session_trace_free(inst);
}

void db_session_trace_free(DB_INSTANCE* inst) {
  if (!inst || !inst->session_trace) return;
  OraSessionTrace* t = inst->session_trace;
  // Deleting the trace alone would destroy the cursors but leave open_cached too high, so both go
  // through release() first.
  release(inst, &t->session_insert);
  release(inst, &t->sql_insert);
  delete t;
  inst->session_trace = nullptr;
}

}  // namespace vyr::ora
