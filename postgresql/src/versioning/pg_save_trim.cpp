// Folding delta rows back: a lineage saved into the base table, and a stretch of a
// lineage trimmed onto its high state. Both work on the user's transaction and leave
// nothing half done: a failure rolls the whole operation back.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

#include <libpq-fe.h>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "versioning/pg_delta_sql.h"
#include "versioning/pg_side_values.h"
#include "connection/pg_instance.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_versioning_util.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// The versions a lineage sees of its own adds rows: adds rows of its states that no
// delete within the lineage names. Without pinned, the copies an earlier save of
// another lineage left there to keep the old rows in view are left out: they are not
// the lineage's edits.
int visible_adds(DeltaSql& sql, const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq, const std::string& alias = "v",
                 bool pinned = true) {
  sql << "(SELECT a.* FROM " << n.adds << " a WHERE a.vyr_state_id IN (";
  if (int rc = sql.lineage(lq)) return rc;
  sql << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_deletes_row_id = a." << n.rowid
      << " AND d.vyr_state_id = a.vyr_state_id AND d.deleted_at IN (";
  if (int rc = sql.lineage(lq)) return rc;
  sql << "))";
  if (!pinned) {
    sql << " AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " p WHERE p.vyr_state_id = ";
    sql.bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = a." << n.rowid << " AND p.deleted_at = a.vyr_state_id)";
  }
  sql << ") " << alias;
  return 0;
}

// Whether the lineage deleted the base version of the row aliased v.
int base_replaced(DeltaSql& sql, const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq, const char* alias) {
  sql << "EXISTS (SELECT 1 FROM " << n.deletes << " d0 WHERE d0.vyr_deletes_row_id = " << alias << "." << n.rowid
      << " AND d0.vyr_state_id = 0 AND d0.deleted_at IN (";
  if (int rc = sql.lineage(lq)) return rc;
  sql << "))";
  return 0;
}

