// The delta rows of a multiversioned table, written on the user's own transaction.
// Operations that the caller sees as one either complete or are rolled back whole.
#include <cctype>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "versioning/pg_delta_sql.h"
#include "versioning/pg_side_values.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/common/kept_copies.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// The state column means different things in the two delta tables. In the adds table it is the
// state that wrote the row version; in the deletes table it is the state of the version being
// hidden, with 0 for a base row, while deleted_at is the state that hides it. So a deletes entry
// (5, 100, 8) says that state 8 hides the version of row 100 written in state 5.
const char* kState = "vyr_state_id";
const char* kRowId = "vyr_deletes_row_id";
const char* kDeletedAt = "deleted_at";


// The columns of the base table in catalogue order, quoted, as one list.
int base_columns(DB_INSTANCE* inst, const DeltaNames& n, const DB_REGINFO*, std::string* list) {
  std::vector<std::string> cols;
  int rc = db_delta_columns(inst, n, &cols);
  list->clear();
  // Names are joined by a bare comma, with no space, and DB_registered_table_copy_changes splits
  // the list at that character. The list is built even when the column query fails, so callers
  // must look at the return code first.
  for (const std::string& c : cols) *list += (list->empty() ? "" : ",") + c;
  return rc;
}

}  // namespace

extern "C" {

int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t row_id,
                                          int64_t creating_state, int64_t deleting_state) {
  if (!inst || !r) return QO_INVALID_POINTER;
  // These functions have C linkage and report through return codes, so no exception may leave
  // them. Whatever is thrown inside comes back as QO_OUT_OF_MEMORY.
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    DeltaSql sql;
    sql << "INSERT INTO " << n.deletes << " (" << kState << "," << kRowId << "," << kDeletedAt << ") VALUES (";
    // Each bind adds the next marker and its value, so the binds must follow the column list:
    // state, row id, deleted_at. The row is left uncommitted for the caller.
    sql.bind(creating_state) << ",";
    sql.bind(row_id) << ",";
    sql.bind(deleting_state) << ")";
    return db_delta_exec(inst, sql);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Rasters and XML documents are shared by row versions of other states; this back-end
// treats them as still referenced and leaves them in place.
int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* r, int32_t, int64_t row_id, int64_t state,
                                        int32_t, const int32_t*, int32_t) {
  if (!stream || !r) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  if (!inst) return QO_INVALID_POINTER;
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    DeltaSql sql;
    // The row id alone is not enough, because several states can each hold a version of the same
    // row. Both conditions together remove just the version written in this state.
    sql << "DELETE FROM " << n.adds << " WHERE " << n.rowid << " = ";
    sql.bind(row_id) << " AND " << kState << " = ";
    sql.bind(state);
    return db_delta_exec(inst, sql);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_STATE_INFO* state) {
  if (!inst || !r) return QO_INVALID_POINTER;
  // Without a state there is nothing to mark, and that counts as success.
  if (!state) return 0;
  try {
    DBCursor cur;
    // The mark is made over connection 1 and is ended by the secondary commit or rollback, apart
    // from the main transaction that the other functions here use. Each return after this point,
    // from the failed prepare on, goes through one of those two calls.
    cur.useConnection(1);
    cur.disableSavepoint();
    static const PgParamDef defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_INT64, 8}};
    std::u16string sql = from_utf8("SELECT " + db_systab_name(inst, "VYR_mvmodified_table_insert") + " ($1, $2)");
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
    if (rc != 0) {
      log_print(inst, 1, "DB_registered_table_mark_modified parse error.\n");
      db_trans_rollback_secondary(inst);
      return rc;
    }
    if (rc == 0) rc = cur.setInt(1, 0, r->registration_id);
    if (rc == 0) rc = cur.setInt64(2, 0, state->state_id);
    if (rc == 0) rc = cur.executeRowset(1);
    // The called function reports its own result as a value. The statement can therefore succeed
    // while the answer is non-zero, and that answer is then returned as the error code after a
    // rollback.
    int32_t answer = 0;
    if (rc == 0) {
      int ind = 0;
      cur.getInt(1, &ind, &answer);
    }
    cur.close();
    if (rc != 0) {
      // The mark is already there.
      bool marked = db_layer_xerr_has_state(inst, "23505") || db_layer_xerr_has_state(inst, "40002");
      db_trans_rollback_secondary(inst);
      return marked ? 0 : rc;
    }
    if (answer != 0) {
      db_trans_rollback_secondary(inst);
      return answer;
    }
    return db_trans_commit_secondary(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Removes what the listed states did to the table. It neither commits nor rolls back: after an
// error the caller must undo the statements that already ran.
int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* state_list) {
  if (!inst || !r || !state_list) return QO_INVALID_POINTER;
  try {
    DeltaNames n;
    std::string list;
    if (int rc = db_delta_names(r, &n)) return rc;
    if (int rc = db_delta_state_list(state_list, &list)) return rc;
    DeltaSql adds, deletes, removed_rows;
    // The two tables are filtered by different columns. Adds rows go by the state that wrote them,
    // deletes entries by the state that did the hiding. For list 8, the entry (5, 100, 8) is
    // removed and row version 5 becomes visible again, while an entry (8, 100, 9) stays.
    adds << "DELETE FROM " << n.adds << " WHERE " << kState << " IN (" << list << ")";
    deletes << "DELETE FROM " << n.deletes << " WHERE " << kDeletedAt << " IN (" << list << ")";
    // The rasters and XML documents that only the removed rows held go with them.
    removed_rows << kState << " IN (" << list << ")";
    SideValueIds held;
    // The ids are read from the very rows the next statement deletes, so this has to come first.
    // The matching deletion of orphans comes last, when those rows no longer count as references.
    if (int rc = db_side_values_collect(inst, *r, n, removed_rows, &held)) return rc;
    int rc = db_delta_exec(inst, adds);
    if (rc == 0) rc = db_delta_exec(inst, deletes);
    if (rc != 0)
      log_print(inst, 1, "DB_registered_table_remove_state (%s,(%s)) Execute error (%d).\n", n.base.c_str(),
                list.c_str(), rc);
    if (rc == 0) rc = db_side_values_delete_orphans(inst, n, held);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// A single state is handled as a list of one: 42 becomes the text 42 and takes the same path.
int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state_id) {
  std::u16string list = from_utf8(std::to_string(state_id));
  return DB_registered_table_remove_state_list(inst, r, list.c_str());
}

// Both statements are one change: a failure of either undoes both.
int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t target, int32_t,
                                     const VYRWCHAR* deletes_lineage, const VYRWCHAR* sources,
                                     const VYRWCHAR* adds_lineage) {
  if (!inst || !r || !deletes_lineage || !sources || !adds_lineage) return QO_INVALID_POINTER;
  try {
    DeltaNames n;
    std::string s, ld, la, cols;
    int rc = db_delta_names(r, &n);
    if (rc == 0) rc = db_delta_state_list(sources, &s);
    if (rc == 0) rc = db_delta_state_list(deletes_lineage, &ld);
    if (rc == 0) rc = db_delta_state_list(adds_lineage, &la);
    if (rc == 0) rc = base_columns(inst, n, r, &cols);
    // Nothing has been written yet at this point, so there is no rollback here, unlike after the
    // statements below.
    if (rc != 0) return rc;
    const std::string t0 = std::to_string(target);
    std::string acols;
    // Puts the alias a. before each name. The loop runs one step past the end so that the last
    // name, which no comma follows, is added too: x,y gives a.x at the comma and a.y at the end.
    for (size_t i = 0, start = 0; i <= cols.size(); ++i)
      if (i == cols.size() || cols[i] == ',') {
        acols += (acols.empty() ? "a." : ",a.") + cols.substr(start, i - start);
        start = i + 1;
      }
    // Only the sources' own edits: a copy another version's save kept there (and the row
    // it hid there) is no change of theirs, and taken over it would undo that save in the
    // target.
    vyr::common::KeptCopyNames kept;
    kept.adds = vyr::core::widen(n.adds);
    kept.deletes = vyr::core::widen(n.deletes);
    kept.rowid = vyr::core::widen(n.rowid);
    DeltaSql adds;
    // Copies the version of each row that the sources end up with. The left join finds versions
    // hidden by a source state, and the IS NULL test drops them. With sources 5 and 6, row 100
    // written in both and hidden entry (5, 100, 6), version 5 finds a match and is dropped;
    // version 6 finds none and is inserted under the target, provided the own-edit condition holds
    // too.
    adds << "INSERT INTO " << n.adds << " (" << cols << "," << kState << ") SELECT " << acols << "," << t0 << " FROM "
         << n.adds << " a LEFT JOIN (SELECT " << kRowId << "," << kState << " FROM " << n.deletes << " WHERE "
         << kDeletedAt << " IN (" << s << ")) d ON (a." << n.rowid << " = d." << kRowId << ") AND a." << kState
         << " = d." << kState << " WHERE a." << kState << " IN (" << s << ") AND d." << kState << " IS NULL AND "
         << vyr::core::narrow(vyr::common::db_kept_own_edit(kept, u"a"));
    DeltaSql deletes;
    // The subquery a lists the versions visible through the two lineages: adds rows not hidden
    // within deletes_lineage, and base rows as state 0. The subquery d lists the rows the sources
    // hid. Where both name a row, the visible version is recorded as hidden by the target: if
    // source 5 hid base row 100 and the target still sees it, the entry is (0, 100, target).
    // DISTINCT keeps two sources that hid the same row from producing the entry twice.
    deletes << "INSERT INTO " << n.deletes << " (" << kState << "," << kRowId << "," << kDeletedAt << ") SELECT a."
            << kState << ", d." << kRowId << "," << t0 << " FROM (SELECT a2." << n.rowid << ",a2." << kState
            << " FROM " << n.adds << " a2 LEFT JOIN (SELECT " << kRowId << " , " << kState << " FROM " << n.deletes
            << " WHERE " << kDeletedAt << " IN (" << ld << ")) d2 ON (a2." << n.rowid << " = d2." << kRowId
            << ") AND (a2." << kState << " = d2." << kState << ") WHERE a2." << kState << " IN (" << la
            << ") AND d2." << kState << " IS NULL UNION ALL SELECT b." << n.rowid << ",0 FROM " << n.base
            << " b LEFT JOIN (SELECT " << kRowId << " , " << kState << " FROM " << n.deletes << " WHERE "
            << kDeletedAt << " IN (" << ld << ")) d3 ON b." << n.rowid << " = d3." << kRowId << " WHERE d3."
            << kState << " IS NULL) a, (SELECT DISTINCT e." << kRowId << " FROM " << n.deletes << " e WHERE e."
            << kDeletedAt << " IN (" << s << ") AND " << vyr::core::narrow(vyr::common::db_kept_own_delete(kept, u"e"))
            << ") d WHERE a." << n.rowid << " = d." << kRowId;
    const DeltaSql* failed = nullptr;
    const std::string* table = &n.adds;
    // The adds are copied first, so the second statement already sees them. If adds_lineage
    // contained the target, the fresh copies would count as visible versions there.
    if ((rc = db_delta_exec(inst, adds)) != 0) {
      failed = &adds;
    } else if ((rc = db_delta_exec(inst, deletes)) != 0) {
      failed = &deletes;
      table = &n.deletes;
    }
    if (failed) {
      log_print(inst, 1, "DB_registered_table_copy_changes (%s,%s) Execute error (%d).\n", table->c_str(),
                t0.c_str(), rc);
      log_print(inst, 1, "SQL:\n%s\n", failed->text.c_str());
      db_trans_rollback(inst);
      return rc;
    }
    // Success commits the transaction here, so the caller cannot take the copy back afterwards.
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// One transaction: the base table, the adds and the deletes table change together.
int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, int32_t,
                                        const VYRWCHAR* merged, const VYRWCHAR* discarded) {
  if (!inst || !r || !merged || !discarded) return QO_INVALID_POINTER;
  try {
    DeltaNames n;
    std::string m, q, cols;
    int rc = db_delta_names(r, &n);
    if (rc == 0) rc = db_delta_state_list(merged, &m);
    if (rc == 0) rc = db_delta_state_list(discarded, &q);
    if (rc == 0) rc = base_columns(inst, n, r, &cols);
    // Even a failure while preparing ends the transaction here, so the caller finds it rolled back
    // after any error code returned from this point on.
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    const std::string x = std::to_string(state);
    struct Step {
      DeltaSql sql;
      const char* message;
    } steps[5];
    // Replaced rows must leave the base table before their new versions arrive with the same row
    // id. If state 5 edited base row 100, the deletes table holds (0, 100, 5); this step removes
    // the old row 100 and the next one inserts the version written in state 5.
    steps[0].sql << "DELETE FROM " << n.base << " WHERE " << n.rowid << " IN (SELECT DISTINCT " << kRowId << " FROM "
                 << n.deletes << " WHERE " << kDeletedAt << " IN (" << m << "))";
    steps[0].message = "Error when deleting replaced rows from base table.\n";
    // Only the last version within the merged states goes in. When 5 and 6 both edited row 100,
    // the entry (5, 100, 6) shuts out version 5, and version 6 alone is inserted.
    steps[1].sql << "INSERT INTO " << n.base << " (" << cols << ") SELECT " << cols << " FROM " << n.adds
                 << " a WHERE a." << kState << " IN (" << m << ") AND NOT EXISTS (SELECT * FROM " << n.deletes
                 << " d WHERE a." << n.rowid << " = d." << kRowId << " AND a." << kState << " = d." << kState
                 << " AND d." << kDeletedAt << " IN (" << m << "))";
    steps[1].message = "Error when inserting new rows into base table.\n";
    // The two clean-up steps come after the first two, which still read these adds rows and
    // deletes entries. Besides the discarded states, the rows of the state itself go.
    steps[2].sql << "DELETE FROM " << n.adds << " WHERE " << kState << " IN (" << q << ") OR " << kState << " = " << x;
    steps[2].message = "Error when deleting unneeded rows from adds table.\n";
    steps[3].sql << "DELETE FROM " << n.deletes << " WHERE " << kDeletedAt << " IN (" << q << ") OR " << kDeletedAt
                 << " = " << x;
    steps[3].message = "Error when deleting unneeded rows from deletes table.\n";
    // A version written in a merged state is now a base row, so entries that hide it must name
    // state 0. With 5 merged, (5, 100, 9) becomes (0, 100, 9), and row 100 stays hidden from state
    // 9.
    steps[4].sql << "UPDATE " << n.deletes << " SET " << kState << " = 0 WHERE " << kState << " IN (" << m << ")";
    steps[4].message = "Error when updating rows in deletes table.\n";
    // The rasters and XML documents of the base rows replaced and of the adds rows
    // removed: those no row names afterwards go too.
    SideValueIds held;
    DeltaSql replaced, removed;
    // Repeats the condition of the first step, and the one after it that of the third. If a step's
    // condition changes, its twin here must change with it, or the ids collected will not match
    // the rows removed.
    replaced << n.rowid << " IN (SELECT DISTINCT " << kRowId << " FROM " << n.deletes << " WHERE " << kDeletedAt
             << " IN (" << m << "))";
    removed << kState << " IN (" << q << ") OR " << kState << " = " << x;
    // Both collections run before any step, since the steps delete the rows and the deletes
    // entries that the conditions read. An adds row moved to the base table is collected as well,
    // but its ids survive: the base row names them by the time orphans are looked for.
    if ((rc = db_side_values_collect(inst, *r, n, replaced, &held, true)) != 0 ||
        (rc = db_side_values_collect(inst, *r, n, removed, &held)) != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    // The steps depend on each other and run strictly in array order; the first failure undoes
    // them all.
    for (Step& s : steps) {
      if ((rc = db_delta_exec(inst, s.sql)) != 0) {
        log_print(inst, 1, "DB_registered_table_make_state_base (%s,%s) Execute  error (%d).\n", n.base.c_str(),
                  x.c_str(), rc);
        log_print(inst, 1, "%s", s.message);
        db_trans_rollback(inst);
        return rc;
      }
    }
    if ((rc = db_side_values_delete_orphans(inst, n, held)) != 0) {
      // The rollback can overwrite the instance's error details. They are saved and put back so
      // that the caller still sees why the deletion failed.
      DB_XERR kept = inst->common.xerr;
      db_trans_rollback(inst);
      inst->common.xerr = kept;
      return rc;
    }
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM*, const DB_REGINFO* r, int64_t, const VYRWCHAR*,
                                      const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2, int64_t row_id,
                                      int64_t* state, int64_t* feature_id, int32_t** xml_ids, int32_t* raster_id) {
  // The first lineage selects the deletes entries that count, the second the states whose adds
  // rows may be found. All outputs are reset before the search, and the XML and raster outputs
  // keep their null and 0.
  if (!inst || !r || !l1 || !l2 || !state) return QO_INVALID_POINTER;
  if (xml_ids) *xml_ids = nullptr;
  if (raster_id) *raster_id = 0;
  if (feature_id) *feature_id = 0;
  *state = 0;
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    // The base row, unless a delete within the lineage hides it.
    DeltaSql base;
    // The join looks at the row id alone, so any entry for the row within the lineage hides the
    // base row, whichever version it names. A hit returns with state 0, the value already stored.
    base << "SELECT 0::bigint, b." << n.rowid << "::bigint FROM " << n.base << " b LEFT JOIN (SELECT " << kRowId
         << "," << kState << " FROM " << n.deletes << " WHERE " << kDeletedAt << " IN (";
    if (int rc = base.lineage(l1)) return rc;
    base << ")) d ON (b." << n.rowid << " = d." << kRowId << ") WHERE b." << n.rowid << " = ";
    base.bind(row_id) << " AND d." << kState << " IS NULL";
    int64_t found = 0;
    int rc = db_delta_select_int64(inst, base, &found);
    if (rc == 0) {
      if (feature_id && (r->object_flags & DB_REG_LAYER)) *feature_id = row_id;
      return 0;
    }
    // No row means the base version is hidden or absent, and the search goes on in the adds table.
    // Any other code is a real failure.
    if (rc != QO_NO_MORE_ROWS) {
      log_print(inst, 1, "DB_registered_table_get_row_verison_id parse error (%d).\nSQL:%s\n", rc, "");
      return rc;
    }
    // The adds row of a lineage state that no delete within the lineage names.
    DeltaSql adds;
    adds << "SELECT b." << kState << " FROM " << n.adds << " b LEFT JOIN (SELECT " << kRowId << "," << kState
         << " FROM " << n.deletes << " WHERE " << kDeletedAt << " IN (";
    if ((rc = adds.lineage(l1)) != 0) return rc;
    // Here the state must match as well, because an entry hides one version and not its
    // successors. If 5 and 6 wrote row 100 and (5, 100, 6) exists, version 5 is dropped and 6 is
    // found. Should more than one version remain, the descending order puts the highest state
    // first.
    adds << ")) d ON (b." << n.rowid << " = d." << kRowId << " AND b." << kState << " = d." << kState
         << " ) WHERE b." << n.rowid << " = ";
    adds.bind(row_id) << " AND b." << kState << " IN (";
    if ((rc = adds.lineage(l2)) != 0) return rc;
    adds << ") AND d." << kState << " IS NULL ORDER BY b." << kState << " DESC";
    rc = db_delta_select_int64(inst, adds, &found);
    // The state output is still 0 here, the same as for a base row, so callers have to check the
    // return code to tell the two apart.
    if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
    if (rc != 0) {
      log_print(inst, 1, "DB_registered_table_get_row_state parse error (%d).\nSQL:%s\n", rc, adds.text.c_str());
      return rc;
    }
    *state = found;
    if (feature_id && (r->object_flags & DB_REG_LAYER)) *feature_id = row_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Takes back what one state did to the given rows: its own versions and its hiding entries go, so
// whatever its ancestors provide shows through again.
int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    // Slices of ids bound as parameters; both tables lose the state's changes together.
    for (int32_t at = 0; at < count; at += 150) {
      DeltaSql adds, deletes;
      adds << "DELETE FROM " << n.adds << " WHERE " << kState << " = ";
      adds.bind(state) << " AND " << n.rowid << " IN (";
      deletes << "DELETE FROM " << n.deletes << " WHERE " << kDeletedAt << " = ";
      deletes.bind(state) << " AND " << kRowId << " IN (";
      for (int32_t i = at; i < count && i < at + 150; ++i) {
        adds << (i > at ? "," : "");
        adds.bind(row_ids[i]);
        deletes << (i > at ? "," : "");
        deletes.bind(row_ids[i]);
      }
      adds << ")";
      deletes << ")";
      int rc = db_delta_exec(inst, adds);
      if (rc != 0) {
        log_print(inst, 1, "Error when removing rows from the adds table.\n");
      } else if ((rc = db_delta_exec(inst, deletes)) != 0) {
        log_print(inst, 1, "Error when removing rows from the deletes table.\n");
      }
      if (rc != 0) {
        // The rollback also undoes slices that had already succeeded, whereas success leaves the
        // transaction open for the caller.
        db_trans_rollback(inst);
        return rc;
      }
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The lineage texts are other back-ends'; here the lineage names decide.
int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t source_state,
                                        const VYRWCHAR*, int64_t source_lineage, int64_t target_state,
                                        const VYRWCHAR*, int64_t target_lineage, const int64_t* row_ids,
                                        int64_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    std::vector<std::string> cols;
    if (int rc = db_delta_columns(inst, n, &cols)) return rc;
    std::string list;
    for (const std::string& c : cols) list += (list.empty() ? "" : ",") + c;
    // The slice bounds must agree with the loop step below; a smaller limit here would skip rows
    // and a larger one would repeat them.
    auto ids = [&](DeltaSql& sql, int64_t at) {
      for (int64_t i = at; i < count && i < at + 150; ++i) {
        sql << (i > at ? "," : "");
        sql.bind(row_ids[i]);
      }
    };
    auto fail = [&](int rc, const char* message) {
      log_print(inst, 1, "%s", message);
      db_trans_rollback(inst);
      return rc;
    };
    for (int64_t at = 0; at < count; at += 150) {
      // The target's own versions of the rows go first; what it then still sees of them
      // (from its ancestors) is recorded as deleted in it.
      DeltaSql drop_own;
      drop_own << "DELETE FROM " << n.adds << " WHERE " << kState << " = ";
      drop_own.bind(target_state) << " AND " << n.rowid << " IN (";
      ids(drop_own, at);
      drop_own << ")";
      if (int rc = db_delta_exec(inst, drop_own))
        return fail(rc, "Error when deleting new rows before copy between states.\n");

      DeltaSql hide;
      // For each listed row the target still sees, the version's own state and row id are recorded
      // with the target as deleted_at. If target 9 inherits row 100 from state 5, the entry is (5,
      // 100, 9). The text counts on db_delta_version_view to name its result v.
      hide << "INSERT INTO " << n.deletes << " (" << kState << "," << kRowId << "," << kDeletedAt << ") SELECT v."
           << kState << ", v." << n.rowid << ", ";
      hide.bind(target_state) << " FROM ";
      db_delta_version_view(inst, n, cols, target_lineage, target_state, &hide);
      hide << " WHERE v." << n.rowid << " IN (";
      ids(hide, at);
      hide << ")";
      if (int rc = db_delta_exec(inst, hide)) return fail(rc, "Error when adding delete entries for copy between states.\n");

      DeltaSql copy;
      // Has to follow the hiding step: copies already stamped with the target state would
      // otherwise be seen as its versions and be hidden themselves. A row that the source does not
      // see yields no copy, so it ends up deleted in the target too.
      copy << "INSERT INTO " << n.adds << " (" << list << "," << kState << ") SELECT " << list << ", ";
      copy.bind(target_state) << " FROM ";
      db_delta_version_view(inst, n, cols, source_lineage, source_state, &copy);
      copy << " WHERE v." << n.rowid << " IN (";
      ids(copy, at);
      copy << ")";
      if (int rc = db_delta_exec(inst, copy)) return fail(rc, "Error when copying rows between states\n");
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state,
                                                           int64_t lineage, const int64_t* row_ids, int64_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  const char* who = "DB_registered_table_restore_rows_from_lineage_by_rowid()";
  try {
    DeltaNames n;
    if (int rc = db_delta_names(r, &n)) return rc;
    const std::string lineages = db_systab_name(inst, "vyr_state_lineages");
    // The name comes from the registration id, such as ttt12 for 12, and the later statements
    // reach the table through pg_temp, the session's own schema.
    const std::string temp = "ttt" + std::to_string(r->registration_id);
    // Yields the states of the lineage up to and including the given one. It is bound afresh at
    // each use, so one slice of the query below takes up to 304 parameters: the 150 ids twice and
    // these two values twice.
    auto in_lineage = [&](DeltaSql& sql) {
      sql << "SELECT l.lineage_id FROM " << lineages << " l WHERE l.lineage_name = ";
      sql.bind(lineage) << " AND l.lineage_id <= ";
      sql.bind(state);
    };
    DeltaSql drop_temp;
    drop_temp << "DROP TABLE IF EXISTS pg_temp." << temp;
    for (int64_t at = 0; at < count; at += 150) {
      auto ids = [&](DeltaSql& sql) {
        for (int64_t i = at; i < count && i < at + 150; ++i) {
          sql << (i > at ? "," : "");
          sql.bind(row_ids[i]);
        }
      };
      // The newest change of each row in the lineage, kept while both tables lose it.
      DeltaSql newest;
      // An edit or a removal both leave a trace in one of the tables, so the newest change is the
      // maximum over the two. If row 100 was written in state 5 and removed in state 8, the result
      // is 8. Deleting what belongs to 8 makes version 5 visible again, and the older change at 5
      // stays.
      newest << "CREATE TEMPORARY TABLE " << temp << " AS SELECT rid AS " << n.rowid << ", MAX(s) AS " << kState
             << " FROM (SELECT " << n.rowid << " AS rid, " << kState << " AS s FROM " << n.adds << " WHERE "
             << n.rowid << " IN (";
      ids(newest);
      newest << ") AND " << kState << " IN (";
      in_lineage(newest);
      newest << ") UNION ALL SELECT " << kRowId << ", " << kDeletedAt << " FROM " << n.deletes << " WHERE " << kRowId
             << " IN (";
      ids(newest);
      newest << ") AND " << kDeletedAt << " IN (";
      in_lineage(newest);
      newest << ")) x GROUP BY rid";
      // Clears the table of the same name left in this session, without which the CREATE would
      // fail.
      int rc = db_delta_exec(inst, drop_temp);
      if (rc == 0 && (rc = db_delta_exec(inst, newest)) != 0)
        log_print(inst, 1, "%s: Error selecting rows from adds and deletes table.\n", who);
      DeltaSql adds, deletes;
      // Both deletions read the stored maximum instead of working it out again. Once the adds row
      // is gone, a fresh maximum could point to an older state and remove too much from the
      // deletes table.
      adds << "DELETE FROM " << n.adds << " a WHERE EXISTS (SELECT * FROM pg_temp." << temp << " t WHERE a." << n.rowid
           << " = t." << n.rowid << " AND a." << kState << " = t." << kState << ")";
      deletes << "DELETE FROM " << n.deletes << " d WHERE EXISTS (SELECT * FROM pg_temp." << temp << " t WHERE d."
              << kRowId << " = t." << n.rowid << " AND d." << kDeletedAt << " = t." << kState << ")";
      if (rc == 0 && ((rc = db_delta_exec(inst, adds)) != 0 || (rc = db_delta_exec(inst, deletes)) != 0))
        log_print(inst, 1, "%s: Error removing rows from adds table, result = %d.\n", who, rc);
      if (rc == 0) rc = db_delta_exec(inst, drop_temp);
      if (rc != 0) {
        // PostgreSQL undoes table creation with the transaction, so a temporary table created here
        // goes with the rollback, along with the slices done before. After success the caller
        // still has to commit.
        db_trans_rollback(inst);
        return rc;
      }
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
