// The state tree read from the states and lineages tables: states by id, by scan, by
// id range and by parentage, each state's lineage list from the DBMS or from the
// lineage cache a full scan loads, the tables a set of states modified, the base-state
// row, and the check that a range of states may go.
#include "vyr/cli/versioning/state_reads.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/state.h"
#include "vyr/common/where_grammar.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// Leaves both markers unset: db_state_lineage_fetch_encoded sets the lineage name and the state
// id, then runs the statement and reads it to the end.
int db_state_lineage_prepare(const StateReadPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor);
// The encoded ancestors of the state (the last id read is the state itself), cut after
// stop_id unless it is -1; -172 without a row.
int db_state_lineage_fetch_encoded(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int64_t lineage_name,
                                   int64_t state_id, int64_t stop_id, uint8_t** list, int32_t* count);
// Reads the whole lineages table into the instance's cache. The cache counts as loaded only after
// the last row has been read, so a load that fails midway is never served from.
int db_state_lineage_cache_load(const StateReadPolicy& p, DB_INSTANCE* inst);
// -1 when no cache is loaded, -172 when the lineage or the state is not in it.
int db_state_lineage_cache_get(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t lineage_name, int64_t state_id,
                               int64_t stop_id, uint8_t** list, int32_t* count);
// Gives the memory back and marks the cache unloaded; a scan still running then queries the DBMS
// for each lineage instead.
void db_state_lineage_cache_free(const StateReadPolicy& p, DB_INSTANCE* inst);
// A condition the back-end writes itself, with one BIGINT marker for `id`.
int db_state_get_where(const StateReadPolicy& p, DB_INSTANCE* inst, const char16_t* condition, int64_t id,
                       bool with_lineage, DB_STATE_INFO* out);