// Head states of the other versions, off the saved lineage. Every one of them, whether
// or not it edited this table: a version that shares older states with the lineage sees
// their rows too.
// With own, the heads on the lineage instead, state 0 left out (every lineage holds it:
// no save pins it).
int db_save_to_base_get_other_states(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY* lq, std::vector<std::pair<int64_t, int64_t>>* out,
                                     bool own = false) {
  DeltaSql sql;
  sql << "SELECT DISTINCT s.state_id, s.lineage_name FROM " << db_systab_name(inst, "vyr_states") << " s, "
      << db_systab_name(inst, "vyr_versions") << " v WHERE s.state_id = v.state_id AND s.state_id"
      << (own ? " <> 0 AND s.state_id IN (" : " NOT IN (");
  if (int rc = sql.lineage(lq)) return rc;
  sql << ") ORDER BY 1";
  DBCursor cur;
  std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
  for (rc = rc == 0 ? cur.executeRowset(100) : rc; rc == 0; rc = cur.fetch()) {
    int ind = 0;
    int64_t state = 0, lineage = 0;
    cur.getInt64(1, &ind, &state);
    cur.getInt64(2, &ind, &lineage);
    out->emplace_back(state, lineage);
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// A save pins every other version's head with two statements, and the save of that
// head's own lineage clears the pins there. Between the two statements of a pin the
// head's delta rows must not change under it: seen half before and half after the
// other save commits, a pin hides a row with neither a copy nor a mark, and the head's
// next save takes that hide for its own delete of the base row. So a pin holds the
// head's lock shared for its two statements only, and a save takes the locks of the
// heads on its lineage for good (until it commits) before it clears its rows. A pin
// never holds two locks nor waits for its own: saves pin each other's heads at once
// without waiting for each other's end.
DeltaSql head_lock_sql(int32_t registration_id, int64_t head, const char* function) {
  DeltaSql sql;
  sql << "SELECT " << function << "(";
  sql.bind(registration_id) << "::integer, (";
  sql.bind(head) << " % 2147483647)::integer)";
  return sql;
}

int head_lock(DB_INSTANCE* inst, int32_t registration_id, int64_t head, const char* function) {
  return db_delta_exec(inst, head_lock_sql(registration_id, head, function), nullptr, false);
}

// A statement's text with each marker replaced by its value, typed as the bound value
// was: the statements of one pin go to the database together, in one round trip, and a
// text of several statements takes no parameters. Quoted names and literals are copied
// as they are.
std::string with_values(const DeltaSql& sql) {
  std::string out;
  const std::string& t = sql.text;
  char quote = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '$' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
      size_t j = i + 1, k = 0;
      while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) k = k * 10 + size_t(t[j++] - '0');
      if (k >= 1 && k <= sql.params.size()) {
        out += "(" + std::to_string(sql.params[k - 1]) + "::bigint)";
        i = j - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The shared lock of a pin, released without the engine's statement layer: on a path
// where that layer failed (memory ran out), a session lock left held would block the
// head's saves until the server process ends. The text is formatted in place.
void pin_lock_release(DB_INSTANCE* inst, int32_t registration_id, int64_t head) {
  if (!inst->primary) return;
  char sql[128];
  std::snprintf(sql, sizeof sql, "SELECT pg_advisory_unlock_shared(%" PRId32 ", (%" PRId64 " %% 2147483647)::integer)",
                registration_id, head);
  db_fetch_ahead_settle(inst, inst->primary);  // the connection takes no command while a batch is on its way
  db_trans_note_sent(inst, inst->primary);
  PQclear(PQexec(inst->primary, sql));
}

// A save writes rows into the other versions' heads, which may never have changed the
// table themselves: each head is marked as holding rows of the table, so that the deletion
// of the state (a compress's), a trim through it and the head's own save take those rows
// in. Unmarked, they outlived the state, or a trim left them on a state gone from the
// lineage. On the secondary connection and committed at once: in the save's transaction,
// two saves marking one head would wait for each other's end. A mark whose save is rolled
// back only makes those steps look at the table. A head the user may not mark (another
// user's state) stays unmarked; a failure (a mark another session made meanwhile, or one
// held by its open transaction beyond the wait) leaves this save's marks out. The save
// goes on either way.
void mark_heads(DB_INSTANCE* inst, int32_t registration_id, const std::vector<std::pair<int64_t, int64_t>>& heads) {
  if (heads.empty()) return;
  std::string list;
  for (const auto& h : heads) list += (list.empty() ? "" : ",") + std::to_string(h.first);
  const std::string modified = db_systab_name(inst, "vyr_mvtables_modified"), reg = std::to_string(registration_id);
  // The catalogue's own rule of who marks which state (the state's owner, the admin).
  const std::u16string sql = from_utf8(
      "SET LOCAL lock_timeout = '2s'; SELECT count(" + db_systab_name(inst, "VYR_mvmodified_table_insert") + "(" + reg +
      ", h.id)) FROM (SELECT id FROM unnest('{" + list + "}'::bigint[]) h(id) WHERE NOT EXISTS (SELECT 1 FROM " +
      modified + " m WHERE m.registration_id = " + reg + " AND m.state_id = h.id) ORDER BY 1) h");
  const DB_XERR kept = inst->common.xerr;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  cur.close();
  if (rc == 0) rc = db_trans_commit_secondary(inst);
  if (rc == 0) return;
  db_trans_rollback_secondary(inst);
  log_print(inst, 2, "DB_registered_table_save_to_base: the other versions' heads were not marked, rc = %d\n", rc);
  inst->common.xerr = kept;
}

// The lineage of another version's head: its lineage ids up to the head.
void head_lineage(DB_INSTANCE* inst, DeltaSql& sql, const std::pair<int64_t, int64_t>& h) {
  sql << "SELECT l.lineage_id FROM " << db_systab_name(inst, "vyr_state_lineages") << " l WHERE l.lineage_name = ";
  sql.bind(h.second) << " AND l.lineage_id <= ";
  sql.bind(h.first);
}

// The row ids the saved lineage changed. The copies and marks an earlier save of another
// lineage left there are not its changes: taken for them, one save would keep another's
// rows in every version's view again, and two saves at once would write the same copies
// and wait for each other.
int touched_ids(DeltaSql& sql, const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq) {
  sql << "(SELECT a." << n.rowid << " AS id FROM " << n.adds << " a WHERE a.vyr_state_id IN (";
  if (int rc = sql.lineage(lq)) return rc;
  sql << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " p WHERE p.vyr_state_id = ";
  sql.bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = a." << n.rowid << " AND p.deleted_at = a.vyr_state_id)"
                           << " UNION SELECT d.vyr_deletes_row_id FROM " << n.deletes << " d WHERE d.deleted_at IN (";
  if (int rc = sql.lineage(lq)) return rc;
  sql << ") AND d.vyr_state_id <> ";
  sql.bind(kPinnedRowMark) << " AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " p WHERE p.vyr_state_id = ";
  sql.bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = d.vyr_deletes_row_id AND p.deleted_at = d.deleted_at))";
  return 0;
}

// The row ids of touched_ids, read once for every pin of a save: evaluated again in each
// of the pins, two for every other version's head, the lineage's rows and every copy and
// mark other saves left in its head were read again and again, so that a save's time
// grew with the number of versions times the saves made meanwhile.
int touched_id_list(DB_INSTANCE* inst, const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq, std::vector<int64_t>* ids) {
  ids->clear();
  DeltaSql sql;
  sql << "SELECT t.id FROM ";
  if (int rc = touched_ids(sql, n, lq)) return rc;
  sql << " t ORDER BY 1";
  return db_delta_select_rows(inst, sql, 1, [&](const int64_t* v) { ids->push_back(v[0]); });
}

// The ids as an array literal: integers the database gave, so the text needs no quoting.
std::string id_array(const std::vector<int64_t>& ids) {
  std::string a = "'{";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) a += ',';
    a += std::to_string(ids[i]);
  }
  a += "}'::integer[]";
  return a;
}

