/*
 * Counts what one connection's statement layer does and writes the counts, and on request each
 * statement's text, as rows of two trace tables. The hooks for prepare, execute, fetch and commit
 * add to a current interval, which a session row rolls into the totals. The mode is the shared
 * switch: both row writers set it to 0 while they work and set it again on success, so the hooks
 * stand still meanwhile and a failed write leaves the trace off. At the end the describe figures
 * are folded in first, then the last row is written, then the statistics are freed.
 */
#include "connection/db2_session_stats.h"

#include <ctime>
#include <new>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/session_trace.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/session_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using std::u16string_view;
using vyr::common::CursorParam;

// A statement row's text: a CLOB(4K) bound as a VARCHAR of this size.
constexpr int32_t kSqlTextSize = 8000;
// Statement rows are committed in batches.
constexpr int32_t kSqlRowsPerCommit = 1000;

// Null in mode 0 as well as without statistics, so a hook that starts here does nothing while a
// row writer has the mode at 0.
Db2SessionStats* active(DB_INSTANCE* inst) {
  return inst && inst->session_stats && inst->session_stats->mode != 0 ? inst->session_stats : nullptr;
}

// The word must be given in upper case, as only the text is folded. The position must not lie
// beyond the text's end, since the subtraction below is unsigned.
bool starts_word(u16string_view text, size_t at, u16string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (vyr::core::ascii_upper(text[at + i]) != word[i]) return false;
  // Only a letter continues the word: "SELECT*" and "select 1" match SELECT, "SELECTED" does not.
  const size_t end = at + word.size();
  return end == text.size() || !(vyr::core::ascii_upper(text[end]) >= u'A' && vyr::core::ascii_upper(text[end]) <= u'Z');
}

// The pointer goes into the vector, so the next push_back or erase can invalidate it.
Db2SessionStats::Prepared* find(Db2SessionStats* t, SQLHSTMT handle) {
  for (Db2SessionStats::Prepared& p : t->prepared)
    if (p.handle == handle) return &p;
  return nullptr;
}

// Procedure calls (5) and unknown statements (0) raise no counter here; they show only in the
// parse and execute counts.
void count_kind(Db2TraceCounts* c, int32_t kind) {
  switch (kind) {
    case 1: ++c->selects; break;
    case 2: ++c->updates; break;
    case 3: ++c->inserts; break;
    case 4: ++c->deletes; break;
    default: break;
  }
}

// The interval's counts added to the totals and cleared; the interval's are returned.
Db2TraceCounts roll(Db2SessionStats* t, bool spatial) {
  // A copy, so the caller can still show the interval alone after it has gone into the totals. The
  // interval itself is reset by the callers.
  const Db2TraceCounts period = t->current;
  Db2TraceCounts& s = t->total;
  s.selects += period.selects;
  s.inserts += period.inserts;
  s.updates += period.updates;
  s.deletes += period.deletes;
  s.parses += period.parses;
  s.executes += period.executes;
  s.fetches += period.fetches;
  s.rows_fetched += period.rows_fetched;
  s.commits += period.commits;
  // The describe hits and misses are not added here: db_session_stats_fold_describe sets them in
  // the totals from the describe cache.
  s.describes += period.describes;
  if (spatial) {
    s.spatial_selects += period.spatial_selects;
    s.sp_hits += period.sp_hits;
    s.sp_misses += period.sp_misses;
  }
  return period;
}

vyr::common::CursorTime local_time(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Gives the time in the process's time zone, with the C conventions kept in the copy: months
  // from 0, years from 1900.
  localtime_r(&t, &tm);
  vyr::common::CursorTime out;
  out.tm_sec = tm.tm_sec;
  out.tm_min = tm.tm_min;
  out.tm_hour = tm.tm_hour;
  out.tm_mday = tm.tm_mday;
  out.tm_mon = tm.tm_mon;
  out.tm_year = tm.tm_year;
  out.tm_wday = tm.tm_wday;
  out.tm_yday = tm.tm_yday;
  out.tm_isdst = tm.tm_isdst;
  return out;
}

// A kept insert given up: freed, no longer counted.
void drop_insert(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, bool* prepared) {
  cursor->close();
  // The flag guards the count, so a second call on the same insert lowers nothing.
  if (*prepared) db_cache_count_cursor(inst, -1);
  *prepared = false;
}

