/*
 * Keeps per-session statement counters and writes them, with the statements themselves at level 2,
 * to two trace tables through the secondary connection. The state lives in inst->session_trace: a
 * start creates the tables and the record, each statement adds to the current counters, and the
 * end of a period turns them into one session row. At level 2 a statement also passes through one
 * reused PgTraceStatement, filled by the record step and then stored by the write step. While the
 * trace writes its own rows, the level is held at 0 so that they do not trace themselves.
 */
#include "statement/pg_trace.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/session_trace.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

// The names here must agree with the column list of the INSERT in db_session_trace_write. The
// leading blank separates the list from the table name put in front of it.
const char16_t kSessionColumns[] =
    u" (session_id integer, user_tag varchar(32), userid integer, start_time timestamp, selects integer, inserts "
    u"integer, updates integer, deletes integer, parses integer, executes integer, fetches integer, rows_fetched "
    u"integer, commits integer, describes integer, desc_hits integer, desc_misses integer, desc_tables integer, "
    u"desc_columns integer, num_def_cursors integer, elapsed_time integer)";
// The INSERT leaves count out, so a new row starts at 1 through the default and only the UPDATE
// for a repeated statement raises it.
const char16_t kSqlColumns[] =
    u" (vyr_id integer, sql_id integer, sql_type varchar(8), sql_text varchar(4000), num_rows integer, exec_time "
    u"double precision, count integer DEFAULT 1)";

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Folds only a to z and leaves other characters as they are, which is enough for SQL keywords.
char16_t upper_char(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// True when `s` starts with the ASCII keyword, in any case.
bool starts_with_word(const U& s, const char* word) {
  // Only the text is folded, so the keyword must be passed in capitals.
  size_t n = std::strlen(word);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (upper_char(s[i]) != char16_t(word[i])) return false;
  return true;
}

// Reads the error text and code that the failed call left in xerr, so it must run before another
// database call can replace them.
void log_failure(DB_INSTANCE* inst, const char* what, const U& table) {
  std::string name, msg;
  name = vyr::core::narrow(table.c_str());
  msg = vyr::core::narrow(inst->common.xerr.message);
  log_print(inst, 0, "db_session_trace_init:Error %s table %s (%d)Error: << %s >>\nvyr Session Trace Aborted\n\n",
            what, name.c_str(), inst->common.xerr.dbms_code, msg.c_str());
}

// The trace's own statements are not traced: the level is 0 while this lives.
class Suspended {
 public:
  // Needs an existing session_trace, and that record must outlive this object because the
  // destructor writes the saved levels back into it.
  explicit Suspended(DB_INSTANCE* inst)
      : inst_(inst), level_(inst->session_trace->level), inst_level_(inst->trace_level) {
    inst->session_trace->level = 0;
    inst->trace_level = 0;
  }
  ~Suspended() {
    inst_->session_trace->level = level_;
    inst_->trace_level = inst_level_;
  }
  // The level from before the suspension; session_trace->level itself reads 0 meanwhile.
  int32_t level() const { return level_; }

 private:
  DB_INSTANCE* inst_;
  int32_t level_, inst_level_;
};

// A trace table qualified by the user (current, else real).
int user_table(DB_INSTANCE* inst, int (*make)(DB_INSTANCE*, const VYRWCHAR*, VYRWCHAR*), VYRWCHAR* table) {
  // An empty current user name is handed on as null.
  const VYRWCHAR* user = inst->user_name;
  return make(inst, user[0] ? user : nullptr, table);
}

}  // namespace

// Adds these counters into t and leaves its own untouched, so a caller that goes on counting must
// reset them to avoid adding them twice.
void PgTraceCounters::add_to(PgTraceCounters& t) const {
  t.selects += selects, t.inserts += inserts, t.updates += updates, t.deletes += deletes, t.parses += parses;
  t.executes += executes, t.fetches += fetches, t.rows_fetched += rows_fetched, t.commits += commits;
  t.describes += describes, t.desc_hits += desc_hits, t.desc_misses += desc_misses, t.desc_tables += desc_tables;
  t.desc_columns += desc_columns, t.def_cursors += def_cursors, t.traced += traced;
}

