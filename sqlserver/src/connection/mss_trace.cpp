/*
 * Counts a connection's statement work while its trace is on and, at state 2, inserts statement
 * texts into the trace table. A prepare puts the masked text in a list keyed by statement handle,
 * an execute finds it there and writes a row, and a release takes it out; a direct text goes
 * through all three steps in one call. Counting and writing depend on a state other than 0, while
 * forgetting and freeing do not. Rolling the counts adds the period to the totals and starts the
 * next one.
 */
#include "connection/mss_trace.h"

#include <cctype>
#include <new>

#include "connection/mss_cli_profile.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

char16_t upper_ascii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// The word must be given in upper case, since only the text is folded. The position must not lie
// past the end of the text, or the unsigned subtraction wraps.
bool starts_nocase(std::u16string_view text, size_t at, std::u16string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper_ascii(text[at + i]) != word[i]) return false;
  return true;
}

bool contains_nocase(std::u16string_view text, std::u16string_view word) {
  for (size_t at = 0; at + word.size() <= text.size(); ++at)
    if (starts_nocase(text, at, word)) return true;
  return false;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The end of the quoted literal starting at `at` (a doubled quote stays inside).
size_t literal_end(std::u16string_view text, size_t at) {
  // For 'it''s' starting at 0, the quote at 3 is followed by another and skipped, and the one at 6
  // closes, so 7 is returned. A literal that is never closed runs to the end of the text.
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != u'\'') continue;
    if (i + 1 < text.size() && text[i + 1] == u'\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return text.size();
}

}  // namespace

int64_t db_trace_connection_commits(const DB_INSTANCE* inst) {
  return int64_t(inst->trans_commits) + int64_t(inst->cursor_commit_count);
}

namespace {

void add_counts(const MSS_TRACE_COUNTS& from, MSS_TRACE_COUNTS* to) {
  to->selects += from.selects;
  to->updates += from.updates;
  to->inserts += from.inserts;
  to->deletes += from.deletes;
  to->parses += from.parses;
  to->executes += from.executes;
  to->fetches += from.fetches;
  to->rows_fetched += from.rows_fetched;
  to->commits += from.commits;
  to->describes += from.describes;
}

// Null also while the trace writes its own row, because db_sql_trace_write sets the state to 0 for
// that time.
MSS_SESSION_TRACE* active_trace(DB_INSTANCE* inst) {
  return inst && inst->trace && inst->trace->state != 0 ? inst->trace : nullptr;
}

}  // namespace

// Leading blanks are not skipped: "select 1" gives 1, but the same text after a space gives 6.
int32_t db_sql_trace_kind(std::u16string_view sql) {
  if (starts_nocase(sql, 0, u"SELECT")) return 1;
  if (starts_nocase(sql, 0, u"UPDATE")) return 2;
  if (starts_nocase(sql, 0, u"DELETE")) return 3;
  if (starts_nocase(sql, 0, u"INSERT")) return 4;
  if (!sql.empty() && sql[0] == u'{') return 5;
  return 6;
}

std::u16string db_sql_trace_mask(std::u16string_view sql) {
  // A password procedure takes its secrets as plain arguments: none of its literals stays.
  const bool every_literal = contains_nocase(sql, u"SP_PASSWORD") || contains_nocase(sql, u"SP_ADDLOGIN") ||
                             contains_nocase(sql, u"SP_SETAPPROLE") || contains_nocase(sql, u"SP_ADDAPPROLE");
  std::u16string out;
  out.reserve(sql.size());
  bool after_password = false;  // PASSWORD [=] seen, its literal not yet
  for (size_t i = 0; i < sql.size();) {
    const char16_t c = sql[i];
    if (c == u'\'') {
      const size_t end = literal_end(sql, i);
      if (every_literal || after_password) {
        out += u"'***'";
      } else {
        // A kept literal is copied whole, so the word PASSWORD inside it does not start a masking.
        out.append(sql.substr(i, end - i));
      }
      // The flag covers one literal: in PASSWORD = 'a', NAME = 'b' only the first is replaced.
      after_password = false;
      i = end;
      continue;
    }
    // OLD_PASSWORD counts; a longer name (password_hint) does not.
    if (starts_nocase(sql, i, u"PASSWORD") && (i == 0 || !std::isalnum(sql[i - 1] & 0x7f)) &&
        (i + 8 == sql.size() || !(std::isalnum(sql[i + 8] & 0x7f) || sql[i + 8] == u'_'))) {
      out.append(sql.substr(i, 8));
      i += 8;
      after_password = true;
      continue;
    }
    // Blanks, an equals sign and the N of a national literal keep the flag, so PASSWORD = N'abc'
    // becomes PASSWORD = N'***'. Anything else ends it: in PASSWORD FROM t WHERE a = 'x' the F
    // does, and 'x' stays.
    if (after_password && !is_blank(c) && c != u'=' && !((c == u'N' || c == u'n') && i + 1 < sql.size() &&
                                                           sql[i + 1] == u'\'')) {
      after_password = false;
    }
    out += c;
    ++i;
  }
  return out;
}

int db_sql_trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT handle, int32_t cursor_id) {
  MSS_SESSION_TRACE* t = active_trace(inst);
  if (!t) return 0;
  ++t->current.parses;
  const int32_t kind = db_sql_trace_kind(sql);
  switch (kind) {
    case 1: ++t->current.selects; break;
    case 2: ++t->current.updates; break;
    case 3: ++t->current.deletes; break;
    case 4: ++t->current.inserts; break;
    default: break;
  }
  if (t->state != 2) return 0;
  // A handle can be prepared again with another text; dropping the older entry leaves one per
  // handle.
  db_sql_trace_forget(inst, handle);
  auto* s = new (std::nothrow) MSS_TRACE_STATEMENT{};
  if (!s) return QO_OUT_OF_MEMORY;
  try {
    s->text = db_sql_trace_mask(sql);
  } catch (...) {
    // The entry is not linked yet, so deleting it here leaves the list as it was.
    delete s;
    return QO_OUT_OF_MEMORY;
  }
  // Cut after masking, to fit the size db_sql_trace_write binds for the text.
  if (s->text.size() > MSS_TRACE_SQL_LEN) s->text.resize(MSS_TRACE_SQL_LEN);
  s->id = t->next_statement++;
  s->kind = kind;
  s->handle = handle;
  s->cursor_id = cursor_id;
  s->next = t->statements;
  t->statements = s;
  return 0;
}