// The rows an earlier connection with this id left: gone once the id is known.
int clear_old_rows(DB_INSTANCE* inst, Db2SessionStats* t) {
  // An id of 0 means there is nothing to delete by yet. Once done for an id, later rows skip the
  // deletes, which would otherwise remove this connection's own rows.
  if (inst->vyr_id == 0 || t->cleared_for == inst->vyr_id) return 0;
  for (const u16string* table : {&t->session_table, &t->sql_table}) {
    vyr::odbc::CliCursor st;
    int rc = st.prepare(inst, nullptr, u"DELETE FROM " + *table + u" WHERE vyr_id = " + vyr::core::widen(std::to_string(inst->vyr_id)),
                        vyr::common::CursorRole::kAutonomous);
    if (rc == 0) rc = st.execute();
    if (rc == 0) rc = st.commit();
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
  }
  // Set only after both tables are cleared; a failure in either makes the next row try both again.
  t->cleared_for = inst->vyr_id;
  return 0;
}

}  // namespace

int32_t db_sql_statement_kind(u16string_view sql) {
  size_t at = 0;
  while (at < sql.size() && (sql[at] == u' ' || sql[at] == u'\t' || sql[at] == u'\n' || sql[at] == u'\r')) ++at;
  // A brace opens the ODBC call escape, as in "{call p(?)}", so it counts as a procedure call
  // without a look at the word behind it.
  if (at < sql.size() && sql[at] == u'{') return 5;
  if (starts_word(sql, at, u"SELECT") || starts_word(sql, at, u"WITH")) return 1;
  if (starts_word(sql, at, u"UPDATE")) return 2;
  if (starts_word(sql, at, u"INSERT")) return 3;
  if (starts_word(sql, at, u"DELETE")) return 4;
  if (starts_word(sql, at, u"CALL")) return 5;
  return 0;
}

void db_session_stats_prepared(DB_INSTANCE* inst, u16string_view sql, SQLHSTMT handle) {
  Db2SessionStats* t = active(inst);
  if (!t) return;
  ++t->current.parses;
  ++t->cursors_allocated;
  try {
    // A handle seen before keeps its entry and gets the new kind and text, so there is at most one
    // entry per handle.
    Db2SessionStats::Prepared* p = find(t, handle);
    if (!p) {
      t->prepared.push_back({handle, 0, {}});
      p = &t->prepared.back();
    }
    p->kind = db_sql_statement_kind(sql);
    // The text is kept only in mode 2 to save memory. A statement prepared in mode 1 and run after
    // the trace is switched on therefore gets a row with its kind but an empty text.
    p->text = t->mode == 2 ? u16string(sql) : u16string();
  } catch (...) {
    // Without room the statement is only counted.
  }
}

void db_session_stats_forget(DB_INSTANCE* inst, SQLHSTMT handle) {
  // Tests for the statistics and not for the mode, so entries go even while the mode is 0 and a
  // handle value used again finds no old kind or text.
  if (!inst || !inst->session_stats) return;
  auto& list = inst->session_stats->prepared;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].handle == handle) {
      list.erase(list.begin() + long(i));
      ++inst->session_stats->cursors_freed;
      return;
    }
}

int db_session_stats_before_execute(DB_INSTANCE* inst, SQLHSTMT handle, u16string_view direct_sql) {
  Db2SessionStats* t = active(inst);
  if (!t || t->mode != 2) return 0;
  // A directly run statement has no entry by handle, so its kind is worked out from the text
  // given.
  if (!direct_sql.empty()) return db_session_trace_write_sql_row(inst, db_sql_statement_kind(direct_sql), direct_sql);
  const Db2SessionStats::Prepared* p = find(t, handle);
  // A handle without an entry still gets its row, with kind 0 and an empty text.
  return db_session_trace_write_sql_row(inst, p ? p->kind : 0, p ? u16string_view(p->text) : u16string_view());
}

void db_session_stats_executed(DB_INSTANCE* inst, SQLHSTMT handle) {
  Db2SessionStats* t = active(inst);
  if (!t) return;
  ++t->current.executes;
  // In mode 2 the statement's row took its kind.
  if (t->mode == 2) return;
  if (const Db2SessionStats::Prepared* p = find(t, handle)) count_kind(&t->current, p->kind);
}

// Direct execution prepares and runs in one step, so it counts as a parse and an execute.
void db_session_stats_direct(DB_INSTANCE* inst, u16string_view sql) {
  Db2SessionStats* t = active(inst);
  if (!t) return;
  ++t->current.parses;
  ++t->current.executes;
  if (t->mode != 2) count_kind(&t->current, db_sql_statement_kind(sql));
}

void db_session_stats_fetched(DB_INSTANCE* inst, int32_t rows) {
  if (Db2SessionStats* t = active(inst)) {
    ++t->current.fetches;
    t->current.rows_fetched += rows;
  }
}

void db_session_stats_committed(DB_INSTANCE* inst) {
  if (Db2SessionStats* t = active(inst)) ++t->current.commits;
}