// An answer of 0 does not prove that the trace runs: when a table could not be made, session_trace
// is null afterwards, and callers must test for that.
int db_session_trace_init(DB_INSTANCE* inst, int level) {
  if (!inst) return QO_INVALID_POINTER;
  VYRWCHAR session_table[PG_OBJECT_NAME_LEN], sql_table[PG_OBJECT_NAME_LEN];
  int rc = db_make_trace_session_table_name(inst, nullptr, session_table);
  if (rc == 0) rc = db_make_sql_trace_table_name(inst, nullptr, sql_table);
  if (rc != 0) return rc;
  if (!inst->session_trace) {
    inst->session_trace = new (std::nothrow) PgSessionTrace();
    if (!inst->session_trace) return QO_OUT_OF_MEMORY;
  }
  const bool append = env_value("VYRSERVERTRACEAPPEND") != nullptr;
  // A table that cannot be made or emptied leaves the trace off; the open goes on.
  auto fail = [&](const char* what, const U& table) {
    log_failure(inst, what, table);
    // Freeing the record resets the pointer to null, which is the sign
    // db_stream_session_trace_command looks for.
    db_session_trace_free(inst);
    return 0;
  };

  U sql = u"CREATE TABLE " + U(session_table) + kSessionColumns;
  // The CREATE doubles as the test for existence: an existing table is emptied, or kept with its
  // rows in append mode, and another error ends the start.
  rc = db_execute_direct_secondary(inst, sql.c_str(), 1, 3);
  if (rc == QO_OBJECT_EXISTS && !append) {
    U trunc = u"TRUNCATE TABLE " + U(session_table) + u" ";
    if (db_execute_direct_secondary(inst, trunc.c_str(), 1, 3) != 0) return fail("truncating", session_table);
  } else if (rc != 0 && rc != QO_OBJECT_EXISTS) {
    return fail("creating", session_table);
  }

  // Made and committed on the secondary connection, where the statements are written:
  // a table left uncommitted on the primary would be invisible there.
  sql = u"CREATE TABLE " + U(sql_table) + kSqlColumns;
  rc = db_execute_direct_secondary(inst, sql.c_str(), 1, 3);
  if (rc == QO_OBJECT_EXISTS && !append) {
    U trunc = u"TRUNCATE TABLE " + U(sql_table);
    if (db_execute_direct_secondary(inst, trunc.c_str(), 1, 3) != 0) return fail("truncating", sql_table);
  } else if (rc != 0 && rc != QO_OBJECT_EXISTS) {
    return fail("creating", sql_table);
  }

  int64_t now = 0;
  if ((rc = DB_dbms_current_time(inst, &now)) != 0) return rc;
  inst->session_trace->start_time = now;
  // Set only after the tables exist: a new record still has level 0 while they are made, so
  // db_sql_trace_record ignores those statements.
  inst->session_trace->level = level;
  inst->session_trace->first_start = 1;
  inst->trace_level = level;
  return 0;
}

// Opens a new interval at level 2, whatever the level was before. After db_session_trace_write the
// current counters are already zero, so adding them to the total here counts nothing twice.
int db_session_trace_restart(DB_INSTANCE* inst) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t) return QO_INVALID_POINTER;
  t->level = 2;
  inst->trace_level = 2;
  // Statement numbers start again at 1 in each interval.
  t->next_statement = 1;
  t->current.add_to(t->total);
  t->current = PgTraceCounters();
  // first_start is 1 only between the initialisation and the first restart, so the numbering can
  // tell the first interval from later ones.
  t->session = db_session_trace_next_interval(t->first_start != 0, t->session);
  t->first_start = 0;
  return 0;
}