// Saves that changed one row run one after the other. A pin reads how a head sees the
// row and the save writes the base row later: another save of the same row committing in
// between (the head's own, or one of a version that shares a state with it) moves the
// head's version of the row into the base table, and the pin made before then keeps
// nothing of it (the head loses the row, or the other save's delete). So a save first
// takes a lock per changed row (the advisory key of the registration and the row id),
// in row-id order and until it commits; a save of other rows takes none of them. Under
// the table's save lock, shared: a save that changed more rows than kRowLockLimit takes
// that lock alone and exclusive instead, so that no save fills the lock table. These
// are the first locks a save takes; the heads' locks all come after them.
constexpr size_t kRowLockLimit = 256;

// The locks of a save's changed rows, in one text. With table, the table's save lock
// first; without, the rows only (rows that joined the save's changes once it held its
// locks).
std::string row_lock_sql(int32_t registration_id, const std::vector<int64_t>& ids, bool table) {
  if (ids.empty()) return "";
  const std::string reg = std::to_string(registration_id);
  const bool whole = table && ids.size() > kRowLockLimit;
  std::string sql;
  if (table)
    sql = std::string("SELECT ") + (whole ? "pg_advisory_xact_lock" : "pg_advisory_xact_lock_shared") + "(" + reg +
          ", -1); ";
  if (whole) return sql;
  return sql + "SELECT count(pg_advisory_xact_lock(k)) FROM (SELECT (" + reg +
         "::bigint << 32) | (t.id::bigint & 4294967295) AS k FROM unnest(" + id_array(ids) + ") t(id) ORDER BY 1) s";
}

int row_locks(DB_INSTANCE* inst, const std::string& text) {
  if (text.empty()) return 0;
  const std::u16string wide = from_utf8(text);
  DBCursor lock;
  lock.disableSavepoint();
  int rc = lock.executeImmediate(inst, nullptr, wide.c_str());
  lock.close();
  return rc;
}

// Keeps another version's view of the rows the save changes (ids, an array literal of
// their row ids): the version it sees of each such row, when that comes from the base
// table or the saved lineage, becomes an adds row of the head marked as a copy, and the
// base row is hidden from it.
int pin_head(DB_INSTANCE* inst, const DeltaNames& n, const std::string& list, const DB_LINEAGE_SUBQUERY* lq,
             const std::string& ids, const std::pair<int64_t, int64_t>& h, DeltaSql* copy, DeltaSql* hide) {
  *copy << "WITH copied AS (INSERT INTO " << n.adds << " (" << list << ", vyr_state_id) SELECT " << list << ", ";
  copy->bind(h.first) << " FROM (SELECT " << list << ", 0::bigint AS vyr_state_id FROM " << n.base
                      << " b WHERE NOT EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_deletes_row_id = b."
                      << n.rowid << " AND d.deleted_at IN (";
  head_lineage(inst, *copy, h);
  *copy << ")) UNION ALL SELECT " << list << ", a.vyr_state_id FROM " << n.adds << " a WHERE a.vyr_state_id IN (";
  head_lineage(inst, *copy, h);
  *copy << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_deletes_row_id = a." << n.rowid
        << " AND d.vyr_state_id = a.vyr_state_id AND d.deleted_at IN (";
  head_lineage(inst, *copy, h);
  *copy << "))) s WHERE s." << n.rowid << " = ANY(" << ids << ") AND (s.vyr_state_id = 0 OR s.vyr_state_id IN (";
  if (int rc = copy->lineage(lq)) return rc;
  *copy << ")) RETURNING " << n.rowid << " AS id), marked AS (INSERT INTO " << n.deletes
        << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT ";
  copy->bind(kPinnedRowMark) << ", c.id, ";
  copy->bind(h.first) << " FROM copied c ON CONFLICT DO NOTHING)";
  // States under the head (a version moved onto a new state below another's head) see
  // the copy in place of the version they deleted or replaced: each such delete gets its
  // twin naming the copy, so that they keep their own change.
  *copy << " INSERT INTO " << n.deletes << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT DISTINCT ";
  copy->bind(h.first) << "::bigint, d.vyr_deletes_row_id, d.deleted_at FROM " << n.deletes
                      << " d, copied c WHERE d.vyr_deletes_row_id = c.id AND d.deleted_at IN (SELECT s.state_id FROM "
                      << db_systab_name(inst, "vyr_states") << " s, " << db_systab_name(inst, "vyr_state_lineages")
                      << " l WHERE l.lineage_name = s.lineage_name AND l.lineage_id = ";
  copy->bind(h.first) << " AND s.state_id > ";
  copy->bind(h.first) << ") AND (d.vyr_state_id = 0 OR d.vyr_state_id IN (";
  if (int rc = copy->lineage(lq)) return rc;
  *copy << ")) ON CONFLICT DO NOTHING";
  // The rows are hidden from the head too. A new hide is the head's own change only where
  // the head deleted the row's version made in the saved lineage (that delete goes with
  // the lineage's rows); any other is marked, so that the head's save takes it neither
  // for a delete nor for a row the head changed.
  *hide << "WITH hidden AS (INSERT INTO " << n.deletes << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT 0, t.id, ";
  hide->bind(h.first) << " FROM unnest(" << ids << ") t(id) ON CONFLICT DO NOTHING RETURNING vyr_deletes_row_id AS id)"
                      << " INSERT INTO " << n.deletes << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT ";
  hide->bind(kPinnedRowMark) << ", x.id, ";
  hide->bind(h.first) << " FROM hidden x WHERE NOT EXISTS (SELECT 1 FROM " << n.adds << " a WHERE a." << n.rowid
                      << " = x.id AND a.vyr_state_id = ";
  hide->bind(h.first) << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes
                      << " d WHERE d.vyr_deletes_row_id = x.id AND d.deleted_at IN (";
  head_lineage(inst, *hide, h);
  // State 0 leaves the lineage before the join, not after it: every hide of every
  // version has state 0, and a join by that state reads them all.
  *hide << ") AND d.vyr_state_id IN (SELECT s.lineage_id FROM (";
  if (int rc = hide->lineage(lq)) return rc;
  *hide << ") s WHERE s.lineage_id <> 0)) ON CONFLICT DO NOTHING";
  return 0;
}

