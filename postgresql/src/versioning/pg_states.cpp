/*
 * Reads and changes the rows of the states table and their lineages, nearly always on connection
 * 1, whose transaction each call ends when its work is done. The scans are the exception: they
 * keep their cursors, open flags and last lineage list in the PgVersioningScans of the instance,
 * so mode 1 must open a scan before mode 2 can step it, and mode 3 closes it early. Rows pass
 * through one fill routine, and a lineage comes from a cache when one is loaded, otherwise from a
 * query. Deletes, trims, updates and most inserts run server functions whose result is checked
 * before the commit.
 */
#include "versioning/pg_states.h"

#include <unistd.h>

#include <cctype>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_dbms.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_versioning_util.h"
#include "versioning/pg_where.h"
#include "connection/pg_error.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/lineage_ids.h"

namespace vyr::pg {
namespace {

// The order is fixed: fill_state_info reads these columns by position, 1 for state_id to 6 for
// parent_state_id. A column added or moved here needs the same change there.
const char* const kStateColumns = "state_id,owner,creation_time,closing_time,lineage_name,parent_state_id";

// The columns that db_where_parse is given for the where text of S_state_scan, each with the kind
// of value it is compared with.
const PgWhereColumn kStateWhere[] = {
    {"state_id", PgWhereKind::integer},   {"owner", PgWhereKind::text},
    {"creation_time", PgWhereKind::time}, {"closing_time", PgWhereKind::time},
    {"lineage_name", PgWhereKind::integer}, {"parent_state_id", PgWhereKind::integer},
};

const PgParamDef kStateI64 = {PG_CT_INT64, 8};
const PgParamDef kStateI32 = {PG_CT_INTEGER, 4};

// Must run before the cursor is prepared. Work done through such a cursor is ended by
// db_trans_commit_secondary or db_trans_rollback_secondary, not by db_trans_commit.
void state_secondary(DBCursor& cur) {
  cur.useConnection(1);
  cur.disableSavepoint();
}

std::string states_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_states"); }

// Zeroes the lineage_list pointer without freeing it, so whoever owns an older list must release
// it or hold another pointer to it. The four bytes copied are the three letters of the tag and its
// ending zero.
void clear_state_info(DB_STATE_INFO* s) {
  std::memset(s, 0, sizeof *s);
  std::memcpy(s->tag, "StA", 4);
}

// Leaves the lineage empty; callers add it afterwards. A NULL timestamp keeps the 0 of the clear,
// so a closing_time of 0 means that the state is not closed, which is how state_create and the
// update call read it too.
void fill_state_info(DB_INSTANCE* inst, DBCursor& cur, DB_STATE_INFO* s) {
  clear_state_info(s);
  int ind = 0;
  PgTime t;
  cur.getInt64(1, &ind, &s->state_id);
  cur.getWString(2, &ind, s->owner, DB_STATE_OWNER_LEN);
  db_wstr_to_lower(inst, s->owner, DB_STATE_OWNER_LEN);
  if (cur.getTimestamp(3, &ind, &t) == 0 && !ind) s->creation_time = db_pgtime_to_epoch(t);
  if (cur.getTimestamp(4, &ind, &t) == 0 && !ind) s->closing_time = db_pgtime_to_epoch(t);
  cur.getInt64(5, &ind, &s->lineage_name);
  cur.getInt64(6, &ind, &s->parent_state_id);
}

}  // namespace

// Prepared apart from its execution so that a scan can run it again for each row. The rows are the
// lineage's ids up to and including the state, ascending: for ids 0, 5, 9, 12 and state 9 it
// yields 0, 5, 9.
int S_lineage_query_prepare(DB_INSTANCE* inst, DBCursor& cur) {
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string sql = from_utf8("SELECT lineage_id FROM " + db_systab_name(inst, "vyr_state_lineages") +
                                 " WHERE lineage_name = $1 AND lineage_id <= $2 ORDER BY lineage_id");
  const PgParamDef defs[2] = {{PG_CT_INT64, 8}, {PG_CT_INT64, 8}};
  return cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
}

// Expects a cursor from S_lineage_query_prepare. On success the caller owns *list, to be released
// with std::free; until the encoding at the end it stays null with a count of 0, so an early error
// leaves nothing to free.
int S_lineage_fetch_list(DB_INSTANCE*, DBCursor& cur, int64_t lineage, int64_t state, int64_t parent, uint8_t** list,
                         int32_t* count) {
  *list = nullptr;
  *count = 0;
  int rc = cur.setInt64(1, 0, lineage);
  if (rc == 0) rc = cur.setInt64(2, 0, state);
  if (rc == 0) rc = cur.executeRowset(100);
  // No row at all means that the lineage has no entry at or below this state.
  if (rc == QO_NO_MORE_ROWS) return QO_STATE_NOEXIST;
  std::vector<int64_t> ids;
  rc = vyr::common::db_fetch_ids(cur, rc, &ids);
  // Here the end of the rows is the success case, as all ids have then been collected. Any other
  // code goes back to the caller before something is encoded.
  if (rc != QO_NO_MORE_ROWS) return rc;
  int32_t n = 0;
  // The cut sets n, the number of ids that are encoded, from the ids and the parent.
  db_lineage_cut(ids.data(), int32_t(ids.size()), parent, &n);
  *count = n;
  return db_lineage_encode(ids.data(), n, list);
}

// Fills two parallel arrays, names and ids, in which entry i of both belongs to one row. The sort
// by name and then id is what S_lineage_cache_get_list relies on for its neighbour-by-neighbour
// search.
int S_lineage_cache_load(DB_INSTANCE* inst) {
  PgVersioningScans* s = db_versioning_scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  PgLineageCache& c = s->cache;
  c = PgLineageCache{};
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string sql = from_utf8("SELECT lineage_name,lineage_id FROM " + db_systab_name(inst, "vyr_state_lineages") +
                                 " ORDER BY lineage_name,lineage_id");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  // A failed prepare enters with a non-zero rc, so the body is skipped and the code is handled
  // with the fetch errors below.
  for (rc = rc == 0 ? cur.executeRowset(100) : rc; rc == 0; rc = cur.fetch()) {
    int ind = 0;
    int64_t name = 0, id = 0;
    cur.getInt64(1, &ind, &name);
    cur.getInt64(2, &ind, &id);
    c.names.push_back(name);
    c.ids.push_back(id);
  }
  cur.close();
  // A partly read table would make existing states look missing, so anything but a full read
  // empties the cache again.
  if (rc != QO_NO_MORE_ROWS) {
    c = PgLineageCache{};
    return rc;
  }
  // Set last, after every row is in. An empty table also gives a valid cache, which then answers
  // QO_STATE_NOEXIST and not QO_FAILURE.
  c.valid = true;
  return 0;
}

// QO_FAILURE says that no cache is loaded and the caller should query; QO_STATE_NOEXIST is a real
// answer. With names 3,3,3,8 and ids 0,5,9,12, lineage 3 and state 9 give p = 0 and q = 2, so the
// ids 0,5,9 go to the cut. On success the caller owns *list.
int S_lineage_cache_get_list(DB_INSTANCE* inst, int64_t lineage, int64_t state, int64_t parent, uint8_t** list,
                             int32_t* count) {
  *list = nullptr;
  *count = 0;
  PgVersioningScans* s = inst->versioning_scans;
  if (!s || !s->cache.valid) return QO_FAILURE;
  PgLineageCache& c = s->cache;
  const size_t n = c.names.size();
  if (n == 0) return QO_STATE_NOEXIST;
  // Scans ask in state order, so the search starts where the last one ended.
  size_t p = c.position < n ? c.position : n - 1;
  // Entries are sorted by lineage name, so one comparison tells which way to walk. Both loops stop
  // at the array's ends, and the test after them tells a hit from a gap.
  if (c.names[p] > lineage) {
    while (p > 0 && c.names[p] > lineage) --p;
  } else if (c.names[p] < lineage) {
    while (p + 1 < n && c.names[p] < lineage) ++p;
  }
  if (c.names[p] != lineage) return QO_STATE_NOEXIST;
  while (p > 0 && c.names[p - 1] == lineage) --p;  // the lineage's first entry
  // Kept at the lineage's first entry, so the next state of the same lineage is found without
  // walking back.
  c.position = p;
  size_t q = p;
  while (q + 1 < n && c.names[q + 1] == lineage && c.ids[q] < state) ++q;
  // The walk stops at the first id not below the state. For ids 0,5,9 and state 7 it stops at 9,
  // which is no match: the state itself must be in its lineage.
  if (c.ids[q] != state) return QO_STATE_NOEXIST;
  std::vector<int64_t> ids(c.ids.begin() + std::ptrdiff_t(p), c.ids.begin() + std::ptrdiff_t(q) + 1);
  int32_t kept = 0;
  db_lineage_cut(ids.data(), int32_t(ids.size()), parent, &kept);
  *count = kept;
  return db_lineage_encode(ids.data(), kept, list);
}

// Empties the cache only; the cursors and lists of the scans stay as they are.
void S_lineage_cache_free(DB_INSTANCE* inst) {
  if (inst && inst->versioning_scans) inst->versioning_scans->cache = PgLineageCache{};
}

namespace {

// One state by a fixed condition with one 64-bit value; the bookkeeping transaction ends
// here, in the read's own round trip when no lineage read follows it.
std::string state_by_id_sql(DB_INSTANCE* inst) {
  // Must give exactly the text that get_by_where builds for "state_id = $1", since that function
  // compares the two strings to recognise a read by id.
  return std::string("SELECT ") + kStateColumns + " FROM " + states_table(inst) + " WHERE state_id = $1";
}

// Has the plain signature that get_by_where stores in state_row_last_take, next to the id and text
// of the last read by id.
void take_state_row_ahead(DB_INSTANCE* inst, const PGresult* r) {
  inst->state_row_ahead.answer(r);
}

// The row asked for ahead for a read of state `id` by `sql`, handed over once; null when
// it does not serve. A read with its lineage takes it only in the transaction it was
// read in, where the lineage's rows then follow, as they follow the row's own read.
PGresult* state_row_ahead_take(DB_INSTANCE* inst, const std::string& sql, int64_t id, bool with_lineage) {
  PgRowsAhead& a = inst->state_row_ahead;
  PGresult* rows = nullptr;
  // The row serves only while the send counter still has the value kept with it, and only for the
  // same SQL text and the same single value, such as "7" for state 7. The last test adds the
  // same-transaction rule for reads with a lineage.
  if (a.sent && a.answered && a.secondary_at == inst->secondary_sends && a.sql == sql &&
      a.values == std::vector<std::string>{std::to_string(id)} &&
      (!with_lineage || inst->state_row_ahead_serial == inst->trans_serial[1]))
    rows = a.rows.release();
  // Runs whether or not the row served, which is what makes it a single use. The rows must be
  // released from their holder before this, so that the drop no longer reaches them.
  db_state_row_ahead_drop(inst);
  return rows;
}

// Tries the row asked for ahead first and sends a query only when there is none. With a lineage,
// out->lineage_list belongs to the caller on success. A missing row comes back as
// QO_STATE_NOEXIST.
int get_by_where(DB_INSTANCE* inst, const char* where, int64_t id, int with_lineage, DB_STATE_INFO* out) {
  // Taken before anything is sent here, because db_rows_ahead_keep_through_read below compares
  // against the state before this read.
  const int64_t before = inst ? inst->secondary_sends : -1;
  const std::string text = std::string("SELECT ") + kStateColumns + " FROM " + states_table(inst) + " WHERE " + where;
  DBCursor cur;
  int rc = 0;
  PGresult* ahead = state_row_ahead_take(inst, text, id, with_lineage != 0);
  if (ahead) {
    // Read in the registration read's round trip, in the transaction begun after it,
    // which the next end on the secondary ends (in a query's set-up the registry rows'
    // read beside it; a lineage read below ends it here).
    rc = cur.adoptRows(inst, ahead);
  } else {
    state_secondary(cur);
    cur.prepareAtFirstExecute();  // read once: parsed with its execution
    // Without a lineage this is the last statement of the transaction, so the commit can travel
    // with it. With one, the transaction has to stay open for the second query.
    if (!with_lineage) cur.commitWithExecution();
    std::u16string sql = from_utf8(text);
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, &kStateI64);
    if (rc == 0) rc = cur.setInt64(1, 0, id);
    if (rc == 0) rc = cur.execute();
    // Remembers what was read and who takes the answer, but only for a successful read by id that
    // went to the server; an adopted row leaves these fields alone.
    if (rc == 0 && text == state_by_id_sql(inst)) {
      inst->state_row_last = id;
      inst->state_row_last_sql = text;
      inst->state_row_last_take = take_state_row_ahead;
    }
  }
  if (rc == 0) fill_state_info(inst, cur, out);
  cur.close();
  // Runs before the commit below, so the row and its lineage are read in one transaction.
  if (rc == 0 && with_lineage) {
    DBCursor lc;
    rc = S_lineage_query_prepare(inst, lc);
    if (rc == 0)
      rc = S_lineage_fetch_list(inst, lc, out->lineage_name, out->state_id, out->parent_state_id, &out->lineage_list,
                         &out->lineage_count);
  }
  // A commit that already went with the execution must not be sent again, and an adopted row
  // without a lineage leaves its transaction to the next end on this connection. From here on the
  // pointer serves as a flag; the cursor has adopted the rows.
  const bool ended = cur.committedWithExecution() || (ahead && !with_lineage);
  int crc = ended ? 0 : db_trans_commit_secondary(inst);
  db_rows_ahead_keep_through_read(inst, before);  // a state's row changes nothing
  // Translated only now, so that a missing state still ends the transaction first. A read error
  // takes precedence over a commit error.
  if (rc == QO_NO_MORE_ROWS) return QO_STATE_NOEXIST;
  return rc != 0 ? rc : crc;
}

// A count by one 64-bit value; *flag 1 when above 0.
int exists(DB_INSTANCE* inst, const std::string& sql, int64_t id, int32_t* flag) {
  *flag = 0;
  // Used with count queries. Should no row arrive, n stays 0 and the flag says no.
  DBCursor cur;
  state_secondary(cur);
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), 1, &kStateI64);
  if (rc == 0) rc = cur.setInt64(1, 0, id);
  if (rc == 0) rc = cur.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0) cur.getInt64(1, &ind, &n);
  cur.close();
  db_trans_commit_secondary(inst);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  *flag = n > 0 ? 1 : 0;
  return 0;
}