int db_session_trace_write_sql_row(DB_INSTANCE* inst, int32_t kind, u16string_view text) {
  Db2SessionStats* t = inst ? inst->session_stats : nullptr;
  if (!t) return 0;
  // Off while the row is written, so that nothing run on the way is counted or asks for a row of
  // its own. Every error return below leaves it off.
  t->mode = 0;
  if (int rc = clear_old_rows(inst, t)) return rc;
  static const CursorParam kParams[] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4},
                                        {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, kSqlTextSize / 2}};
  vyr::odbc::CliCursor& st = t->sql_insert;
  int rc = 0;
  if (!t->sql_prepared) {
    rc = st.prepareWithParams(inst, nullptr,
                              u"INSERT INTO " + t->sql_table + u" (vyr_id,user_id,sql_id,sql_type,text) VALUES (?,?,?,?,?)",
                              kParams, vyr::common::CursorRole::kAutonomous);
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      st.close();
      return rc;
    }
    t->sql_prepared = true;
    db_cache_count_cursor(inst, 1);
  }
  // The column takes 8000 bytes, which is 4000 UTF-16 units of two bytes; a statement of 4500
  // units loses its last 500.
  const u16string kept(text.substr(0, size_t(kSqlTextSize / 2)));
  if (rc == 0) rc = st.setInt(1, 0, t->sql_vyr_id);
  if (rc == 0) rc = st.setInt(2, 0, t->user_id);
  if (rc == 0) rc = st.setInt(3, 0, t->sql_number);
  if (rc == 0) rc = st.setInt(4, 0, kind);
  if (rc == 0) rc = st.setWString(5, 0, kept.c_str());
  if (rc == 0) rc = st.execute();
  // Numbers start at 1, so rows 1 to 999 wait and row 1000 commits them with itself.
  if (rc == 0 && (t->sql_number % kSqlRowsPerCommit) == 0) rc = st.commit();
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    // A failed insert is closed and its flag cleared, so a later row would prepare it afresh.
    drop_insert(inst, &st, &t->sql_prepared);
    return QO_DB_IO_ERROR;
  }
  t->mode = 2;
  ++t->sql_number;
  // Above the cursor limit the insert is not kept; the next row prepares it again.
  if (db_cache_over_limit(inst)) drop_insert(inst, &st, &t->sql_prepared);
  return 0;
}

int db_session_trace_write_session_row(DB_INSTANCE* inst) {
  Db2SessionStats* t = inst ? inst->session_stats : nullptr;
  if (!t) return 0;
  // Remembered because it decides below between interval and totals, and is put back only after
  // the commit.
  const int32_t mode = t->mode;
  t->mode = 0;
  const vyr::common::CursorTime start = local_time(t->start_time);
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  t->elapsed = static_cast<int32_t>(now - t->start_time);
  if (int rc = clear_old_rows(inst, t)) return rc;
  vyr::odbc::CliCursor& st = t->session_insert;
  if (!t->session_prepared) {
    CursorParam params[30];
    // Integers are the rule; the tag at index 2 and the start time at index 4 are the exceptions
    // set next.
    for (CursorParam& p : params) p = {DB_CT_INTEGER, 4};
    params[2] = {DB_CT_NSTRING, int32_t(kTraceTagLen) + 1};
    params[4] = {DB_CT_DATE, 0};
    const int rc = st.prepareWithParams(
        inst, nullptr,
        u"INSERT INTO " + t->session_table +
            u" (vyr_id,session_id,user_tag,user_id,start_time,selects,inserts,updates,deletes,parse,execute,fetch,"
            u"rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,desc_columns,desc_bytes,"
            u"spatial_selects,sp_hits,sp_misses,sp_layers,sp_cursors,sp_bytes,cursors_allocated,cursors_free,"
            u"held_cursors,elapsed_time) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        params, vyr::common::CursorRole::kAutonomous);
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      st.close();
      return rc;
    }
    t->session_prepared = true;
    db_cache_count_cursor(inst, 1);
  }
  t->vyr_id = inst->vyr_id;
  // Rolled before the figures are chosen, so the totals already include this interval. With 12
  // commits before the trace went on and 3 during it, the row at stop shows 3 and the totals hold
  // 15.
  const Db2TraceCounts period = roll(t, true);
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  t->desc_tables = f.tables;
  Db2TraceCounts shown = mode == 2 ? period : t->total;
  shown.desc_misses = f.tables;
  const int32_t held = inst->statements.cursors_in_use;
  // In the order of the insert's columns. The zeros at index 2 and 4 only hold the places of the
  // tag and the start time, which the loop binds separately.
  const int32_t values[] = {t->vyr_id,        t->session,        0,
                            t->user_id,       0,                 shown.selects,
                            shown.inserts,    shown.updates,     shown.deletes,
                            shown.parses,     shown.executes,    shown.fetches,
                            shown.rows_fetched, shown.commits,   shown.describes,
                            shown.desc_hits,  shown.desc_misses, t->desc_tables,
                            t->desc_columns,  t->desc_bytes,     shown.spatial_selects,
                            shown.sp_hits,    shown.sp_misses,   t->sp_layers,
                            0,                t->sp_bytes,       t->cursors_allocated,
                            t->cursors_freed, held,              t->elapsed};
  int rc = 0;
  for (int16_t i = 0; i < 30 && rc == 0; ++i) {
    if (i == 2)
      rc = st.setWString(3, mode == 1 || t->user_tag.empty(), t->user_tag.c_str());
    else if (i == 4)
      rc = st.setDate(5, 0, &start);
    else
      rc = st.setInt(int16_t(i + 1), 0, values[i]);
  }
  if (rc == 0) rc = st.execute();
  if (rc == 0) rc = st.commit();
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    drop_insert(inst, &st, &t->session_prepared);
    return QO_DB_IO_ERROR;
  }
  // Cleared only once the row is committed; the next interval starts from zero.
  t->current = Db2TraceCounts{};
  ++t->session;
  t->mode = mode;
  if (db_cache_over_limit(inst)) drop_insert(inst, &st, &t->session_prepared);
  return 0;
}