// Text that is no trace command comes back unchanged with 0, so the caller can pass each statement
// through here.
int db_stream_session_trace_command(DB_INSTANCE* inst, std::u16string& sql) {
  U tag;
  const SessionTraceCommand command = db_session_trace_parse(sql, VYR_TRACE_MATCH_WHOLE, &tag);
  if (command == VYR_TRACE_OFF) return QO_FUNCTION_NOT_SUPPORTED;
  if (command != VYR_TRACE_ON) return 0;
  // Taken before the initialisation creates the record; otherwise a first start would write a row
  // for a period that never ran.
  const bool ran_before = inst->session_trace != nullptr;
  if (!inst->session_trace) {
    int rc = db_session_trace_init(inst, 2);
    if (rc != 0) return rc;
    if (!inst->session_trace) return QO_FUNCTION_NOT_SUPPORTED;  // the trace tables cannot be made
  }
  // The period that a new start ends gets its row first (switching off is refused,
  // so a start or the close is where a period ends).
  int rc = ran_before ? db_session_trace_write(inst) : 0;
  if (rc != 0) return rc;
  // The new tag is stored only after the old period's row is written, because that row carries the
  // old tag.
  wcopy(inst->session_trace->user_tag, PG_TRACE_TAG_LEN + 1, tag.c_str());
  rc = db_session_trace_restart(inst);
  if (rc != 0) return rc;
  sql = u"SELECT 1";
  return 0;
}

// Classifies and counts one statement; at level 2 it also fills the record that db_sql_trace_write
// stores. For example "  select 1" becomes "select 1", raises selects by one and gets the kind
// SELECT.
int db_sql_trace_record(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t rows, double seconds) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t || t->level == 0 || !sql) return 0;
  U text(sql);
  // Leading blanks must go first because the keyword is compared from the first character.
  size_t b = 0;
  while (b < text.size() && is_blank(text[b])) ++b;
  text.erase(0, b);
  if (t->level == 2) {
    if (!t->statement) {
      // Allocated once and reused for later statements; db_session_trace_free releases it.
      t->statement = new (std::nothrow) PgTraceStatement();
      if (!t->statement) return QO_OUT_OF_MEMORY;
    }
    if (text.size() > PG_TRACE_SQL_LEN) text.resize(PG_TRACE_SQL_LEN);
    t->statement->text = text;
    // Each recorded statement takes a number, repeats included, so stored ids can have gaps: A, A,
    // B take 1, 2 and 3, but only 1 and 3 reach the table.
    t->statement->id = t->next_statement++;
  }
  // A statement that starts with another word, such as WITH or CREATE, stays OTHER and raises none
  // of the four counters.
  const char* kind = "OTHER";
  if (starts_with_word(text, "SELECT")) ++t->current.selects, kind = "SELECT";
  else if (starts_with_word(text, "INSERT")) ++t->current.inserts, kind = "INSERT";
  else if (starts_with_word(text, "DELETE")) ++t->current.deletes, kind = "DELETE";
  else if (starts_with_word(text, "UPDATE")) ++t->current.updates, kind = "UPDATE";
  if (t->level == 2) {
    t->statement->kind = widen(kind);
    t->statement->rows = rows;
    t->statement->seconds = seconds;
  }
  return 0;
}