// A scan row with its lineage; the list handed out last is freed.
int scan_row(DB_INSTANCE* inst, DBCursor& cur, DBCursor& lineage, bool with_lineage, uint8_t** kept,
             DB_STATE_INFO* out) {
  // The fill comes first because it overwrites the old lineage pointer in *out; the scan's own
  // copy in *kept is then freed. The list therefore belongs to the scan and is valid until its
  // next step or close, and a caller must not free it.
  fill_state_info(inst, cur, out);
  std::free(*kept);
  *kept = nullptr;
  if (!with_lineage) return 0;
  // Only QO_FAILURE, meaning no cache, leads to the query. A QO_STATE_NOEXIST from the cache is
  // passed on as it is.
  int rc = S_lineage_cache_get_list(inst, out->lineage_name, out->state_id, out->parent_state_id,
                                    &out->lineage_list, &out->lineage_count);
  if (rc == QO_FAILURE)
    rc = S_lineage_fetch_list(inst, lineage, out->lineage_name, out->state_id, out->parent_state_id,
                              &out->lineage_list, &out->lineage_count);
  *kept = out->lineage_list;
  return rc;
}

void scan_close(DB_INSTANCE* inst, DBCursor& cur, DBCursor& lineage, bool& open, bool& lineage_ready,
                uint8_t** kept, bool failed) {
  // Both cursors are closed before the transaction ends. The list in *kept goes too, so the
  // lineage last handed to the caller is no longer valid after a close.
  cur.close();
  lineage.close();
  std::free(*kept);
  *kept = nullptr;
  open = false;
  lineage_ready = false;
  if (failed)
    db_trans_rollback_secondary(inst);
  else
    db_trans_commit_secondary(inst);
}