int db_sql_trace_write(DB_INSTANCE* inst, SQLHSTMT handle) {
  MSS_SESSION_TRACE* t = active_trace(inst);
  if (!t || t->state != 2) return 0;
  const MSS_TRACE_STATEMENT* s = t->statements;
  while (s && s->handle != handle) s = s->next;
  if (!s) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Warning: could not find trace entry for given command.\n");
    // A missing entry is only logged; returning before the state is touched keeps the trace on.
    return 0;
  }
  // The trace's own statement is not traced.
  const int32_t saved = t->state;
  // The insert below may pass through the same counting points; with state 0 they do nothing.
  t->state = 0;
  static const int32_t kPairs[10] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                                     DB_CT_INTEGER, 4, DB_CT_NSTRING, MSS_TRACE_SQL_LEN + 1};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"INSERT INTO " + t->sql_table +
                                        u" (userid,sql_id,sql_type,cursor_id,sql_text)      VALUES (?,?,?,?,?)",
                                    5, kPairs, false, kCursorTrace);
  if (rc == 0) rc = cursor.setInt(1, 0, t->user_id);
  if (rc == 0) rc = cursor.setInt(2, 0, s->id);
  if (rc == 0) rc = cursor.setInt(3, 0, s->kind);
  if (rc == 0) rc = cursor.setInt(4, 0, s->cursor_id);
  if (rc == 0) rc = cursor.setWString(5, 0, s->text.c_str());
  if (rc == 0) rc = cursor.execute();
  // Taken just before the close, so the difference covers only commits made by closing this
  // cursor. With commits_seen 10 and the count going from 14 to 15, commits_seen becomes 11 and
  // the next roll reports 4.
  const int64_t before = db_trace_connection_commits(inst);
  cursor.close();
  t->commits_seen += db_trace_connection_commits(inst) - before;  // the trace's own commit
  // After a failure the state stays 0, which is how the trace is switched off.
  if (rc == 0) t->state = saved;
  return rc;
}

void db_sql_trace_forget(DB_INSTANCE* inst, SQLHSTMT handle) {
  // The state is not tested, so entries made earlier are still released once the trace is off.
  if (!inst || !inst->trace || !handle) return;
  for (MSS_TRACE_STATEMENT** at = &inst->trace->statements; *at; at = &(*at)->next) {
    if ((*at)->handle != handle) continue;
    MSS_TRACE_STATEMENT* gone = *at;
    *at = gone->next;
    delete gone;
    return;
  }
}

void db_sql_trace_executed(DB_INSTANCE* inst, SQLHSTMT handle) {
  MSS_SESSION_TRACE* t = active_trace(inst);
  if (!t) return;
  ++t->current.executes;
  if (t->state == 2) db_sql_trace_write(inst, handle);
}

void db_sql_trace_direct(DB_INSTANCE* inst, std::u16string_view sql, int32_t cursor_id) {
  MSS_SESSION_TRACE* t = active_trace(inst);
  if (!t) return;
  ++t->current.executes;
  if (t->state != 2) return;
  // A key no statement handle has: the record's own address.
  const SQLHSTMT key = reinterpret_cast<SQLHSTMT>(t);
  if (db_sql_trace_record(inst, sql, key, cursor_id) == 0) db_sql_trace_write(inst, key);
  // Runs after a failed record or write too, so the shared key is free for the next direct text.
  db_sql_trace_forget(inst, key);
}

void db_sql_trace_count_execute(DB_INSTANCE* inst) {
  if (MSS_SESSION_TRACE* t = active_trace(inst)) ++t->current.executes;
}

void db_sql_trace_count_fetch(DB_INSTANCE* inst, int32_t rows) {
  if (MSS_SESSION_TRACE* t = active_trace(inst)) {
    ++t->current.fetches;
    t->current.rows_fetched += rows;
  }
}

void db_sql_trace_count_default_cursor(DB_INSTANCE* inst) {
  if (MSS_SESSION_TRACE* t = active_trace(inst)) ++t->default_cursors;
}

MSS_TRACE_COUNTS db_trace_roll_counts(DB_INSTANCE* inst, MSS_SESSION_TRACE* t) {
  const int64_t commits = db_trace_connection_commits(inst);
  // Commits are not counted one by one: the period's number is the connection's count less the
  // count at its start.
  t->current.commits = static_cast<int32_t>(commits - t->commits_seen);
  t->commits_seen = commits;
  add_counts(t->current, &t->total);
  const MSS_TRACE_COUNTS period = t->current;
  t->current = MSS_TRACE_COUNTS{};
  return period;
}

void db_session_trace_free(DB_INSTANCE* inst) {
  if (!inst || !inst->trace) return;
  for (MSS_TRACE_STATEMENT* s = inst->trace->statements; s;) {
    // Read before the delete, which ends the entry's life.
    MSS_TRACE_STATEMENT* next = s->next;
    delete s;
    s = next;
  }
  delete inst->trace;
  // With the pointer cleared, later trace calls find no trace and a second free returns at once.
  inst->trace = nullptr;
}

}  // namespace vyr::sqlserver