// Looks the text up for the current vyr_id, then inserts a row or raises the count of the one
// found. A statement run three times ends as one row with count 3, the summed exec_time and the
// num_rows of its first run.
int db_sql_trace_write(DB_INSTANCE* inst) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t || !t->statement) return 0;
  PgTraceStatement& st = *t->statement;
  VYRWCHAR table[PG_OBJECT_NAME_LEN];
  int rc = user_table(inst, db_make_sql_trace_table_name, table);
  if (rc != 0) return rc;
  Suspended suspended(inst);
  const int32_t id = db_get_current_vyr_id(inst);
  // Trailing blanks are dropped so that texts differing only there share one row. The lookup, the
  // INSERT and the UPDATE must all use this same trimmed text.
  U text = st.text;
  while (!text.empty() && is_blank(text.back())) text.pop_back();
  const std::string text8 = vyr::core::narrow(text);

  int64_t found = 0;
  if (rc == 0) {
    DBCursor cur;
    cur.useConnection(1);
    // The length is that of the narrowed text in bytes, plus one for the terminating zero.
    const PgParamDef def = {PG_CT_STRING, int32_t(text8.size() + 1)};
    U sql = u"SELECT count(*) from " + U(table) + u" where sql_text = $1 and vyr_id = " +
            widen(std::to_string(id).c_str());
    rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &def);
    if (rc == 0) rc = cur.setString(1, 0, text8.c_str());
    if (rc == 0) rc = cur.execute();
    int ind = 0;
    if (rc == 0) rc = cur.getInt64(1, &ind, &found);
  }
  if (rc == 0 && found == 0) {
    if (!st.insert) {
      st.insert = new (std::nothrow) DBCursor();
      if (!st.insert) rc = QO_OUT_OF_MEMORY;
    }
    // The cursor survives between calls and is prepared only while its state is 0; later
    // statements just bind new values and execute again.
    if (rc == 0 && st.insert->getState() == 0) {
      st.insert->useConnection(1);
      const PgParamDef defs[6] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4},  {PG_CT_STRING, 32},
                                  {PG_CT_STRING, 4000}, {PG_CT_INTEGER, 4}, {PG_CT_DOUBLE, 8}};
      U sql = u"INSERT INTO " + U(table) +
              u" (vyr_id,sql_id,sql_type,sql_text,num_rows,exec_time)  VALUES ($1,$2,$3,$4,$5,$6)";
      rc = st.insert->prepareParams(inst, nullptr, sql.c_str(), 6, defs);
    }
    std::string kind;
    kind = vyr::core::narrow(st.kind.c_str());
    if (rc == 0) rc = st.insert->setInt(1, 0, id);
    if (rc == 0) rc = st.insert->setInt(2, 0, st.id);
    if (rc == 0) rc = st.insert->setString(3, 0, kind.c_str());
    if (rc == 0) rc = st.insert->setString(4, 0, text8.c_str());
    if (rc == 0) rc = st.insert->setInt(5, 0, st.rows);
    if (rc == 0) rc = st.insert->setDouble(6, 0, st.seconds);
    if (rc == 0) rc = st.insert->execute();
  } else if (rc == 0) {
    DBCursor cur;
    cur.useConnection(1);
    const PgParamDef def = {PG_CT_STRING, int32_t(text8.size() + 1)};
    char seconds[64];
    // Seventeen significant digits are enough to carry a double through text without changing its
    // value.
    std::snprintf(seconds, sizeof seconds, "%.17g", st.seconds);
    U sql = u"UPDATE " + U(table) + u" set count  =  count + 1 , exec_time = exec_time + " + widen(seconds) +
            u"  where sql_text = $1 and vyr_id = " + widen(std::to_string(id).c_str());
    rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &def);
    if (rc == 0) rc = cur.setString(1, 0, text8.c_str());
    if (rc == 0) rc = cur.execute();
  }
  // The commit goes to the secondary connection because the cursors above ran there. It is tried
  // after a failure too, and the earlier error is the one returned.
  int crc = db_trans_commit_secondary(inst);
  return rc != 0 ? rc : crc;
}

// Takes UTF-8 text and widens it for the recorder. Executions are counted here and not in
// db_sql_trace_record, so calling that one directly leaves executes unchanged.
int db_sql_trace_statement(DB_INSTANCE* inst, const char* sql, int32_t rows, double seconds) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t || t->level == 0 || !sql) return 0;
  U text = from_utf8(std::string(sql));
  // Level 1 counts; level 2 also writes the statement.
  int rc = db_sql_trace_record(inst, text.c_str(), rows, seconds);
  ++t->current.executes;
  if (rc == 0 && t->level == 2) {
    ++t->current.traced;
    rc = db_sql_trace_write(inst);
  }
  return rc;
}

void db_session_trace_describe_stats(DB_INSTANCE* inst) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t) return;
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(&inst->common.desc_cache, &f);
  // These are assignments, not additions: the cache keeps its own running figures, and adding them
  // at each call would count them again.
  t->current.describes = f.statements;
  t->current.desc_hits = f.hits;
  t->current.desc_misses = f.dbms_describes;
  t->current.desc_tables = f.tables;
  t->current.desc_columns = f.columns;
}