// After an execute or fetch: a row, or the end / a failure that closes the scan.
int state_scan_step(DB_INSTANCE* inst, int rc, DBCursor& cur, DBCursor& lineage, bool& open, bool& lineage_ready,
              uint8_t** kept, bool with_lineage, DB_STATE_INFO* out) {
  if (rc == 0) {
    open = true;
    rc = scan_row(inst, cur, lineage, with_lineage, kept, out);
    // A state whose lineage went meanwhile answers -172 and keeps the scan open.
    if (rc == 0 || rc == QO_STATE_NOEXIST) return rc;
  }
  // Reaching the end commits and any other code rolls back. The code is returned unchanged, so the
  // caller sees QO_NO_MORE_ROWS once, and a further mode 2 gets QO_SCAN_NOT_OPEN.
  scan_close(inst, cur, lineage, open, lineage_ready, kept, rc != QO_NO_MORE_ROWS);
  return rc;
}

// Only prepares, in spite of its name; binding and executing are left to the caller. defs may be
// null when n is 0.
int run_fn(DB_INSTANCE* inst, DBCursor& cur, const std::string& sql, int n, const PgParamDef* defs) {
  std::u16string w = from_utf8(sql);
  return cur.prepareWithParams(inst, nullptr, w.c_str(), n, defs);
}