// Base rows the lineage deleted and has no version of any more.
int db_save_to_base_write_deletes(const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq, DeltaSql* del) {
  // Hidden by a delete of the lineage, not by the mark of a row it never saw. The
  // deletes go first, as a list of ids: asked per base row (an EXISTS naming it), the
  // question is asked of every row of the base table.
  *del << "DELETE FROM " << n.base << " b WHERE b." << n.rowid << " IN (SELECT d0.vyr_deletes_row_id FROM "
       << n.deletes << " d0 WHERE d0.vyr_state_id = 0 AND d0.deleted_at IN (";
  if (int rc = del->lineage(lq)) return rc;
  *del << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " p WHERE p.vyr_state_id = ";
  del->bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = d0.vyr_deletes_row_id AND p.deleted_at = d0.deleted_at"
                            << " AND NOT EXISTS (SELECT 1 FROM " << n.adds << " a WHERE a." << n.rowid
                            << " = p.vyr_deletes_row_id AND a.vyr_state_id = p.deleted_at)))";
  *del << " AND NOT EXISTS (SELECT 1 FROM ";
  if (int rc = visible_adds(*del, n, lq)) return rc;
  *del << " WHERE v." << n.rowid << " = b." << n.rowid << ")";
  return 0;
}

// Rows the lineage inserted, or (missing_updates) rows it updated that are no longer in
// the base table.
int db_save_to_base_write_inserts(const DeltaNames& n, const std::string& list, const std::string& vlist,
                                  const DB_LINEAGE_SUBQUERY* lq, bool missing_updates, DeltaSql* ins) {
  *ins << "INSERT INTO " << n.base << " (" << list << ") SELECT " << vlist << " FROM ";
  if (int rc = visible_adds(*ins, n, lq, "v", false)) return rc;
  *ins << (missing_updates ? " WHERE " : " WHERE NOT ");
  if (int rc = base_replaced(*ins, n, lq, "v")) return rc;
  if (missing_updates)
    *ins << " AND NOT EXISTS (SELECT * FROM " << n.base << " b WHERE v." << n.rowid << "= b." << n.rowid << ")";
  else
    *ins << " AND NOT EXISTS (SELECT 1 FROM " << n.base << " b WHERE b." << n.rowid << " = v." << n.rowid << ")";
  return 0;
}

// Rows the lineage updated.
int db_save_to_base_write_updates(const DeltaNames& n, const std::vector<std::string>& cols, int32_t registration_id,
                                  const DB_LINEAGE_SUBQUERY* lq, DeltaSql* upd) {
  const std::string alias = "V__" + std::to_string(registration_id);
  *upd << "UPDATE " << n.base << " B SET ";
  bool first = true;
  for (const std::string& c : cols) {
    if (c == n.rowid) continue;
    *upd << (first ? "" : ",") << c << " = " << alias << "." << c;
    first = false;
  }
  *upd << " FROM ";
  if (int rc = visible_adds(*upd, n, lq, alias, false)) return rc;
  *upd << " WHERE ";
  if (int rc = base_replaced(*upd, n, lq, alias.c_str())) return rc;
  *upd << " AND " << alias << "." << n.rowid << " = B." << n.rowid;
  return 0;
}

// The lineage's delta rows, once the base table holds its rows: its adds rows, the
// deletes it made and the deletes of its row versions made elsewhere (the pinned heads
// no longer need them, and those versions leave the adds table). One statement, so one
// snapshot: another save committing meanwhile pins the lineage's head with a copy, its
// mark and a hide, and these go all together or stay all together. Taken apart, a copy
// could stay without its mark and the lineage's next save would write it back.
int db_save_to_base_delete_lineage_rows(const DeltaNames& n, const DB_LINEAGE_SUBQUERY* lq, DeltaSql* sql) {
  *sql << "WITH adds AS (DELETE FROM " << n.adds << " WHERE vyr_state_id IN (";
  if (int rc = sql->lineage(lq)) return rc;
  // State 0 leaves the lineage before the deletes are read by their version's state, as
  // in a pin's hide.
  *sql << ")), elsewhere AS (DELETE FROM " << n.deletes << " WHERE vyr_state_id IN (SELECT s.lineage_id FROM (";
  if (int rc = sql->lineage(lq)) return rc;
  *sql << ") s WHERE s.lineage_id <> 0)) DELETE FROM " << n.deletes << " WHERE deleted_at IN (";
  if (int rc = sql->lineage(lq)) return rc;
  *sql << ")";
  return 0;
}

}  // namespace