int db_session_trace_write(DB_INSTANCE* inst) {
  PgSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t) return 0;
  VYRWCHAR table[PG_OBJECT_NAME_LEN];
  int rc = user_table(inst, db_make_trace_session_table_name, table);
  if (rc != 0) return rc;
  Suspended suspended(inst);
  // Has to come from the guard, since the live level is already 0 here and would always select the
  // totals below.
  const int32_t saved = suspended.level();
  int64_t now = 0;
  if ((rc = DB_dbms_current_time(inst, &now)) != 0) return rc;

  // An interval opened by the switch-on statement reports its own counters; a trace
  // that only counts reports the totals. The cache figures are taken as they stand.
  t->current.add_to(t->total);
  // With 5 selects in an earlier period and 3 in this one, level 2 reports 3 and level 1 reports
  // 8.
  const PgTraceCounters& c = saved == 2 ? t->current : t->total;
  db_session_trace_describe_stats(inst);
  const PgTraceCounters& f = t->current;
  // The order must match the INSERT's columns from selects to elapsed_time. The 16 values follow
  // four leading parameters, so they fill $5 to $20; a new counter needs a column and a marker
  // there too.
  const int64_t values[] = {c.selects,       c.inserts,       c.updates,       c.deletes,      c.parses,
                            c.executes,      c.fetches,       c.rows_fetched,  c.commits,      f.describes,
                            f.desc_hits,     f.desc_misses,   f.desc_tables,   f.desc_columns, c.def_cursors,
                            now - t->start_time};
  constexpr int kCounters = sizeof values / sizeof values[0];
  // Allows four bytes for each of the 32 tag characters and one for the terminating zero, 129 in
  // all.
  PgParamDef defs[4 + kCounters] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 4 * PG_TRACE_TAG_LEN + 1},
                                    {PG_CT_INTEGER, 4}, {PG_CT_INT64, 8}};
  for (int i = 0; i < kCounters; ++i) defs[4 + i] = {PG_CT_INT64, 8};

  // Counters wider than the table's integer columns are refused by the server, not cut.
  U sql = u"INSERT INTO " + U(table) +
          u" (session_id,user_tag,userid,start_time,selects,inserts,updates,deletes,parses,executes,fetches,"
          u"rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,desc_columns,num_def_cursors,"
          u"elapsed_time) VALUES ($1,$2,$3,to_timestamp($4),$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,"
          u"$19,$20)";
  std::string tag;
  tag = vyr::core::narrow(t->user_tag);
  DBCursor cur;
  cur.useConnection(1);
  rc = cur.prepareParams(inst, nullptr, sql.c_str(), 4 + kCounters, defs);
  if (rc == 0) rc = cur.setInt(1, 0, t->session);
  if (rc == 0) rc = cur.setString(2, tag.empty() ? 1 : 0, tag.c_str());
  if (rc == 0) rc = cur.setInt(3, 0, db_get_current_vyr_id(inst));
  // to_timestamp reads its number as seconds since 1970, so start_time is in that unit and
  // elapsed_time is a count of seconds.
  if (rc == 0) rc = cur.setInt64(4, 0, t->start_time);
  for (int i = 0; rc == 0 && i < kCounters; ++i) rc = cur.setInt64(5 + i, 0, values[i]);
  if (rc == 0) rc = cur.execute();
  // PostgreSQL refuses further statements in a failed transaction, so a failed INSERT is rolled
  // back to let the secondary connection go on.
  int crc = rc == 0 ? db_trans_commit_secondary(inst) : db_trans_rollback_secondary(inst);
  // Cleared even when the row was not written; the counts are not lost altogether, as they were
  // added to the total above.
  t->current = PgTraceCounters();
  return rc != 0 ? rc : crc;
}

// Must run while the secondary connection is still open, because the last row is written through
// it. At level 0 no row is written and the record is just freed.
void db_session_trace_end(DB_INSTANCE* inst) {
  if (!inst || !inst->session_trace) return;
  if (inst->session_trace->level > 0) {
    int rc = db_session_trace_write(inst);
    if (rc != 0) log_print(inst, 0, "db_session_trace_end: session trace row not written (%d)\n", rc);
  }
  db_session_trace_free(inst);
}

void db_session_trace_free(DB_INSTANCE* inst) {
  if (!inst || !inst->session_trace) return;
  // PgTraceStatement has no destructor that frees its cursor, so the cursor must be deleted before
  // the statement that points to it.
  if (inst->session_trace->statement) delete inst->session_trace->statement->insert;
  delete inst->session_trace->statement;
  delete inst->session_trace;
  // With the pointer null, a second call returns at once and the recording functions do nothing.
  inst->session_trace = nullptr;
  inst->trace_level = 0;
}

}  // namespace vyr::pg