// Runs "SELECT fn($1..$8)" of the state delete over the ids, eight at a time, from the
// last id to the first; every group's answer is examined.
int delete_list(DB_INSTANCE* inst, DBCursor& cur, const int64_t* ids, int32_t count) {
  // State 0 is never passed to the delete. This test saves the prepare when it is the whole list,
  // and the loop below skips it in longer lists.
  if (count == 1 && ids[0] == 0) return 0;
  const PgParamDef defs[8] = {kStateI64, kStateI64, kStateI64, kStateI64, kStateI64, kStateI64, kStateI64, kStateI64};
  int rc = run_fn(inst, cur, "SELECT " + db_systab_name(inst, "VYR_state_def_delete") + " ($1,$2,$3,$4,$5,$6,$7,$8)",
                  8, defs);
  if (rc != 0) return rc;
  int slot = 0;
  // The statement can succeed while the function's integer answer reports a failure, so both are
  // checked for each group.
  auto execute = [&]() {
    int r = cur.execute();
    if (r != 0) return r;
    int32_t v = 0;
    int ind = 0;
    cur.getInt(1, &ind, &v);
    return db_function_result(v);
  };
  // Ten ids 1 to 10 make two calls: the first gets 10 down to 3, the second 2 and 1 followed by
  // six fillers.
  for (int32_t i = count - 1; i >= 0; --i) {
    if (ids[i] == 0) continue;
    if ((rc = cur.setInt64(++slot, 0, ids[i])) != 0) return rc;
    if (slot == 8) {
      if ((rc = execute()) != 0) return rc;
      slot = 0;
    }
  }
  // Nothing is left over, so a call made up of fillers alone is avoided.
  if (slot == 0) return 0;
  while (slot < 8)
    if ((rc = cur.setInt64(++slot, 0, -1)) != 0) return rc;
  // The last group. Its unused slots were set to -1 just above, which also replaces the ids left
  // from a full group before it.
  return execute();
}

// Creates a state through VYR_state_def_insert (edit false) or VYR_state_new_edit.
int state_create(DB_INSTANCE* inst, const DB_STATE_INFO* st, bool edit, int64_t* new_id, int64_t* lineage,
                 int64_t* created) {
  if (!inst || !st || !new_id || !lineage || !created) return QO_INVALID_POINTER;
  *lineage = st->lineage_name;
  *new_id = 0;
  // Worked out before any cursor is opened, so a refusal here needs no rollback.
  int64_t parent = 0;
  if (int rc = vyr::common::db_lineage_parent(*st, &parent)) return rc;
  std::u16string owner = db_lower_owner(inst, st->owner);
  DBCursor cur;
  state_secondary(cur);
  // Both functions share the first five parameters. The sixth, open or closed, exists only for the
  // plain insert, so the edit call passes 5 and leaves the last entry unused.
  const PgParamDef defs[6] = {kStateI64, {PG_CT_NSTRING, 32}, kStateI64, kStateI64, kStateI32, kStateI32};
  std::string fn = db_systab_name(inst, edit ? "VYR_state_new_edit" : "VYR_state_def_insert");
  int rc = run_fn(inst, cur, "SELECT " + fn + (edit ? " ($1,$2,$3,$4,$5)" : " ($1,$2,$3,$4,$5,$6)"), edit ? 5 : 6, defs);
  if (rc != 0) {
    log_print(inst, 0, "S_sp_state_insert_def open error.\n");
    db_trans_rollback_secondary(inst);
    return rc;
  }
  cur.setInt64(1, 0, st->state_id);
  cur.setWString(2, 0, owner.c_str());
  cur.setInt64(3, 0, parent);
  cur.setInt64(4, 0, st->lineage_name);
  cur.setInt(5, 0, inst->vyr_id);
  // The function takes 2 for a closed state and 1 for an open one, and not the time itself.
  if (!edit) cur.setInt(6, 0, st->closing_time != 0 ? 2 : 1);
  rc = cur.execute();
  int ind = 0;
  int64_t id = 0;
  if (rc == 0) cur.getInt64(1, &ind, &id);
  cur.close();
  // The commit has to come before the read back, as get_by_where ends the transaction on this
  // connection itself.
  if (rc == 0) rc = db_trans_commit_secondary(inst);
  DB_STATE_INFO back;
  // The lineage name and creation time reported to the caller are those of the stored row and may
  // differ from what was passed in. They are set only after this read succeeds.
  if (rc == 0) rc = get_by_where(inst, "state_id = $1", id, 0, &back);
  if (rc != 0) {
    std::string o;
    o = vyr::core::narrow(owner.c_str());
    log_print(inst, 0,
              "S_sp_states_def_insert() Exec error \nstate_id       = %lld \nowner          = \"%s\" \nparent_state   = "
              "%lld lineage_name   = %lld vyr_id         = %d\n",
              (long long)st->state_id, o.c_str(), (long long)parent, (long long)st->lineage_name, inst->vyr_id);
    db_trans_rollback_secondary(inst);
    return rc;
  }
  *new_id = id;
  *lineage = back.lineage_name;
  *created = back.creation_time;
  return 0;
}