namespace {

constexpr int32_t kStateRowset = 100;
constexpr char16_t kStateColumns[] =
    u"SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM ";
// Only this text, in either case, makes a scan with lineages load the whole cache. Another
// condition that selects the same states, or a null one, does not.
constexpr char16_t kFullScan[] = u"1 = 1 ORDER BY state_id";

bool state_where_same_nocase(const VYRWCHAR* a, std::u16string_view b) {
  return a && vyr::core::wequal_nocase(a, b);
}

// One row of the six state columns into a zero-filled record (lineage not touched).
int read_state_row(const StateReadPolicy& p, vyr::odbc::CliCursor& c, DB_STATE_INFO* out) {
  // Whatever list pointer the record held is overwritten here without being freed, so a caller who
  // owns that list must free it first.
  std::memset(out, 0, sizeof *out);
  int null = 0;
  SQL_TIMESTAMP_STRUCT created{}, closed{};
  int rc = c.getInt64(1, &null, &out->state_id);
  if (rc == 0) rc = c.getWString(2, &null, out->owner, DB_STATE_OWNER_LEN);
  if (rc == 0) rc = c.getDate(3, &null, &created);
  // A null date leaves the 0 set by the memset, so 0 in closing_time also stands for a state with
  // no closing time.
  if (rc == 0 && !null) out->creation_time = p.seconds(created);
  if (rc == 0) rc = c.getDate(4, &null, &closed);
  if (rc == 0 && !null) out->closing_time = p.seconds(closed);
  if (rc == 0) rc = c.getInt64(5, &null, &out->lineage_name);
  if (rc == 0) rc = c.getInt64(6, &null, &out->parent_state_id);
  return rc;
}

// Copies three letters and the terminating zero. Callers set the tag last, so a record whose
// reading failed halfway does not carry it.
void state_set_tag(DB_STATE_INFO* s) { std::memcpy(s->tag, "StA", 4); }

// The ids cut as the lineage readers cut them: without the last (the state), and ending
// at the stop id when one is given.
int encode_cut(std::vector<int64_t> ids, int64_t stop_id, uint8_t** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  // This guards the pop_back below, which must not run on an empty vector.
  if (ids.empty()) return 0;
  // Relies on the ids being in ascending order and ending at the state itself, as both readers
  // supply them.
  ids.pop_back();
  // With ids 0, 3, 5, 9 the state 9 is already gone. Stop 5 is then the last id and nothing more
  // is cut, which is the case when the stop is the parent and closes the list. Stop 3 leaves 0, 3.
  // Stop -1 keeps 0, 3, 5.
  if (stop_id != -1 && !ids.empty() && ids.back() != stop_id) {
    auto at = std::find(ids.rbegin(), ids.rend(), stop_id);
    // A stop id that is not among the ancestors gives an empty list and success, not an error.
    // When it is found, at.base() points just past it, so the erase keeps the stop id itself.
    if (at == ids.rend())
      ids.clear();
    else
      ids.erase(at.base(), ids.end());
  }
  // A state without ancestors gets a null list, a count of 0 and success, so callers must not take
  // a null list for a failure.
  if (ids.empty()) return 0;
  // The count is set only after the encoding worked, so a failure leaves it at 0.
  if (int rc = vyr::common::db_lineage_encode(ids.data(), int32_t(ids.size()), list)) return rc;
  *count = int32_t(ids.size());
  return 0;
}

// A state's list for a scan: from the cache when it is loaded, else from the query.
int scan_lineage(const StateReadPolicy& p, DB_INSTANCE* inst, StateScan& scan, DB_STATE_INFO* out) {
  // No null check is needed: both scan entry points have obtained this record through p.scans
  // before a row is read. The parent id is passed as the stop, so the list ends at the parent.
  VersioningScans* all = p.scans_made(inst);
  if (all->cache.loaded)
    return db_state_lineage_cache_get(p, inst, out->lineage_name, out->state_id, out->parent_state_id,
                                      &out->lineage_list, &out->lineage_count);
  // The statement is prepared anew for each state and reset straight after, on failure too, so no
  // lineage cursor stays open between two steps.
  int rc = db_state_lineage_prepare(p, inst, &scan.lineage);
  if (rc == 0)
    rc = db_state_lineage_fetch_encoded(inst, &scan.lineage, out->lineage_name, out->state_id, out->parent_state_id,
                                        &out->lineage_list, &out->lineage_count);
  scan.lineage.reset();
  return rc;
}

// Ends the scan and frees the list of its last row, so a caller must be done with that list by
// then. The cache is shared by the state scan and the range scan: free_cache drops it for both,
// otherwise it stays loaded and is only rewound.
void scan_close(const StateReadPolicy& p, DB_INSTANCE* inst, StateScan& scan, bool free_cache) {
  scan.states.reset();
  scan.lineage.reset();
  scan.open = false;
  std::free(scan.kept);
  scan.kept = nullptr;
  if (free_cache)
    db_state_lineage_cache_free(p, inst);
  else
    p.scans_made(inst)->cache.position = 0;
}

// The row the states cursor stands on, with its lineage when asked; the scan keeps the
// list until its next step.
int scan_row(const StateReadPolicy& p, DB_INSTANCE* inst, StateScan& scan, bool with_lineage, DB_STATE_INFO* out) {
  // On failure the scan stays open and still holds the previous row's list.
  if (int rc = read_state_row(p, scan.states, out)) return rc;
  if (with_lineage) {
    int rc = scan_lineage(p, inst, scan, out);
    if (rc != 0) {
      // The record must not point at a list the scan has not taken over. The previous list stays
      // in scan.kept and is freed by a later step or by the close.
      out->lineage_list = nullptr;
      out->lineage_count = 0;
      return rc;
    }
  }
  // The old list goes only once the new row is complete. Without lineages the record's pointer is
  // null from the memset, so kept becomes null as well. The caller must neither free the list nor
  // use it after the next step.
  std::free(scan.kept);
  scan.kept = out->lineage_list;
  state_set_tag(out);
  return 0;
}

int scan_next(const StateReadPolicy& p, DB_INSTANCE* inst, StateScan& scan, bool with_lineage, DB_STATE_INFO* out) {
  if (!scan.open) return QO_SCAN_NOT_OPEN;
  int rc = scan.states.fetch();
  // The end of the rows comes through here too. It closes the scan, so the caller sees
  // QO_NO_MORE_ROWS once and QO_SCAN_NOT_OPEN on a further step.
  if (rc != 0) {
    scan_close(p, inst, scan, false);
    return rc;
  }
  return scan_row(p, inst, scan, with_lineage, out);
}

// A scan that wants lineages reads a loaded cache from its start.
int prepare_scan_lineage(const StateReadPolicy& p, DB_INSTANCE* inst) {
  // Rewinding affects speed only: when the position does not fit the wanted lineage,
  // db_state_lineage_cache_get searches for it.
  p.scans_made(inst)->cache.position = 0;
  return 0;
}

const vyr::common::WhereColumn kStateWhere[] = {
    {"state_id", vyr::common::WhereKind::integer},     {"owner", vyr::common::WhereKind::text},
    {"creation_time", vyr::common::WhereKind::time},   {"closing_time", vyr::common::WhereKind::time},
    {"lineage_name", vyr::common::WhereKind::integer}, {"parent_state_id", vyr::common::WhereKind::integer},
};

// The scan's statement from the caller's condition: read with the where grammar, its
// literals bound, never pasted.
int scan_statement(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* where, std::u16string* sql,
                   std::vector<vyr::common::WhereValue>* values) {
  *sql = kStateColumns + p.states_table(inst);
  // A null condition selects every state and adds no ORDER BY, so the order of the rows is then
  // left to the DBMS.
  if (!where) return 0;
  // The full scan text is answered before the grammar is reached, with a fixed statement and no
  // values to bind.
  if (state_where_same_nocase(where, kFullScan)) {
    *sql += u" WHERE 1 = 1 ORDER BY state_id";
    return 0;
  }
  vyr::common::WhereText w;
  // Column names come from kStateWhere. The values are handed back in w.values and are bound by
  // position in db_prepare_where_values, so their order must stay that of the markers in the
  // condition.
  if (int rc = vyr::common::db_where_parse(where, kStateWhere, std::size(kStateWhere), 0, &w, "datetime")) return rc;
  if (!w.condition.empty()) *sql += u" WHERE " + vyr::core::widen(w.condition);
  *sql += u" ORDER BY " + (w.order_by.empty() ? std::u16string(u"state_id") : vyr::core::widen(w.order_by));
  *values = std::move(w.values);
  return 0;
}

// Mode 1 opens the scan and returns the first row, mode 2 returns the next one, and mode 3 closes.
// Closing a scan that is not open succeeds.
int db_state_scan_step(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where,
                       bool with_lineage, DB_STATE_INFO* out) {
  VersioningScans* all = p.scans(inst);
  if (!all) return QO_OUT_OF_MEMORY;
  StateScan& scan = all->state;
  if (mode == 3) {
    if (scan.open) scan_close(p, inst, scan, false);
    return 0;
  }
  if (mode == 2) return scan_next(p, inst, scan, with_lineage, out);
  if (mode != 1) return QO_INVALID_PARAM_VALUE;
  // Opening over a scan that is still open drops the cache as well. If the earlier scan had
  // already ended, its cache is still loaded and serves this scan even when the condition is a
  // different one.
  if (scan.open) scan_close(p, inst, scan, true);
  std::u16string sql;
  std::vector<vyr::common::WhereValue> values;
  if (int rc = scan_statement(p, inst, where, &sql, &values)) return rc;
  int rc = 0;
  if (with_lineage) {
    // The cache is filled before the states are queried, so a failed load returns with no states
    // cursor open.
    rc = state_where_same_nocase(where, kFullScan) ? db_state_lineage_cache_load(p, inst) : prepare_scan_lineage(p, inst);
    if (rc != 0) return rc;
  }
  rc = db_prepare_where_values(inst, scan.states, sql, values, vyr::odbc::kCursorDefault);
  if (rc == 0) rc = scan.states.executeRowset(kStateRowset);
  // A statement that finds no state ends here as well: QO_NO_MORE_ROWS is returned and the scan
  // was never open.
  if (rc != 0) {
    scan.states.reset();
    all->cache.position = 0;
    return rc;
  }
  // Must come before scan_row: if the first state has no lineage rows, db_state_scan goes on with
  // mode 2, which needs an open scan.
  scan.open = true;
  return scan_row(p, inst, scan, with_lineage, out);
}

// Runs of blanks, tabs and line ends count as one separator, so no word is ever empty.
// state_list_read_id depends on this when it looks at the first character.
std::vector<std::string> state_list_words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char may hold.
bool state_list_same_word(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A decimal id of at most 18 digits, perhaps negative.
bool state_list_read_id(const std::string& w, int64_t* id) {
  // With a sign the digits start at 1, so a lone "-" fails the length test below. Eighteen digits
  // always fit in an int64_t, so stoll cannot overflow: 999999999999999999 is taken, a nineteenth
  // digit is refused.
  size_t at = w[0] == '-' ? 1 : 0;
  if (w.size() <= at || w.size() - at > 18) return false;
  for (size_t i = at; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  *id = std::stoll(w);
  return true;
}

// The lineage subquery texts this back-end writes (lineage_texts): any other text is
// refused, so a state list never carries SQL of a caller's making.
bool parse_lineage_subquery(const VYRWCHAR* text, const LineageTextForm& form, std::vector<int64_t>* values,
                            std::u16string* tail) {
  // Matching is done word by word, so the text must have blanks around its operators:
  // "l.lineage_id <= 7" is three words, while "l.lineage_id<=7" is one and is refused.
  std::vector<std::string> w = state_list_words(vyr::core::narrow(text));
  // The back-end's directive after SELECT is passed over, never copied.
  if (form.directive) {
    const std::vector<std::string> d = state_list_words(form.directive);
    // The directive is compared exactly, case included, and only directly after the first word.
    // The size test keeps the compared range inside the words.
    if (w.size() > d.size() && std::equal(d.begin(), d.end(), w.begin() + 1)) w.erase(w.begin() + 1, w.begin() + 1 + d.size());
  }
  // The null entries are the variable places: 3 is the table name, 8 the lineage name, 12 the
  // highest lineage id.
  const char* head[] = {"SELECT", "l.lineage_id", "FROM", nullptr, "l", "WHERE", "l.lineage_name", "=",
                        nullptr, "AND", "l.lineage_id", "<=", nullptr};
  // Thirteen words are the plain form. Seventeen add "AND l.lineage_id > 5" or the same with ">=",
  // which sets a lower bound.
  if (w.size() != 13 && w.size() != 17) return false;
  int64_t v[3] = {};
  int n = 0;
  for (size_t i = 0; i < 13; ++i) {
    // Place 3 is skipped here and checked below. The other two null places fill v[0] and v[1] in
    // turn, which is also the order of the markers in the tail.
    if (head[i] ? !state_list_same_word(w[i], head[i]) : (i != 3 && !state_list_read_id(w[i], &v[n++]))) return false;
  }
  // The table name is checked for its characters only and then dropped: modified_tables puts
  // p.lineages_table in its place. form.table_marks adds further permitted characters and may be
  // null.
  for (char c : w[3])
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '[' && c != ']' &&
        std::string_view(form.table_marks ? form.table_marks : "").find(c) == std::string_view::npos)
      return false;
  // From "l.lineage_name = 4 AND l.lineage_id <= 90" the values become 4 and 90. With a lower
  // bound of 70 the third value is 70, bound to the third marker.
  values->assign(v, v + 2);
  *tail = u"l.lineage_name = ? AND l.lineage_id <= ?";
  if (w.size() == 17) {
    // The operator is the one word of the caller's that reaches the statement, so it has to be one
    // of these two exact strings.
    if (!state_list_same_word(w[13], "AND") || !state_list_same_word(w[14], "l.lineage_id") || (w[15] != ">" && w[15] != ">=") ||
        !state_list_read_id(w[16], &v[2]))
      return false;
    values->push_back(v[2]);
    *tail += u" AND l.lineage_id " + vyr::core::widen(w[15]) + u" ?";
  }
  return true;
}

// "12,13": each id read as a number; anything else is no list.
bool parse_id_list(const VYRWCHAR* text, std::vector<int64_t>* ids) {
  // "12, 13" is accepted because blanks around an id are dropped. An empty text, "12,,13", "12,"
  // and "12 13" are refused, each having a piece that is not exactly one word.
  const std::string narrow = vyr::core::narrow(text);
  size_t at = 0;
  while (true) {
    const size_t comma = narrow.find(',', at);
    const std::vector<std::string> w =
        state_list_words(narrow.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    int64_t id = 0;
    if (w.size() != 1 || !state_list_read_id(w[0], &id)) return false;
    ids->push_back(id);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// Bits are only ever set, never cleared, so the caller hands in an initialised bitmap and may
// gather several lists in it.
int modified_tables(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* state_list, MUB_BITMAP* bitmap,
                    const LineageTextForm& form = {}) {
  vyr_xerr_clear(&common_state(inst)->xerr);
  if (!state_list || !bitmap) return QO_INVALID_POINTER;
  std::u16string sql = u"SELECT registration_id FROM " + p.modified_table(inst) +
                       u" WHERE state_id IN (";
  std::vector<int64_t> ids;
  std::u16string tail;
  const std::u16string text(state_list);
  // Only all-capital or all-small spelling leads to the subquery. "Select" is taken for an id list
  // and refused there.
  if (text.find(u"SELECT") != std::u16string::npos || text.find(u"select") != std::u16string::npos) {
    // Both parsers give the ids in marker order, so the preparing and binding below are the same
    // for a list and for a subquery.
    if (!parse_lineage_subquery(state_list, form, &ids, &tail)) return QO_INVALID_PARAM_VALUE;
    sql += u"SELECT l.lineage_id FROM " + p.lineages_table(inst) + u" l WHERE " + tail;
  } else {
    if (!parse_id_list(state_list, &ids)) return QO_INVALID_PARAM_VALUE;
    for (size_t i = 0; i < ids.size(); ++i) sql += i ? u",?" : u"?";
  }
  sql += u")";
  std::vector<int32_t> pairs;
  // One pair of type and length for each marker: an int64_t of 8 bytes.
  for (size_t i = 0; i < ids.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(ids.size()), pairs.data(), true, vyr::odbc::kCursorAutocommit);
  // No modified-tables table: nothing was modified.
  if (rc == QO_TABLE_NOEXIST) return 0;
  for (size_t i = 0; rc == 0 && i < ids.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, ids[i]);
  // The execute already stands on the first row, so the body runs before the first fetch. Any
  // other code, the end of the rows included, leaves the loop and is sorted out after it.
  for (rc = rc == 0 ? c.executeRowset(kStateRowset) : rc; rc == 0; rc = c.fetch()) {
    int null = 0;
    int32_t g = 0;
    if ((rc = c.getInt(1, &null, &g)) != 0) return rc;
    // Registration ids count from 1 and bits from 0: id 1 sets bit 0, id 33 sets bit 32. Ids of 0
    // or below are passed over.
    if (g > 0 && MUB_Bitmap_Set(bitmap, g - 1, 1) != 0) return QO_OUT_OF_MEMORY;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// One step of the range check: the children of a state (at most two read).
int state_children_of(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state, int64_t* child, int* count) {
  *count = 0;
  const int32_t pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT state_id, owner FROM " + p.states_table(inst) +
                                   u" WHERE parent_state_id = ?",
                               1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt64(1, 0, state);
  // Stops at two because callers only tell none, one and more apart. With a count of 2, child
  // holds the second one read and is of no use.
  for (rc = rc == 0 ? c.execute() : rc; rc == 0 && *count < 2; rc = c.fetch()) {
    int null = 0;
    if ((rc = c.getInt64(1, &null, child)) != 0) return rc;
    ++*count;
  }
  // Finding no child is a success with a count of 0, and child is then left as it was.
  return rc == QO_NO_MORE_ROWS || rc == 0 ? 0 : rc;
}

int state_has_version(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state, bool* found) {
  const int32_t pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT name FROM " + p.versions_table(inst) + u" WHERE state_id = ?", 1,
                               pairs, true, vyr::odbc::kCursorPrimary);
  // One row is enough, so nothing is fetched or read: the execute returns 0 when a version names
  // the state and QO_NO_MORE_ROWS when none does.
  if (rc == 0) rc = c.setInt64(1, 0, state);
  if (rc == 0) rc = c.execute();
  *found = rc == 0;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The last state of a range has no children.
int db_state_range_end_check(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t last) {
  int64_t child = 0;
  int count = 0;
  if (int rc = state_children_of(p, inst, last, &child, &count)) return rc;
  return count == 0 ? 0 : QO_STATE_HAS_CHILDREN;
}

// Walks from parent to child. For a chain 5, 6, 8, 11 with first 5 and last 11 it checks 6, 8 and
// 11 for versions, then that 11 has no children. The first state is only the starting point: its
// own versions are not looked at, but it must have exactly one child.
int range_delete_ok(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t first, int64_t last) {
  for (int64_t s = first;;) {
    int64_t child = 0;
    int count = 0;
    bool version = false;
    if (int rc = state_children_of(p, inst, s, &child, &count)) return rc;
    if (count == 0) return QO_STATE_NOEXIST;  // the chain ended before the last state
    // A second child means a branch leaves the range and would lose its parent.
    if (count > 1) return QO_STATE_HAS_CHILDREN;
    if (int rc = state_has_version(p, inst, child, &version)) return rc;
    if (version) return QO_STATE_USED_BY_VERSION;
    // The version check comes before this test so that the last state is covered by it too.
    if (child == last) return db_state_range_end_check(p, inst, last);
    s = child;
  }
}

}  // namespace

int db_prepare_where_values(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const std::u16string& sql,
                            const std::vector<vyr::common::WhereValue>& values, int32_t kind) {
  // All types and lengths are gathered first, because the prepare takes them together; the values
  // are set in a second pass.
  std::vector<int32_t> pairs;
  std::vector<std::u16string> texts;
  for (const auto& v : values) {
    // Integers get an empty entry so that texts[i] and values[i] stay in step in the binding loop.
    texts.push_back(v.is_integer ? u"" : vyr::core::widen(v.text));
    pairs.push_back(v.is_integer ? DB_CT_INT64 : DB_CT_NSTRING);
    // The length is counted in UTF-16 units and is at least 1, so an empty text is still described
    // with a length above zero.
    pairs.push_back(v.is_integer ? 8 : int32_t(std::max<size_t>(texts.back().size(), 1)));
  }
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs.data(), true, kind);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i)
    rc = values[i].is_integer ? c.setInt64(int16_t(i + 1), 0, values[i].integer)
                              : c.setWString(int16_t(i + 1), 0, texts[i].c_str());
  return rc;
}

// Frees only the lists kept for the two scans. The pointers are cleared so that a second call, or
// a later scan_close, frees nothing twice.
void db_versioning_scans_release(VersioningScans* scans) {
  std::free(scans->state.kept);
  std::free(scans->range.kept);
  scans->state.kept = scans->range.kept = nullptr;
}

int db_state_lineage_prepare(const StateReadPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor) {
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8};
  // The ORDER BY matters to encode_cut: with the bound on lineage_id it puts the state last and
  // its ancestors before it in ascending order.
  return cursor->prepareParamsKind(inst, nullptr,
                                   u"SELECT lineage_id FROM " + p.lineages_table(inst) +
                                       u" WHERE lineage_name = ? AND lineage_id <= ? ORDER BY lineage_id",
                                   2, pairs, true, vyr::odbc::kCursorAutocommit);
}

int db_state_lineage_fetch_encoded(DB_INSTANCE*, vyr::odbc::CliCursor* cursor, int64_t lineage_name, int64_t state_id,
                                   int64_t stop_id, uint8_t** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  int rc = cursor->setInt64(1, 0, lineage_name);
  if (rc == 0) rc = cursor->setInt64(2, 0, state_id);
  if (rc == 0) rc = cursor->executeRowset(kStateRowset);
  // Only the execute can report an empty result as a missing state. The same code from a later
  // fetch is the normal end of the list.
  if (rc == QO_NO_MORE_ROWS) return QO_STATE_NOEXIST;
  try {
    std::vector<int64_t> ids;
    for (; rc == 0; rc = cursor->fetch()) {
      int null = 0;
      int64_t id = 0;
      if ((rc = cursor->getInt64(1, &null, &id)) != 0) break;
      ids.push_back(id);
    }
    // A read that broke off must not be encoded, since a shortened list would look like a complete
    // one.
    if (rc != QO_NO_MORE_ROWS) return rc;
    return encode_cut(std::move(ids), stop_id, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_state_lineage_cache_load(const StateReadPolicy& p, DB_INSTANCE* inst) {
  VersioningScans* all = p.scans(inst);
  if (!all) return QO_OUT_OF_MEMORY;
  LineageCache& cache = all->cache;
  // Cleared and marked unloaded before the query runs, so a failure cannot leave old rows in use.
  cache.names.clear();
  cache.ids.clear();
  cache.loaded = false;
  cache.position = 0;
  vyr::odbc::CliCursor c;
  // The order by name and then id is a condition of db_state_lineage_cache_get, which searches the
  // names by halves and takes each lineage as one ascending run.
  int rc = c.prepareAndExecuteRowset(inst, nullptr,
                                     u"SELECT lineage_name,lineage_id FROM " + p.lineages_table(inst) +
                                         u" ORDER BY lineage_name,lineage_id",
                                     vyr::odbc::kCursorDefault, kStateRowset);
  try {
    for (; rc == 0; rc = c.fetch()) {
      int null = 0;
      int64_t name = 0, id = 0;
      if ((rc = c.getInt64(1, &null, &name)) != 0 || (rc = c.getInt64(2, &null, &id)) != 0) break;
      cache.names.push_back(name);
      cache.ids.push_back(id);
    }
  } catch (const std::bad_alloc&) {
    db_state_lineage_cache_free(p, inst);
    return QO_OUT_OF_MEMORY;
  }
  // An empty table also ends with QO_NO_MORE_ROWS and gives a loaded but empty cache, in which
  // every lookup answers QO_STATE_NOEXIST.
  if (rc != QO_NO_MORE_ROWS) return rc;
  cache.loaded = true;
  return 0;
}

int db_state_lineage_cache_get(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t lineage_name, int64_t state_id,
                               int64_t stop_id, uint8_t** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  VersioningScans* all = p.scans_made(inst);
  if (!all || !all->cache.loaded) return QO_FAILURE;
  LineageCache& cache = all->cache;
  // Lineages come in name order: the one served last is the place to start from.
  size_t first = cache.position < cache.names.size() && cache.names[cache.position] == lineage_name
                     ? cache.position
                     : size_t(std::lower_bound(cache.names.begin(), cache.names.end(), lineage_name) -
                              cache.names.begin());
  if (first == cache.names.size() || cache.names[first] != lineage_name) return QO_STATE_NOEXIST;
  // The position must always be the first entry of a lineage, never one inside it, because the
  // list copied below starts there.
  cache.position = first;
  size_t at = first;
  while (at < cache.names.size() && cache.names[at] == lineage_name && cache.ids[at] < state_id) ++at;
  // The state must itself be in the run. With ids 0, 3, 7 in the lineage, state 5 stops at 7 and
  // is answered as missing.
  if (at == cache.names.size() || cache.names[at] != lineage_name || cache.ids[at] != state_id)
    return QO_STATE_NOEXIST;
  try {
    // The range includes the state, hence the + 1, because encode_cut takes the last id off again.
    std::vector<int64_t> ids(cache.ids.begin() + std::ptrdiff_t(first), cache.ids.begin() + std::ptrdiff_t(at) + 1);
    return encode_cut(std::move(ids), stop_id, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_state_lineage_cache_free(const StateReadPolicy& p, DB_INSTANCE* inst) {
  VersioningScans* all = p.scans_made(inst);
  if (!all) return;
  LineageCache& cache = all->cache;
  // Swapping with an empty vector returns the memory, which clear alone does not promise.
  std::vector<int64_t>().swap(cache.names);
  std::vector<int64_t>().swap(cache.ids);
  cache.loaded = false;
  cache.position = 0;
}

int db_state_get_where(const StateReadPolicy& p, DB_INSTANCE* inst, const char16_t* condition, int64_t id,
                       bool with_lineage, DB_STATE_INFO* out) {
  const int32_t pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               kStateColumns + p.states_table(inst) + u" WHERE " + condition, 1, pairs,
                               true, vyr::odbc::kCursorAutocommit);
  if (rc == 0) rc = c.setInt64(1, 0, id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_STATE_NOEXIST;
  if (rc == 0) rc = read_state_row(p, c, out);
  // The states cursor is released before the lineage is queried, so the two are not open at the
  // same time.
  c.reset();
  if (rc != 0) return rc;
  if (with_lineage) {
    vyr::odbc::CliCursor lineage;
    rc = db_state_lineage_prepare(p, inst, &lineage);
    // The list returned here is not kept by any scan: the caller owns it and releases it with
    // free.
    if (rc == 0)
      rc = db_state_lineage_fetch_encoded(inst, &lineage, out->lineage_name, out->state_id, out->parent_state_id,
                                          &out->lineage_list, &out->lineage_count);
    if (rc != 0) return rc;
  }
  state_set_tag(out);
  return 0;
}

namespace {

// Reads a whole state row just to learn whether one matches. No match is a success with the flag
// at 0; on other errors the flag is 0 as well, so the return code has to be looked at first.
int state_flag(const StateReadPolicy& p, DB_INSTANCE* inst, const std::u16string& condition, int64_t id, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  DB_STATE_INFO s;
  int rc = db_state_get_where(p, inst, condition.c_str(), id, false, &s);
  if (rc == 0) *flag = 1;
  return rc == QO_STATE_NOEXIST ? 0 : rc;
}

}  // namespace

int db_state_get_by_id(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return db_state_get_where(p, inst, u"state_id = ?", state_id, with_lineage != 0, out);
}

int db_state_has_children(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return state_flag(p, inst, u"parent_state_id = ?", state_id, flag);
}

int db_state_has_versions(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  // Checked here as well as in state_flag because the instance is already used to build the
  // condition.
  if (!inst) return QO_INVALID_POINTER;
  // The condition runs against the states table, which is why the versions are reached through a
  // subquery.
  return state_flag(p, inst, u"state_id IN (SELECT state_id FROM " + p.versions_table(inst) +
                              u" WHERE state_id = ?)",
                    state_id, flag);
}

int db_state_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  int rc = db_state_scan_step(p, inst, mode, where, with_lineage != 0, out);
  // A state whose lineage went meanwhile is skipped.
  while (rc == QO_STATE_NOEXIST && mode != 3) rc = db_state_scan_step(p, inst, 2, where, with_lineage != 0, out);
  return rc;
}

int db_state_range_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  VersioningScans* all = p.scans(inst);
  if (!all) return QO_OUT_OF_MEMORY;
  StateScan& scan = all->range;
  if (mode == 3) {
    if (scan.open) scan_close(p, inst, scan, false);
    return 0;
  }
  if (mode == 2) return scan_next(p, inst, scan, with_lineage != 0, out);
  if (mode != 1) return QO_INVALID_PARAM_VALUE;
  // The lineage cache is dropped here too, even if a state scan is using it; that scan then falls
  // back to querying each lineage.
  if (scan.open) scan_close(p, inst, scan, true);
  int rc = with_lineage ? prepare_scan_lineage(p, inst) : 0;
  if (rc != 0) return rc;
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  // Both bounds are exclusive: low 10 and high 14 can return 11, 12 and 13. Swapped or adjacent
  // bounds match nothing and give QO_NO_MORE_ROWS.
  rc = scan.states.prepareParamsKind(inst, nullptr,
                                     kStateColumns + p.states_table(inst) +
                                         u" WHERE state_id > ? AND state_id < ? AND lineage_name = ? ORDER BY state_id",
                                     3, pairs, true, vyr::odbc::kCursorAutocommit);
  if (rc == 0) rc = scan.states.setInt64(1, 0, low);
  if (rc == 0) rc = scan.states.setInt64(2, 0, high);
  if (rc == 0) rc = scan.states.setInt64(3, 0, lineage_name);
  if (rc == 0) rc = scan.states.executeRowset(kStateRowset);
  if (rc != 0) {
    scan_close(p, inst, scan, false);
    return rc;
  }
  scan.open = true;
  // A state whose lineage is missing is reported to the caller as QO_STATE_NOEXIST with the scan
  // still open, whereas db_state_scan moves on to the next row.
  return scan_row(p, inst, scan, with_lineage != 0, out);
}

int db_state_parentage_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  if (!inst || (mode != 3 && (!state_id || !parent_id))) return QO_INVALID_POINTER;
  VersioningScans* all = p.scans(inst);
  if (!all) return QO_OUT_OF_MEMORY;
  vyr::odbc::CliCursor& c = all->parentage;
  int rc = 0;
  if (mode == 3) {
    c.reset();
    all->parentage_open = false;
    return 0;
  }
  if (mode == 1) {
    if (all->parentage_open) c.reset();
    // Cleared before the new query, so that a failed open leaves the scan closed.
    all->parentage_open = false;
    rc = c.prepareAndExecuteRowset(inst, nullptr,
                                   u"SELECT state_id, parent_state_id FROM " + p.states_table(inst) +
                                       u" ORDER BY state_id",
                                   vyr::odbc::kCursorDefault, kStateRowset);
    if (rc == 0) all->parentage_open = true;
  } else if (mode == 2) {
    if (!all->parentage_open) return QO_SCAN_NOT_OPEN;
    rc = c.fetch();
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  int null = 0;
  if (rc == 0) rc = c.getInt64(1, &null, state_id);
  if (rc == 0) rc = c.getInt64(2, &null, parent_id);
  // Reaching the end closes the scan like an error does, so a further step gives QO_SCAN_NOT_OPEN
  // until mode 1 opens it again.
  if (rc != 0) {
    c.reset();
    all->parentage_open = false;
  }
  return rc;
}

int db_state_lineage_get(const StateReadPolicy& p, DB_INSTANCE* inst, DB_STATE_INFO* state) {
  if (!inst || !state) return QO_INVALID_POINTER;
  // The record must own its list or hold null. A list still kept by a scan must not be passed in,
  // as the scan would free it a second time.
  std::free(state->lineage_list);
  state->lineage_list = nullptr;
  state->lineage_count = 0;
  vyr::odbc::CliCursor c;
  int rc = db_state_lineage_prepare(p, inst, &c);
  if (rc == 0)
    rc = db_state_lineage_fetch_encoded(inst, &c, state->lineage_name, state->state_id, -1, &state->lineage_list,
                                        &state->lineage_count);
  return rc;
}

int db_state_list_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* state_list,
                                        MUB_BITMAP* bitmap) {
  if (!inst) return QO_INVALID_POINTER;
  // Without a form there is no directive to pass over, and table names may hold only letters,
  // digits, underscores, dots and square brackets.
  return modified_tables(p, inst, state_list, bitmap);
}

int db_state_list_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* state_list,
                                        MUB_BITMAP* bitmap, const LineageTextForm& form) {
  if (!inst) return QO_INVALID_POINTER;
  return modified_tables(p, inst, state_list, bitmap, form);
}

int db_state_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap) {
  if (!inst || !state) return QO_INVALID_POINTER;
  // A single id is a list of one, so this takes the same path as a caller's list.
  const std::u16string id = vyr::core::widen(std::to_string(state->state_id));
  return modified_tables(p, inst, id.c_str(), bitmap);
}

int db_state_range_delete_ok(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t first, int64_t last) {
  if (!inst) return QO_INVALID_POINTER;
  return range_delete_ok(p, inst, first, last);
}

}  // namespace vyr::cli