void db_session_trace_start(DB_INSTANCE* inst) {
  Db2SessionStats* t = inst ? inst->session_stats : nullptr;
  if (!t) return;
  t->mode = 2;
  t->sql_vyr_id = inst->vyr_id;
  t->sql_number = 1;
  // What was counted before the start goes to the totals, so the traced period's row shows that
  // period alone.
  roll(t, true);
  t->current = Db2TraceCounts{};
  // The first argument is true until a session row has been written, since session starts at 1 and
  // rises with each one.
  t->user_id = db_session_trace_next_interval(t->session == 1, t->user_id);
}

// The statistics must exist: the writer returns 0 without them, and the line after it writes
// through the pointer. db_session_trace_command checks this first.
int db_session_trace_stop(DB_INSTANCE* inst) {
  if (int rc = db_session_trace_write_session_row(inst)) return rc;
  inst->session_stats->mode = 1;
  return 0;
}

namespace {

// The pseudo statements of a stream's SQL: a harmless query runs in their place.
class Db2TraceCommands final : public vyr::cli::TraceCommands {
 public:
  explicit Db2TraceCommands(DB_INSTANCE* inst) : inst_(inst) {}
  void start(const u16string& tag) override {
    // Set before the start so that the period's row carries the tag.
    inst_->session_stats->user_tag = tag;
    db_session_trace_start(inst_);
  }
  int stop() override { return db_session_trace_stop(inst_); }
  u16string_view replacement() const override { return u"SELECT 1 FROM SYSIBM.SYSDUMMY1"; }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace

int db_session_trace_command(DB_INSTANCE* inst, u16string* sql) {
  if (!inst || !inst->session_stats || !sql) return 0;
  Db2TraceCommands commands(inst);
  return vyr::cli::db_session_trace_command_run(commands, sql);
}

void db_session_stats_fold_describe(DB_INSTANCE* inst) {
  Db2SessionStats* t = inst ? inst->session_stats : nullptr;
  if (!t) return;
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  // The table count is assigned while hits and columns are added up, so a second call would count
  // those twice.
  t->desc_tables = t->total.desc_misses = f.tables;
  t->total.desc_hits += f.hits;
  t->desc_columns += f.columns;
  // The two trace inserts go at close.
  t->cursors_freed += 2;
}

void db_session_stats_end(DB_INSTANCE* inst) {
  if (!inst || !inst->session_stats) return;
  // Before the row, because the row takes its describe figures and freed cursors from what this
  // sets.
  db_session_stats_fold_describe(inst);
  if (int rc = db_session_trace_write_session_row(inst))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Session trace not written (%d).\n", rc);
  // Runs after a failed write too, so the statistics never outlive this call.
  db_session_stats_free(inst);
}

void db_session_stats_free(DB_INSTANCE* inst) {
  Db2SessionStats* t = inst ? inst->session_stats : nullptr;
  if (!t) return;
  // Off first, so that closing the two inserts is not itself counted.
  t->mode = 0;
  drop_insert(inst, &t->session_insert, &t->session_prepared);
  drop_insert(inst, &t->sql_insert, &t->sql_prepared);
  inst->session_stats = nullptr;
  delete t;
}

int db_str_is_blank(const VYRWCHAR* text) {
  if (!text) return 1;
  for (const VYRWCHAR* p = text; *p; ++p)
    if (*p != u' ' && *p != u'\t' && *p != u'\n') return 0;
  return 1;
}

}  // namespace vyr::db2