// One try of the trim: pre-delete, delete the listed states, finish.
int trim_once(DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t low, int64_t high) {
  // All three steps share one transaction, so a failure in any of them undoes the others, and
  // DB_sp_states_def_trim_lineage can simply run the whole try again.
  const PgParamDef defs[2] = {kStateI64, kStateI64};
  DBCursor pre, del, post;
  state_secondary(pre);
  state_secondary(del);
  state_secondary(post);
  int rc = run_fn(inst, pre, " SELECT " + db_systab_name(inst, "VYR_state_trim_pre_delete") + " ($1, $2) ", 2, defs);
  if (rc != 0) log_print(inst, 0, "DB_state_def_trim_states parse error.\n");
  // The functions take the high state first, the reverse of this method's parameter order. The
  // finishing call below binds them the same way.
  if (rc == 0) rc = pre.setInt64(1, 0, high);
  if (rc == 0) rc = pre.setInt64(2, 0, low);
  if (rc == 0) {
    rc = pre.execute();
    if (rc == 0) {
      int32_t v = 0;
      int ind = 0;
      pre.getInt(1, &ind, &v);
      rc = db_function_result(v);
    }
    if (rc != 0) log_print(inst, 0, "DB_state_def_trim_states() Exec error \n");
  }
  // With an empty list nothing is deleted and the finishing step still runs.
  if (rc == 0) rc = delete_list(inst, del, ids, count);
  if (rc == 0)
    rc = run_fn(inst, post, " SELECT " + db_systab_name(inst, "VYR_state_def_trim_states") + " ($1, $2) ", 2, defs);
  if (rc == 0) rc = post.setInt64(1, 0, high);
  if (rc == 0) rc = post.setInt64(2, 0, low);
  if (rc == 0) {
    rc = post.execute();
    if (rc == 0) {
      int32_t v = 0;
      int ind = 0;
      post.getInt(1, &ind, &v);
      rc = db_function_result(v);
    }
  }
  pre.close();
  del.close();
  post.close();
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

// One state's single child: -4 none, -175 more than one.
int single_child(DBCursor& cur, int64_t state, int64_t* child) {
  // Expects a cursor whose first column is the child id and whose one parameter is the parent. A
  // state without children returns the execute's QO_NO_MORE_ROWS, which DB_state_range_delete_ok
  // uses as its end of chain.
  int rc = cur.setInt64(1, 0, state);
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  cur.getInt64(1, &ind, child);
  // One more fetch is the test for a second child. *child is already set by then, so it means
  // something only when the result is 0.
  rc = cur.fetch();
  if (rc == 0) return QO_STATE_HAS_CHILDREN;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

// Made on first use and owned by the instance until db_versioning_scans_free. The non-throwing new
// gives null when memory is short, which the callers turn into QO_OUT_OF_MEMORY.
PgVersioningScans* db_versioning_scans(DB_INSTANCE* inst) {
  if (!inst->versioning_scans) inst->versioning_scans = new (std::nothrow) PgVersioningScans;
  return inst->versioning_scans;
}

// The two lists are malloc'ed memory held by plain pointers, so they are freed before the delete.
// Clearing the instance's pointer makes a second call harmless.
void db_versioning_scans_free(DB_INSTANCE* inst) {
  if (!inst || !inst->versioning_scans) return;
  std::free(inst->versioning_scans->states_list);
  std::free(inst->versioning_scans->range_list);
  delete inst->versioning_scans;
  inst->versioning_scans = nullptr;
}

// Mode 1 opens the scan and returns its first row, 2 returns the next, 3 closes. The where text
// and with_lineage count in mode 1 only, and out may be null in mode 3 only.
int S_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  PgVersioningScans* s = db_versioning_scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  if (mode == 3) {
    if (s->states_open) scan_close(inst, s->states, s->states_lineage, s->states_open, s->states_lineage_ready,
                                   &s->states_list, false);
    s->cache.position = 0;
    return 0;
  }
  int rc;
  if (mode == 2) {
    if (!s->states_open) return QO_SCAN_NOT_OPEN;
    // The ready flag stands in for with_lineage: it was set at opening, and only then is the
    // lineage cursor prepared.
    return state_scan_step(inst, s->states.fetch(), s->states, s->states_lineage, s->states_open, s->states_lineage_ready,
                     &s->states_list, s->states_lineage_ready, out);
  }
  if (mode != 1) return QO_INVALID_PARAM_VALUE;
  // Opening over an unfinished scan closes that one first, so its cursors, list and transaction do
  // not carry over into the new one.
  if (s->states_open) {
    scan_close(inst, s->states, s->states_lineage, s->states_open, s->states_lineage_ready, &s->states_list, false);
    S_lineage_cache_free(inst);
  }
  // The scan of every state (the compress) reads all lineages once instead of one
  // query per state.
  static const char16_t kAllStates[] = u"1 = 1 ORDER BY state_id";
  // Matches this exact text only. It is then kept from the parser, and the statement below comes
  // out without a condition and with the default order, state_id, which is the order the text asks
  // for.
  const bool all = where && std::u16string(where) == kAllStates;
  PgWhere w;
  if ((rc = db_where_parse(all ? nullptr : where, kStateWhere, sizeof kStateWhere / sizeof *kStateWhere, 1, &w)) != 0)
    return rc;
  state_secondary(s->states);
  if (with_lineage) {
    if (all) {
      if ((rc = S_lineage_cache_load(inst)) != 0) return rc;
    } else if (s->cache.valid) {
      s->cache.position = 0;
    }
    // Prepared even when the cache is loaded, because scan_row falls back to this cursor whenever
    // the cache cannot answer.
    if ((rc = S_lineage_query_prepare(inst, s->states_lineage)) != 0) return rc;
    s->states_lineage_ready = true;
  }
  std::string sql = std::string("SELECT ") + kStateColumns + " FROM " + states_table(inst);
  if (!w.condition.empty()) sql += " WHERE " + w.condition;
  // The default order also suits the cache, whose search starts from the last position.
  sql += " ORDER BY " + (w.order_by.empty() ? std::string("state_id") : w.order_by);
  std::vector<PgParamDef> defs;
  // Values go as parameters in the order the parser lists them, integers as 64-bit and the others,
  // times included, as text.
  for (const PgWhereValue& v : w.values) defs.push_back(v.is_integer ? kStateI64 : PgParamDef{PG_CT_NSTRING, 4000});
  std::u16string wsql = from_utf8(sql);
  rc = s->states.prepareWithParams(inst, nullptr, wsql.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < w.values.size(); ++i)
    rc = w.values[i].is_integer ? s->states.setInt64(int(i) + 1, 0, w.values[i].integer)
                                : s->states.setString(int(i) + 1, 0, w.values[i].text.c_str());
  if (rc == 0) rc = s->states.execute();
  // Also receives a prepare or bind error, which closes the scan and rolls back just like a failed
  // fetch.
  return state_scan_step(inst, rc, s->states, s->states_lineage, s->states_open, s->states_lineage_ready, &s->states_list,
                   with_lineage != 0, out);
}

int S_state_scan_with_lineage(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_STATE_INFO* out) {
  return S_state_scan(inst, mode, where, 1, out);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  // Any lineage list still in *out must be freed by the caller beforehand, since this clears the
  // pointer. Without system tables the cleared record is the answer, with code 0.
  clear_state_info(out);
  if (!inst->open.system_tables) return 0;
  return get_by_where(inst, "state_id = $1", state_id, with_lineage, out);
}

int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  return exists(inst, "SELECT count(*) FROM " + states_table(inst) + " WHERE parent_state_id = $1", state_id, flag);
}