extern "C" {

int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state_id, int32_t,
                                     const DB_LINEAGE_SUBQUERY* lq, const VYRWCHAR*, int32_t) {
  if (!inst || !r || !lq) return QO_INVALID_POINTER;
  int64_t pinned_head = -1;  // the head whose pin lock is held, -1 for none
  try {
    DeltaNames n;
    std::vector<std::string> cols;
    int rc = db_delta_names(r, &n);
    if (rc == 0) rc = db_delta_columns(inst, n, &cols);
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    (void)state_id;
    // The changed rows' locks before anything is read: a save of the same rows that
    // was under way has ended by then, and what it changed is read as it left it.
    std::vector<int64_t> ids;
    const int32_t reg = r->registration_id;
    if ((rc = touched_id_list(inst, n, lq, &ids)) == 0) rc = row_locks(inst, row_lock_sql(reg, ids, true));
    if (rc == 0 && !ids.empty()) {
      const std::vector<int64_t> locked = std::move(ids);
      if ((rc = touched_id_list(inst, n, lq, &ids)) == 0 && locked.size() <= kRowLockLimit) {
        // The other save takes rows out of the lineage (a state both share, copies in
        // the head); none joins it, short of a change made meanwhile in its own states.
        std::vector<int64_t> joined;
        for (int64_t id : ids)
          if (!std::binary_search(locked.begin(), locked.end(), id)) joined.push_back(id);
        rc = row_locks(inst, row_lock_sql(reg, joined, false));
      }
    }
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    std::string list, vlist;
    for (const std::string& c : cols) {
      list += (list.empty() ? "" : ",") + c;
      vlist += (vlist.empty() ? "v." : ",v.") + c;
    }
    std::vector<std::pair<int64_t, int64_t>> others;
    struct Step {
      DeltaSql sql;
      const char* message;
    };
    std::vector<Step> steps(4);
    rc = db_save_to_base_write_deletes(n, lq, &steps[0].sql);
    steps[0].message = "DB_registered_table_save_to_base: Error writing deletes to base table, rc = %d\n\n";
    if (rc == 0) rc = db_save_to_base_write_inserts(n, list, vlist, lq, false, &steps[1].sql);
    steps[1].message = "DB_registered_table_save_to_base: Error writing inserts to base table, rc = %d\n\n";
    if (rc == 0) rc = db_save_to_base_write_updates(n, cols, r->registration_id, lq, &steps[2].sql);
    steps[2].message = "DB_registered_table_save_to_base: Error writing updates to base table, rc = %d\n\n";
    if (rc == 0) rc = db_save_to_base_write_inserts(n, list, vlist, lq, true, &steps[3].sql);
    steps[3].message = "DB_registered_table_save_to_base: Error writing missing update rows to base table, rc = %d\n\n";
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    // The rasters and XML documents of the rows the lineage adds and of the base rows it
    // deletes or replaces: those no row names after the save go with it.
    SideValueIds held;
    {
      DeltaSql added, replaced;
      added << "vyr_state_id IN (";
      if ((rc = added.lineage(lq)) == 0) {
        added << ")";
        rc = db_side_values_collect(inst, *r, n, added, &held);
      }
      if (rc == 0) {
        replaced << n.rowid << " IN (SELECT vyr_deletes_row_id FROM " << n.deletes
                 << " WHERE vyr_state_id = 0 AND deleted_at IN (";
        if ((rc = replaced.lineage(lq)) == 0) {
          replaced << "))";
          rc = db_side_values_collect(inst, *r, n, replaced, &held, true);
        }
      }
      if (rc != 0) {
        log_print(inst, 1, "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
        db_trans_rollback(inst);
        return rc;
      }
    }
    // The other versions keep what they see: pinned before the base table changes.
    if ((rc = db_save_to_base_get_other_states(inst, lq, &others)) != 0) {
      log_print(inst, 1, "DB_registered_table_save_to_base: Error creating missing deletes entries, rc = %d\n\n", rc);
      db_trans_rollback(inst);
      return rc;
    }
    std::vector<std::pair<int64_t, int64_t>> own;
    if ((rc = db_save_to_base_get_other_states(inst, lq, &own, true)) != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    if (!ids.empty()) mark_heads(inst, reg, others);
    std::vector<Step> pins;
    const std::string id_text = id_array(ids);
    for (size_t i = 0; !ids.empty() && i < others.size(); ++i) {
      Step copy, hide;
      copy.message = hide.message = "DB_registered_table_save_to_base: Error creating missing deletes entries, rc = %d\n\n";
      if ((rc = pin_head(inst, n, list, lq, id_text, others[i], &copy.sql, &hide.sql)) != 0) break;
      pins.push_back(copy);
      pins.push_back(hide);
    }
    Step lineage_rows;
    if (rc == 0) rc = db_save_to_base_delete_lineage_rows(n, lq, &lineage_rows.sql);
    lineage_rows.message = "DB_registered_table_save_to_base: Error deleting from adds and deletes tables, rc = %d\n\n";
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    // No savepoint per statement: any failure rolls the whole save back, and a save
    // runs two statements for every other version.
    auto run = [&](const Step& s) {
      int r = db_delta_exec(inst, s.sql, nullptr, false);
      if (r != 0) log_print(inst, 1, s.message, r);
      return r;
    };
    // Pins first, while the base table and the adds rows still show the old versions;
    // none when the lineage changed no row. A pin's lock, its two statements and the
    // release go in one round trip, each statement reading the tables as they are when
    // it starts, so after the lock is granted: a save makes one for every other version,
    // and on a busy server each round trip waits for its turn at a processor. A failure
    // ends the text there, the lock perhaps still held: released after the rollback.
    for (size_t i = 0; rc == 0 && i < pins.size() / 2; ++i) {
      const int64_t head = others[i].first;
      const std::string text = with_values(head_lock_sql(reg, head, "pg_advisory_lock_shared")) + "; " +
                               with_values(pins[2 * i].sql) + "; " + with_values(pins[2 * i + 1].sql) + "; " +
                               with_values(head_lock_sql(reg, head, "pg_advisory_unlock_shared"));
      const std::u16string wide = from_utf8(text);
      pinned_head = head;
      DBCursor pin;
      pin.disableSavepoint();
      rc = pin.executeImmediate(inst, nullptr, wide.c_str());
      pin.close();
      if (rc != 0) {
        log_print(inst, 1, pins[2 * i].message, rc);
        db_trans_rollback(inst);
        pin_lock_release(inst, reg, head);
      }
      pinned_head = -1;
    }
    for (size_t i = 0; rc == 0 && i < steps.size(); ++i) rc = run(steps[i]);
    for (size_t i = 0; rc == 0 && i < own.size(); ++i) rc = head_lock(inst, reg, own[i].first, "pg_advisory_xact_lock");
    if (rc == 0) rc = run(lineage_rows);
    if (rc == 0) rc = db_side_values_delete_orphans(inst, n, held);
    if (rc != 0) db_trans_rollback(inst);
    return rc;
  } catch (...) {
    db_trans_rollback(inst);
    if (pinned_head >= 0) pin_lock_release(inst, r->registration_id, pinned_head);
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace {

struct Trim {
  DB_INSTANCE* inst;
  int32_t reg;
  DeltaNames n;
  int64_t high, start;
  std::string plain;  // the trimmed states as a checked list
  const DB_LINEAGE_SUBQUERY *k1, *k2, *k3, *k4;
  bool high_is_leaf;
};

int fail(Trim& t, int rc, const char* message) {
  if (message) {
    log_print(t.inst, 1, "DB_registered_table_trim_state (%s,%lld) Execute Immediate error (%d).\n", t.n.base.c_str(),
              static_cast<long long>(t.high), rc);
    log_print(t.inst, 1, "%s", message);
  }
  db_trans_rollback(t.inst);
  return rc;
}

int trimmed_delta(DeltaSql& sql, Trim& t, const DB_LINEAGE_SUBQUERY* k) {
  if (k && k->bind) return sql.lineage(k);
  sql << t.plain;
  return 0;
}

int db_registered_table_trim_attempt(Trim& t, int attempt) {
  const DeltaNames& n = t.n;
  int rc;
  // A save pins the heads that see the stretch, each under its head's lock: the trim
  // holds those locks for its whole transaction, so that no pin reads the stretch half
  // before and half after the trim moved it. Taken in order; a deadlock with a save
  // retries the attempt.
  DeltaSql heads;
  heads << "SELECT pg_advisory_xact_lock(";
  heads.bind(t.reg) << "::integer, (h.state_id % 2147483647)::integer) FROM (SELECT DISTINCT v.state_id FROM "
                    << db_systab_name(t.inst, "vyr_versions") << " v, " << db_systab_name(t.inst, "vyr_states")
                    << " s, " << db_systab_name(t.inst, "vyr_state_lineages")
                    << " l WHERE s.state_id = v.state_id AND l.lineage_name = s.lineage_name AND l.lineage_id = ";
  heads.bind(t.high) << " AND v.state_id >= ";
  heads.bind(t.high) << " ORDER BY 1) h";
  if ((rc = db_delta_exec(t.inst, heads)) != 0) return fail(t, rc, "Error when locking the heads of the trimmed states.\n");
  // A copy marked as kept for another lineage's save and replaced within the stretch
  // leaves no copy behind: its mark goes, before the stretch's deletes move to the high
  // state and would name the version that replaced it.
  DeltaSql unpin;
  unpin << "DELETE FROM " << n.deletes << " m WHERE m.vyr_state_id = ";
  unpin.bind(kPinnedRowMark) << " AND m.deleted_at IN (";
  if ((rc = unpin.lineage(t.k1)) != 0) return fail(t, rc, nullptr);
  unpin << ") AND EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_state_id = m.deleted_at AND "
        << "d.vyr_deletes_row_id = m.vyr_deletes_row_id AND d.deleted_at IN (";
  if ((rc = unpin.lineage(t.k2)) != 0) return fail(t, rc, nullptr);
  unpin << "))";
  if ((rc = db_delta_exec(t.inst, unpin)) != 0)
    return fail(t, rc, "Error when updating kept rows in deletes table.\n");
  // Row versions made in the stretch and not deleted within it move to the high state.
  DeltaSql keep;
  keep << "UPDATE /* Wendal TRIM_STMT_01 */ " << n.adds << " aa SET vyr_state_id = ";
  keep.bind(t.high) << " FROM (";
  if ((rc = keep.lineage(t.k1)) != 0) return fail(t, rc, nullptr);
  keep << ") sl WHERE aa.vyr_state_id = sl.lineage_id AND (aa." << n.rowid << ",aa.vyr_state_id) IN (SELECT a."
       << n.rowid << ",a.vyr_state_id FROM (";
  if ((rc = keep.lineage(t.k1)) != 0) return fail(t, rc, nullptr);
  keep << ") sl INNER JOIN " << n.adds << " a ON a.vyr_state_id = sl.lineage_id WHERE NOT EXISTS (SELECT * FROM "
       << "(SELECT vyr_deletes_row_id,vyr_state_id FROM " << n.deletes << ", (";
  if ((rc = keep.lineage(t.k2)) != 0) return fail(t, rc, nullptr);
  keep << ") sl WHERE deleted_at = sl.lineage_id) d WHERE a." << n.rowid
       << " = d.vyr_deletes_row_id AND a.vyr_state_id = d.vyr_state_id))";
  if ((rc = db_delta_exec(t.inst, keep)) != 0)
    return fail(t, rc, "Error when updating kept rows in adds table.\n");

  // The adds rows of the trimmed states.
  DeltaSql adds;
  bool bound = t.k3 && t.k3->bind;
  adds << "DELETE /* Wendal " << (bound ? "TRIM_STMT_02" : "TRIM_STMT_03") << " */ FROM " << n.adds
       << " WHERE vyr_state_id IN (";
  if ((rc = trimmed_delta(adds, t, t.k3)) != 0) return fail(t, rc, nullptr);
  adds << ")";
  if ((rc = db_delta_exec(t.inst, adds)) != 0)
    return fail(t, rc, bound ? nullptr : "Error when deleting unneeded rows from the adds table.\n");

  // A delete the high state records already (another lineage's save pinned the version
  // it saw there) stands for the stretch's own delete of the same version.
  DeltaSql merged;
  merged << "DELETE FROM " << n.deletes << " o WHERE o.vyr_state_id < ";
  merged.bind(t.start) << " AND o.deleted_at <> ";
  merged.bind(t.high) << " AND o.deleted_at IN (";
  if ((rc = merged.lineage(t.k1)) != 0) return fail(t, rc, nullptr);
  merged << ") AND EXISTS (SELECT 1 FROM " << n.deletes << " h WHERE h.vyr_state_id = o.vyr_state_id AND "
         << "h.vyr_deletes_row_id = o.vyr_deletes_row_id AND h.deleted_at = ";
  merged.bind(t.high) << ")";
  if ((rc = db_delta_exec(t.inst, merged)) != 0)
    return fail(t, rc, "Error when updating kept rows in deletes table.\n");

  // Deletes made in the stretch of versions older than it now happen at the high state.
  DeltaSql older;
  older << "UPDATE /* Wendal TRIM_STMT_04 */ " << n.deletes << " SET deleted_at = ";
  older.bind(t.high) << " WHERE vyr_state_id < ";
  older.bind(t.start) << " AND deleted_at IN (";
  if ((rc = older.lineage(t.k1)) != 0) return fail(t, rc, nullptr);
  older << ")";
  if ((rc = db_delta_exec(t.inst, older)) != 0)
    return fail(t, rc, "Error when updating kept rows in deletes table.\n");

  // Later deletes of versions that moved to the high state name it.
  if (!t.high_is_leaf) {
    DB_LINEAGE_SUBQUERY below = *t.k2;
    below.high_id = t.k2->high_id - 1;
    DeltaSql later;
    later << "UPDATE /* Wendal TRIM_STMT_05 */ " << n.deletes << " SET vyr_state_id = ";
    later.bind(t.high) << " WHERE deleted_at > ";
    later.bind(t.high) << " AND vyr_state_id IN (";
    if ((rc = later.lineage(&below)) != 0) return fail(t, rc, nullptr);
    later << ")";
    if ((rc = db_delta_exec(t.inst, later)) != 0)
      return fail(t, rc, "Error when updating kept rows in deletes table.\n");
  }

  // The deletes rows of the trimmed states.
  std::vector<DeltaSql> drops;
  if (!bound) {
    DeltaSql d;
    d << "DELETE /* Wendal TRIM_STMT_09 */ FROM " << n.deletes << " WHERE deleted_at IN (" << t.plain
      << ") OR vyr_state_id IN (" << t.plain << ")";
    drops.push_back(d);
  } else if (attempt == 0) {
    DeltaSql d;
    d << "DELETE /* Wendal TRIM_STMT_06 */ FROM " << n.deletes << " WHERE deleted_at IN (";
    if ((rc = d.lineage(t.k3)) != 0) return fail(t, rc, nullptr);
    d << ") OR vyr_state_id IN (";
    if ((rc = trimmed_delta(d, t, t.k4)) != 0) return fail(t, rc, nullptr);
    d << ")";
    drops.push_back(d);
  } else {
    DeltaSql d7, d8;
    d7 << "DELETE /* Wendal TRIM_STMT_07 */ FROM " << n.deletes << " USING (";
    if ((rc = d7.lineage(t.k3)) != 0) return fail(t, rc, nullptr);
    d7 << ") SL WHERE SL.lineage_id = deleted_at";
    d8 << "DELETE /* Wendal TRIM_STMT_08 */ FROM " << n.deletes << " USING (";
    if ((rc = trimmed_delta(d8, t, t.k4)) != 0) return fail(t, rc, nullptr);
    d8 << ") SL WHERE SL.lineage_id = vyr_state_id";
    drops.push_back(d7);
    drops.push_back(d8);
  }
  for (const DeltaSql& d : drops)
    if ((rc = db_delta_exec(t.inst, d)) != 0)
      return fail(t, rc, "Error when deleting unneeded rows from the deletes table.\n");
  return db_trans_commit(t.inst);
}

// The catalogue's trim step takes the session's user as the administrator or refuses it.
int trim_rights_check(DB_INSTANCE* inst) {
  int64_t admin = 0;
  int rc = db_sql_int64(inst, "SELECT CASE WHEN session_user::text = " + db_sql_literal(db_admin_schema(inst)) +
                                  " THEN 1 ELSE 0 END",
                        &admin);
  if (rc != 0) return rc;
  if (admin == 1) return 0;
  db_xerr_set_a(&inst->common.xerr, QO_NO_PERMISSIONS, 0, "Trimming states requires VYR DBA privileges.");
  return QO_NO_PERMISSIONS;
}

}  // namespace

extern "C" {

int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t high, int64_t start, int32_t,
                                    const VYRWCHAR* trimmed_list, const DB_LINEAGE_SUBQUERY* k1,
                                    const DB_LINEAGE_SUBQUERY* k2, const DB_LINEAGE_SUBQUERY* k3,
                                    const DB_LINEAGE_SUBQUERY* k4, int32_t high_is_leaf) {
  if (!inst || !r || !k1 || !k2) return QO_INVALID_POINTER;
  try {
    Trim t{inst, r->registration_id, {}, high, start, {}, k1, k2, k3, k4, high_is_leaf != 0};
    int rc = db_delta_names(r, &t.n);
    if (rc != 0) return rc;
    if (!(k3 && k3->bind) || !(k4 && k4->bind)) {
      if (!trimmed_list) return QO_INVALID_POINTER;
      if ((rc = db_delta_state_list(trimmed_list, &t.plain)) != 0) return rc;
    }
    // The state catalogue's trim step is the administrator's: refused before any row
    // moves, so that a refused trim leaves the tables as they were.
    if ((rc = trim_rights_check(inst)) != 0) return rc;
    if ((rc = db_trans_commit(inst)) != 0) return rc;
    // The rasters and XML documents of the adds rows of the trimmed states, once per
    // trim: those that no row names after it go with it.
    SideValueIds held;
    DeltaSql trimmed_rows;
    trimmed_rows << "vyr_state_id IN (";
    if ((rc = trimmed_delta(trimmed_rows, t, k3)) != 0) return rc;
    trimmed_rows << ")";
    if ((rc = db_side_values_collect(inst, *r, t.n, trimmed_rows, &held)) != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
      rc = db_registered_table_trim_attempt(t, attempt);
      if (rc == 0) {
        if (held.empty()) return 0;
        if ((rc = db_side_values_delete_orphans(inst, t.n, held)) == 0) rc = db_trans_commit(inst);
        if (rc != 0) {
          DB_XERR kept = inst->common.xerr;
          db_trans_rollback(inst);
          inst->common.xerr = kept;
        }
        return rc;
      }
      if (rc != QO_DB_IO_ERROR || !db_xerr_has_sqlstate(inst, "40P01")) break;
      usleep(useconds_t(db_state_retry_pause_ms()) * 1000);
    }
    std::string msg;
    msg = vyr::core::narrow(inst->common.xerr.message);
    log_print(inst, 1, "DB_registered_table_trim_states, VYR error: %d DBMS Error: %d  %s\n", rc,
              int(inst->common.xerr.dbms_code), msg.c_str());
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