int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  // The inner select makes the answer 0 for a state that has no row of its own, even if a version
  // names it.
  return exists(inst,
                "SELECT count(*) FROM " + db_systab_name(inst, "vyr_versions") + " WHERE state_id IN (SELECT state_id FROM " +
                    states_table(inst) + " WHERE state_id = $1)",
                state_id, flag);
}

int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  // After a skipped state the loop goes on with mode 2 whatever mode was asked for; repeating mode
  // 1 would open the scan anew and meet the same state again.
  int rc = S_state_scan(inst, mode, where, with_lineage, out);
  // A state whose lineage went meanwhile is skipped.
  while (rc == QO_STATE_NOEXIST && mode != 3) rc = S_state_scan(inst, 2, where, with_lineage, out);
  return rc;
}

int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  // Works like S_state_scan but on its own cursors and flags, and the bounds are exclusive: low 5
  // and high 9 can give 6, 7 and 8. A row whose lineage is gone returns QO_STATE_NOEXIST here and
  // is not skipped; the scan stays open and mode 2 goes on past it.
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  PgVersioningScans* s = db_versioning_scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  if (mode == 3) {
    if (s->range_open)
      scan_close(inst, s->range, s->range_lineage, s->range_open, s->range_lineage_ready, &s->range_list, false);
    return 0;
  }
  if (mode == 2) {
    if (!s->range_open) return QO_SCAN_NOT_OPEN;
    return state_scan_step(inst, s->range.fetch(), s->range, s->range_lineage, s->range_open, s->range_lineage_ready,
                     &s->range_list, s->range_lineage_ready, out);
  }
  if (mode != 1) return QO_INVALID_PARAM_VALUE;
  if (s->range_open)
    scan_close(inst, s->range, s->range_lineage, s->range_open, s->range_lineage_ready, &s->range_list, false);
  int rc = 0;
  state_secondary(s->range);
  if (with_lineage) {
    if ((rc = S_lineage_query_prepare(inst, s->range_lineage)) != 0) return rc;
    s->range_lineage_ready = true;
    // The lineage cache and its position are shared with the other state scan. Moving the position
    // changes where a search starts, not what it finds.
    s->cache.position = 0;
  }
  const PgParamDef defs[3] = {kStateI64, kStateI64, kStateI64};
  rc = run_fn(inst, s->range,
              std::string("SELECT ") + kStateColumns + " FROM " + states_table(inst) +
                  " WHERE state_id > $1 AND state_id < $2 AND lineage_name = $3 ORDER BY state_id",
              3, defs);
  if (rc == 0) rc = s->range.setInt64(1, 0, low);
  if (rc == 0) rc = s->range.setInt64(2, 0, high);
  if (rc == 0) rc = s->range.setInt64(3, 0, lineage_name);
  if (rc == 0) rc = s->range.execute();
  return state_scan_step(inst, rc, s->range, s->range_lineage, s->range_open, s->range_lineage_ready, &s->range_list,
                   with_lineage != 0, out);
}

int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  if (!inst || (mode != 3 && (!state_id || !parent_id))) return QO_INVALID_POINTER;
  PgVersioningScans* s = db_versioning_scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  DBCursor& cur = s->parentage;
  // The one way out of this scan: closes the cursor, commits after a normal end or a requested
  // close, rolls back after an error, and hands back the code it was given.
  auto end = [&](int rc) {
    cur.close();
    s->parentage_open = false;
    if (rc == QO_NO_MORE_ROWS || rc == 0)
      db_trans_commit_secondary(inst);
    else
      db_trans_rollback_secondary(inst);
    return rc;
  };
  if (mode == 3) return s->parentage_open ? end(0) : 0;
  int rc;
  if (mode == 2) {
    if (!s->parentage_open) return QO_SCAN_NOT_OPEN;
    rc = cur.fetch();
  } else if (mode == 1) {
    if (s->parentage_open) end(0);
    state_secondary(cur);
    rc = run_fn(inst, cur, "SELECT state_id,parent_state_id FROM " + states_table(inst) + " ORDER BY state_id", 0,
                nullptr);
    if (rc == 0) rc = cur.execute();
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  // The end of the rows takes this path as well, so the scan is closed by the time the caller sees
  // QO_NO_MORE_ROWS.
  if (rc != 0) return end(rc);
  // Set once a row is in hand, so a failed opening leaves no open scan behind.
  s->parentage_open = true;
  int ind = 0;
  cur.getInt64(1, &ind, state_id);
  cur.getInt64(2, &ind, parent_id);
  return 0;
}

int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* state_list,
                                        const VYRWCHAR*, MUB_BITMAP* bitmap) {
  if (!inst || !state_list || !bitmap) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Only a list of ids is taken from a caller: a subquery text would be caller SQL on
  // the bookkeeping connection.
  std::string text;
  text = vyr::core::narrow(state_list);
  int32_t n = 0;
  int64_t* ids = nullptr;
  // Letters, quotes and brackets are refused before the parse. What passes is turned into integers
  // and bound, so the caller's text is never part of the statement.
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == ' ' || c == '-')) return QO_INVALID_PARAM_VALUE;
  int rc = db_parse_int_list(text.c_str(), &n, &ids);
  if (rc == QO_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  // An empty list is no error: it returns 0 and leaves the bitmap as it was.
  if (rc != 0 || n <= 0) {
    std::free(ids);
    return rc != 0 ? QO_INVALID_PARAM_VALUE : 0;
  }
  std::string markers;
  // Three ids give "$1,$2,$3", one marker for each value bound below.
  for (int32_t i = 0; i < n; ++i) markers += (i ? ",$" : "$") + std::to_string(i + 1);
  std::vector<PgParamDef> defs(size_t(n), kStateI64);
  DBCursor cur;
  state_secondary(cur);
  rc = run_fn(inst, cur,
              "SELECT registration_id FROM " + db_systab_name(inst, "vyr_mvtables_modified") + " WHERE state_id IN (" +
                  markers + ")",
              n, defs.data());
  // Without the table nothing can have been modified, so this counts as an empty result. The
  // failed statement still calls for a rollback.
  if (rc == QO_TABLE_NOEXIST) {
    std::free(ids);
    db_trans_rollback_secondary(inst);
    return 0;
  }
  for (int32_t i = 0; rc == 0 && i < n; ++i) rc = cur.setInt64(i + 1, 0, ids[i]);
  std::free(ids);
  for (rc = rc == 0 ? cur.execute() : rc; rc == 0; rc = cur.fetch()) {
    int32_t id = 0;
    int ind = 0;
    cur.getInt(1, &ind, &id);
    // Registration ids start at 1 and bits at 0, so id 1 sets bit 0. Bits are only ever set here,
    // so results of several calls add up in one bitmap.
    if (id > 0) MUB_Bitmap_Set(bitmap, id - 1, 1);
  }
  cur.close();
  db_trans_commit_secondary(inst);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* st, MUB_BITMAP* bitmap) {
  if (!inst || !st || !bitmap) return QO_INVALID_POINTER;
  // A one-id list, for example "42" for state 42, goes through the same checks as a longer one.
  std::u16string id = from_utf8(std::to_string(st->state_id));
  return DB_state_list_get_modified_mvtables(inst, nullptr, id.c_str(), nullptr, bitmap);
}

int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* st) {
  if (!inst || !st) return QO_INVALID_POINTER;
  // The old list is freed first, so st->lineage_list must be null or malloc'ed on entry. After a
  // failure it is null with a count of 0.
  std::free(st->lineage_list);
  st->lineage_list = nullptr;
  st->lineage_count = 0;
  DBCursor cur;
  int rc = S_lineage_query_prepare(inst, cur);
  // Passes -1 where the other callers pass the state's parent_state_id.
  if (rc == 0) rc = S_lineage_fetch_list(inst, cur, st->lineage_name, st->state_id, -1, &st->lineage_list,
                                         &st->lineage_count);
  cur.close();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* st) {
  if (!inst || !st) return QO_INVALID_POINTER;
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  PgTime t = db_epoch_to_pgtime(now);
  DBCursor cur;
  // This insert stays off connection 1 and ends with db_trans_commit. In PostgreSQL a failed
  // statement blocks its transaction until a rollback, and the savepoint lets the accepted
  // failures below still reach the commit.
  cur.enableSavepoint();
  const PgParamDef defs[6] = {kStateI64, {PG_CT_NSTRING, 32}, {PG_CT_DATE, 8}, {PG_CT_DATE, 8}, kStateI64, kStateI64};
  rc = run_fn(inst, cur,
              "INSERT INTO " + states_table(inst) +
                  " (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name) VALUES ($1, $2, $3, "
                  "$4, $5, $6)",
              6, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_state_def_insert parse error.\n");
    return rc;
  }
  std::u16string owner = db_lower_owner(inst, st->owner);
  cur.setInt64(1, 0, st->state_id);
  cur.setWString(2, 0, owner.c_str());
  cur.setTimestamp(3, 0, &t);
  // The second argument marks NULL: an open state is stored without a closing time. A closed one
  // gets the server's current time, the same as its creation time, and not the value in st.
  cur.setTimestamp(4, st->closing_time == 0, &t);
  // The parent is always written as 0, whatever st holds.
  cur.setInt64(5, 0, 0);
  cur.setInt64(6, 0, st->lineage_name);
  rc = cur.execute();
  cur.close();
  // 23505 is PostgreSQL's unique violation: a state that is already there counts as inserted.
  if (rc == 0 || db_xerr_has_sqlstate(inst, "23505") || db_xerr_has_sqlstate(inst, "40002")) return db_trans_commit(inst);
  log_print(inst, 0, "DB_state_def_insert() Exec error \nstate_id       = %lld\n", (long long)st->state_id);
  return rc;
}

int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* st, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  return state_create(inst, st, false, new_id, lineage_name, creation_time);
}

int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* st, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  return state_create(inst, st, true, new_id, lineage_name, creation_time);
}

int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* st, int64_t* closing_time) {
  if (!inst || !st || !closing_time) return QO_INVALID_POINTER;
  *closing_time = 0;
  DBCursor cur;
  state_secondary(cur);
  const PgParamDef defs[2] = {kStateI64, kStateI32};
  int rc = run_fn(inst, cur, "SELECT " + db_systab_name(inst, "VYR_state_def_update") + " ($1,$2)", 2, defs);
  if (rc != 0) log_print(inst, 0, "DB_sp_states_def_update open error.\n");
  if (rc == 0) rc = cur.setInt64(1, 0, st->state_id);
  // As in state_create, 2 asks for closed and 1 for open.
  if (rc == 0) rc = cur.setInt(2, 0, st->closing_time != 0 ? 2 : 1);
  if (rc == 0) rc = cur.execute();
  if (rc == 0) {
    PgTime t;
    int ind = 0;
    // The function's answer is the resulting closing time; NULL leaves the 0 set at the start.
    if (cur.getTimestamp(1, &ind, &t) == 0 && !ind) *closing_time = db_pgtime_to_epoch(t);
  }
  cur.close();
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* ids, int32_t count) {
  if (!inst || (count > 0 && !ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  DBCursor cur;
  state_secondary(cur);
  // All groups of eight run in this one transaction, so either every listed state is deleted or
  // none is.
  int rc = delete_list(inst, cur, ids, count);
  cur.close();
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t low, int64_t high) {
  if (!inst || (count > 0 && !ids)) return QO_INVALID_POINTER;
  int rc = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    rc = trim_once(inst, ids, count, low, high);
    if (rc == 0) return 0;
    // 40P01 is PostgreSQL's deadlock_detected. It is the one failure worth another try, since
    // trim_once has already rolled back; any other code ends the loop at once.
    if (rc != QO_DB_IO_ERROR || !db_xerr_has_sqlstate(inst, "40P01")) break;
    // usleep takes microseconds, so a pause of 20 ms becomes 20000.
    usleep(useconds_t(db_state_retry_pause_ms()) * 1000);
  }
  std::string msg;
  msg = vyr::core::narrow(inst->common.xerr.message);
  log_print(inst, 1, "DB_sp_states_def_trim_lineage, VYR error: %d DBMS Error: %d  %s\n", rc,
            int(inst->common.xerr.dbms_code), msg.c_str());
  return rc;
}

// Follows single children from low and succeeds only if the chain ends at high. For 4, 6, 9 with
// low 4 and high 9 it checks 6 and 9 for versions, finds no child under 9 and returns 0. low
// itself is not checked for versions. A fork gives QO_STATE_HAS_CHILDREN, and a chain that ends
// before high gives QO_STATE_NOEXIST.
int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t low, int64_t high) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor children, versions;
  state_secondary(children);
  state_secondary(versions);
  int rc = run_fn(inst, children, "SELECT state_id, owner FROM " + states_table(inst) + " WHERE parent_state_id = $1",
                  1, &kStateI64);
  if (rc == 0)
    rc = run_fn(inst, versions, "SELECT name FROM " + db_systab_name(inst, "vyr_versions") + " WHERE state_id = $1", 1,
                &kStateI64);
  int64_t at = low, child = 0;
  bool reached = false;
  while (rc == 0) {
    if ((rc = single_child(children, at, &child)) != 0) break;
    int vr = versions.setInt64(1, 0, child);
    if (vr == 0) vr = versions.execute();
    // A row found means that a version stands on this state, so success of the query is the
    // refusal. The walk goes on only after QO_NO_MORE_ROWS.
    if (vr == 0) {
      rc = QO_STATE_USED_BY_VERSION;
      break;
    }
    if (vr != QO_NO_MORE_ROWS) {
      rc = vr;
      break;
    }
    if (child == high) {
      reached = true;
      int64_t next = 0;
      // QO_NO_MORE_ROWS is the wanted result here: together with reached it becomes 0 at the end.
      rc = single_child(children, child, &next);
      if (rc == 0) rc = QO_STATE_HAS_CHILDREN;  // the chain must end in a leaf
      break;
    }
    at = child;
  }
  children.close();
  versions.close();
  // Nothing was changed, so the transaction is committed whatever the outcome.
  db_trans_commit_secondary(inst);
  if (rc == QO_NO_MORE_ROWS) return reached ? 0 : QO_STATE_NOEXIST;
  return rc;
}

int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* reg_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  if (!inst || (count > 0 && !reg_ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  const PgParamDef defs[10] = {kStateI64, kStateI64, kStateI32, kStateI32, kStateI32, kStateI32, kStateI32, kStateI32, kStateI32, kStateI32};
  DBCursor cur;
  state_secondary(cur);
  int rc = run_fn(inst, cur,
                  "SELECT " + db_systab_name(inst, "VYR_mvmodified_table_del_base_save") +
                      " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                  10, defs);
  // Runs the function for up to eight ids starting at from. With 10 ids the second call has two in
  // $3 and $4 and -1 in $5 to $10. The state and lineage are bound again for each group.
  auto group = [&](int32_t from) {
    int r = cur.setInt64(1, 0, high);
    if (r == 0) r = cur.setInt64(2, 0, lineage_name);
    for (int k = 0; r == 0 && k < 8; ++k) r = cur.setInt(3 + k, 0, from + k < count ? reg_ids[from + k] : -1);
    if (r == 0) r = cur.execute();
    if (r == 0) {
      int32_t v = 0;
      int ind = 0;
      cur.getInt(1, &ind, &v);
      r = db_function_result(v);
    }
    return r;
  };
  // Stops at the first group that fails, and the rollback below then undoes the earlier groups
  // too.
  for (int32_t i = 0; rc == 0 && i < count; i += 8) rc = group(i);
  cur.close();
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

}  // extern "C"
