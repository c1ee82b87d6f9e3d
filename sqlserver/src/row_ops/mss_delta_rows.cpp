// The delta rows of one multiversioned table: which state wrote the version of a row a
// lineage sees, one delete entry, an adds row taken back with what only it used, whether
// the delta tables hold rows, emptying them, and the rows of a list of states dropped.
// Nothing here commits the primary connection; the caller owns its transaction.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "xml/mss_xml_cleanup.h"
#include "xml/mss_xml_columns.h"
#include "raster/mss_raster_store.h"
#include "row_ops/mss_raster_log.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/decimal_text.h"
#include "vyr/raster_column_record.h"
#include "row_ops/mss_row_ops.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/delta_rows_present.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

// Numbers are turned into text because db_delta_format is given its arguments as strings,
// including those that stand for %d and %lld.
U n16(int64_t v) { return vyr::common::db_decimal(v); }

// The business-table statement and, when it finds nothing, the adds-table one: the state
// of the row's version, then its shape id, document ids and raster id.
int read_row_state(DB_INSTANCE* inst, DB_STREAM* stream, const U& sql, const std::vector<int64_t>& values, bool shape,
                   bool from_adds, int64_t* state, int64_t* feature_id, std::vector<int32_t>* xml_ids,
                   int32_t* raster_id) {
  // Each value is bound as a 64-bit integer, described by a type and its length of 8 bytes. The
  // values must come in the order of the markers in the statement.
  std::vector<int32_t> pairs;
  for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.openAndPrepareWithParams(inst, stream, sql, int16_t(values.size()), pairs.data(), kCursorDefault);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  int null = 0;
  // The business-table statement selects a literal 0 as its first column, and that column is not
  // fetched. The state then keeps the value the caller put there.
  if (rc == 0 && from_adds) rc = c.getInt64(1, &null, state);
  if (rc == 0 && shape) {
    int64_t v = -1;
    rc = c.getInt64(2, &null, &v);
    // A null shape becomes -1, the value that DB_registered_table_delete_adds_row takes as "no
    // shape".
    if (rc == 0) *feature_id = null ? -1 : v;
  }
  // The documents' ids follow, one per XML column.
  for (size_t i = 0; rc == 0 && i < xml_ids->size(); ++i) {
    int32_t v = -1;
    // Positions follow the SELECT list built by the caller. With a shape and two XML columns, 1 is
    // the state, 2 the shape, 3 and 4 the documents and 5 the raster; without a shape, everything
    // after the state moves down by one. A change to the list has to be matched here.
    rc = c.getInt(int16_t((shape ? 3 : 2) + i), &null, &v);
    (*xml_ids)[i] = rc == 0 && !null ? v : -1;
  }
  // Then the raster id, 0 for a row without a raster.
  if (rc == 0 && raster_id) {
    int32_t v = 0;
    rc = c.getInt(int16_t((shape ? 3 : 2) + xml_ids->size()), &null, &v);
    if (rc == 0) *raster_id = null ? 0 : v;
  }
  return rc;
}

// The documents of the adds row taken back that no other row refers to (the use check
// runs on a connection of its own, so it still counts that row: one use is its own).
int S_delete_unshared_documents(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO& r, const MssDeltaNames& n,
                                const int32_t* xml_ids) {
  // The ids are matched to the columns by position. They must have been read in the order that
  // db_delta_xml_columns gives, which is how DB_registered_table_get_row_state fills its array.
  std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
  if (int rc = db_delta_xml_columns(inst, r, &columns)) return rc;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Ids of 0 or less mean the row had no document in this column; -1 is what the row look-up
    // writes for null.
    if (xml_ids[i] <= 0) continue;
    vyr::odbc::CliCursor check;
    bool shared = false;
    const U column = db_edit_column_name(columns[i].column_name);
    if (int rc = db_is_xml_multiply_used(inst, stream, n.business, n.adds, n.rowid, column, xml_ids[i], true, check,
                                         &shared))
      return rc;
    if (shared) continue;
    // Commit kind 0 leaves the delete in the caller's transaction, so a rollback restores the
    // document together with its row.
    if (int rc = db_execute_immediate(inst,
                                      db_delta_format(u"DELETE FROM %s WHERE %s = %d",
                                                      {db_xml_doc_table(r, columns[i].column_id), u"vyr_xml_id",
                                                       n16(xml_ids[i])}),
                                      true, 0))
      return rc;
  }
  return 0;
}

// The raster of the adds row taken back, unless another row holds it too (the use
// check runs on a connection of its own and still sees that row). Its delete stays in
// the caller's transaction.
int S_delete_unshared_raster(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO& r, const MssDeltaNames& n,
                             int32_t raster_id) {
  QO_RASTERCOLUMN column{};
  const U user = db_current_user_name(inst);
  if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, n.lookup.c_str(), nullptr, user.c_str(), &column))
    return rc;
  // A raster kept in the row itself went with the adds row, so there is nothing else to remove.
  if (db_delta_raster_in_row(column)) return 0;
  vyr::odbc::CliCursor check;
  bool shared = false;
  if (int rc = db_is_raster_multiply_used(inst, n.business, n.adds, r.rowid_column, column.column_name, raster_id,
                                          true, &check, &shared))
    return rc;
  return shared ? 0 : DB_raster_def_delete(inst, column.rastercolumn_id, raster_id, 0);
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* r, int64_t,
                                      const VYRWCHAR*, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2,
                                      int64_t row_id, int64_t* state, int64_t* feature_id, int32_t** xml_ids,
                                      int32_t* raster_id) {
  // The state is the one output that must be given. The feature id, document ids and raster id may
  // each be null when the caller has no use for them.
  if (!inst || !r || !l1 || !l2 || !state) return QO_INVALID_POINTER;
  *state = 0;
  // The outputs get their "nothing there" values before any work, so an early return leaves them
  // defined: state 0, feature id -1, no document array and raster id 0.
  if (feature_id) *feature_id = -1;
  if (xml_ids) *xml_ids = nullptr;
  if (raster_id) *raster_id = 0;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    MssDeltaNames n;
    const QO_LAYER* layer = nullptr;
    if (int rc = db_delta_names_and_layer(inst, *r, &n, &layer)) return rc;
    // Native storage names the shape by the row id; a binary layer by its feature id.
    const U shape = !layer ? U() : db_edit_layer_native(layer) ? n.rowid : db_edit_column_name(layer->spatial_column);
    U raster;
    // The raster column is looked up only when the table has one. The text then stays empty
    // otherwise, and that emptiness later decides whether a raster id is fetched at all.
    if (r->object_flags & DB_REG_RASTER) {
      QO_RASTERCOLUMN column{};
      const U user = db_current_user_name(inst);
      if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, n.lookup.c_str(), nullptr, user.c_str(), &column))
        return rc;
      raster = u",b." + db_delta_raster_id(column);
    }
    std::vector<XMLCOLUMN_CACHE_ENTRY> xml_columns;
    if (int rc = db_delta_xml_columns(inst, *r, &xml_columns)) return rc;
    U xml = xml_columns.empty() ? u" " : U();
    // Every optional column brings its own leading comma, so columns A and B add ",b.A,b.B" after
    // whatever stands before them. The result fits the statement with a shape as well as the one
    // without.
    for (const XMLCOLUMN_CACHE_ENTRY& e : xml_columns) xml += u",b." + db_edit_column_name(e.column_name);
    std::vector<int32_t> documents(xml_columns.size(), -1);
    int32_t found_raster = 0;
    // A null pointer tells read_row_state that the SELECT list has no raster column; fetching one
    // would ask for a position that does not exist.
    int32_t* raster_out = raster.empty() ? nullptr : &found_raster;
    // The caller frees the documents' ids (one per XML column).
    auto hand_out = [&]() -> int {
      // With no XML columns, or no interest from the caller, the array stays null and the call
      // still succeeds. A caller has to expect null next to a return of 0.
      if (!xml_ids || documents.empty()) return 0;
      auto* ids = static_cast<int32_t*>(std::malloc(documents.size() * sizeof(int32_t)));
      if (!ids) return QO_OUT_OF_MEMORY;
      std::copy(documents.begin(), documents.end(), ids);
      *xml_ids = ids;
      return 0;
    };
    std::vector<int64_t> values;
    // The lineage's values are collected first and the row id after them, because the lineage
    // subquery stands before the row id's marker in the statement text.
    const U s1 = db_delta_lineage_select(inst, *l1, MssLineageLow::kNone, &values);
    values.push_back(row_id);
    // The left join with the IS NULL test keeps the business row only if no delete entry made
    // within the lineage names it. If state 12 deleted row 7, a lineage holding 12 finds nothing
    // here, while one without 12 still gets the row.
    const U base =
        layer ? db_delta_format(u"SELECT 0, b.%s%s%s FROM %s b LEFT JOIN (SELECT %s,%s FROM %s WHERE %s IN (%s)) d     "
                                u"ON (b.%s = d.%s) WHERE b.%s = ? AND d.%s IS NULL",
                                {shape, xml, raster, n.business, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", n.deletes,
                                 u"DELETED_AT", s1, n.rowid, u"VYR_DELETES_ROW_ID", n.rowid, u"VYR_STATE_ID"})
              : db_delta_format(u"SELECT 0%s%s FROM %s b LEFT JOIN (SELECT %s,%s FROM %s WHERE %s IN (%s)) d      "
                                u"ON (b.%s = d.%s) WHERE b.%s = ? AND d.%s IS NULL",
                                {xml, raster, n.business, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", n.deletes,
                                 u"DELETED_AT", s1, n.rowid, u"VYR_DELETES_ROW_ID", n.rowid, u"VYR_STATE_ID"});
    int64_t found = 0, fid = -1;
    int rc = read_row_state(inst, stream, base, values, layer != nullptr, false, &found, &fid, &documents, raster_out);
    if (rc == 0) {
      // The state is left at 0, which stands for the business table's own version of the row.
      if (feature_id) *feature_id = fid;
      if (raster_id) *raster_id = found_raster;
      return hand_out();
    }
    // Only "no row" leads on to the adds table. Any other code is a real failure, and going on
    // would hide it behind a second query.
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_row_verison_id parse error (%d).\n\n",
                       rc);
      return rc;
    }
    // No business row the lineage sees: the newest adds row of the lineage that no
    // delete within it names.
    values.clear();
    // The values are collected anew in the marker order of the second statement: the lineage for
    // the deletes, the row id, then the lineage for the adds rows.
    const U a1 = db_delta_lineage_select(inst, *l1, MssLineageLow::kNone, &values);
    values.push_back(row_id);
    const U a2 = db_delta_lineage_select(inst, *l2, MssLineageLow::kNone, &values);
    // Here a delete entry hides a version only if both row id and writing state match. Say states
    // 12 and 15 each wrote row 7, and 15 left the entry (12, 7, 15). A lineage with both states
    // skips the version of 12 and gets that of 15; a lineage with 12 alone does not count the
    // entry and gets the version of 12.
    const U adds =
        layer ? db_delta_format(u"SELECT b.%s,b.%s%s%s FROM %s b LEFT JOIN (SELECT %s,%s FROM %s WHERE %s IN (%s)) d "
                                u"\tON (b.%s = d.%s AND b.%s = d.%s ) WHERE b.%s = ? AND b.%s IN (%s) AND d.%s IS NULL",
                                {u"VYR_STATE_ID", shape, xml, raster, n.adds, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID",
                                 n.deletes, u"DELETED_AT", a1, u"VYR_STATE_ID", u"VYR_STATE_ID", n.rowid,
                                 u"VYR_DELETES_ROW_ID", n.rowid, u"VYR_STATE_ID", a2, u"VYR_STATE_ID"})
              : db_delta_format(u"SELECT b.%s%s%s FROM %s b LEFT JOIN (SELECT %s,%s FROM %s WHERE %s IN (%s)) d     "
                                u"ON (b.%s = d.%s AND b.%s = d.%s ) WHERE b.%s = ? AND b.%s IN (%s) AND d.%s IS NULL",
                                {u"VYR_STATE_ID", xml, raster, n.adds, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID",
                                 n.deletes, u"DELETED_AT", a1, u"VYR_STATE_ID", u"VYR_STATE_ID", n.rowid,
                                 u"VYR_DELETES_ROW_ID", n.rowid, u"VYR_STATE_ID", a2, u"VYR_STATE_ID"});
    rc = read_row_state(inst, stream, adds, values, layer != nullptr, true, &found, &fid, &documents, raster_out);
    // Neither table has a version this lineage can see: the row was never there for it, or was
    // deleted within it.
    if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_row_state parse error (%d).\nSQL:%U\n",
                       rc, adds.c_str());
      return rc;
    }
    *state = found;
    if (feature_id) *feature_id = fid;
    if (raster_id) *raster_id = found_raster;
    return hand_out();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t row_id,
                                          int64_t creating_state, int64_t deleting_state) {
  if (!inst || !r) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    MssDeltaNames n;
    if (int rc = db_delta_table_names(inst, *r, &n)) return rc;
    // The entry names the version it hides, by writing state and row id, and the state that hides
    // it. When state 15 replaces the version of row 7 written by state 12, the values are 12, 7,
    // 15. For a business row the writing state is 0, as DB_registered_table_get_row_state reports
    // it.
    return db_delta_run_bound(inst,
                              db_delta_format(u"INSERT INTO %s (%s,%s,%s) VALUES (?,?,?)",
                                              {n.deletes, u"VYR_STATE_ID", u"VYR_DELETES_ROW_ID", u"DELETED_AT"}),
                              {creating_state, row_id, deleting_state}, kCursorPrimary);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The adds row the state itself wrote, and the shape, raster and documents only it used.
// The count of the shape's users runs on the primary connection, so it already misses
// the row removed.
int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* r, int32_t layer_id, int64_t row_id,
                                        int64_t state, int32_t shape_id, const int32_t* xml_ids, int32_t raster_id) {
  if (!stream || !stream->common.instance || !r) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    MssDeltaNames n;
    if (int rc = db_delta_table_names(inst, *r, &n)) return rc;
    // The state is part of the condition, so versions of the same row written by other states
    // stay.
    int rc = db_execute_immediate(inst,
                                  db_delta_format(u"DELETE FROM %s WHERE %s = %lld AND %s = %lld",
                                                  {n.adds, n.rowid, n16(row_id), u"VYR_STATE_ID", n16(state)}),
                                  true, 0);
    if (rc == 0 && (r->object_flags & DB_REG_RASTER) && raster_id > 0)
      rc = S_delete_unshared_raster(inst, stream, *r, n, raster_id);
    if (rc == 0 && xml_ids) rc = S_delete_unshared_documents(inst, stream, *r, n, xml_ids);
    // With no layer or no shape the work ends here, and so it does after any failure above. This
    // includes a row whose shape was null, reported as -1.
    if (rc != 0 || !(r->object_flags & DB_REG_LAYER) || shape_id == -1) return rc;
    QO_LAYER* layer = nullptr;
    if ((rc = DB_layer_get_info(inst, stream, layer_id, &layer)) != 0) return rc;
    const bool cad = db_delta_cad_side_table(layer);
    // A native shape is stored in the row and is already gone with it. Only a layer with a CAD
    // side table still has something to clean.
    if (db_edit_layer_native(layer) && !cad) return 0;
    // The CAD side table is keyed by row id, while binary storage is keyed by the feature id in
    // the spatial column. Column and value have to be chosen by the same test.
    const U key_column = cad ? n.rowid : db_edit_column_name(layer->spatial_column);
    const U key = n16(cad ? row_id : shape_id);
    int32_t users = 0;
    // Users are counted over the business table and the adds rows of all states. UNION ALL keeps
    // equal rows apart, so a shape held by one business row and two adds rows counts three.
    rc = db_fetch_int(inst,
                      db_delta_format(u"SELECT COUNT(*)                  FROM (SELECT %s,0 %s                       "
                                      u"FROM %s                        WHERE %s = %lld                       UNION ALL "
                                      u"                       SELECT %s,%s                        FROM %s           "
                                      u"             WHERE %s = %lld) AS JUNK_ALIAS",
                                      {n.rowid, u"VYR_STATE_ID", n.business, key_column, key, n.rowid,
                                       u"VYR_STATE_ID", n.adds, key_column, key}),
                      &users);
    if (rc != 0) return rc;
    if (cad) {
      U sql = db_delta_format(u"DELETE FROM %s WHERE GEOMETRY_ID = %lld",
                              {db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner),
                               n16(row_id)});
      // Other versions of the row still exist, so only the side-table entry this state wrote may
      // go. With no users left, the condition is omitted and every entry for the row id is
      // removed.
      if (users != 0) sql = db_delta_format(u"%s AND %s = %I64d", {sql, u"VYR_STATE_ID", n16(state)});
      return db_execute_immediate(inst, sql, true, 0);
    }
    // Another row or version still points at this feature id, so its stored shape has to stay.
    if (users > 0) return 0;
    // The shape lives in two tables named after the layer id, f5 and s5 for layer 5, and both are
    // keyed by the feature id. The second is reached only if the first delete worked.
    rc = db_execute_immediate(inst,
                              db_delta_format(u"DELETE FROM %s WHERE fid = %lld",
                                              {db_edit_beside_layer(inst, *layer, u"f" + n16(layer->layer_id)),
                                               n16(shape_id)}),
                              true, 0);
    if (rc == 0)
      rc = db_execute_immediate(inst,
                                db_delta_format(u"DELETE FROM %s WHERE sp_fid = %lld",
                                                {db_edit_beside_layer(inst, *layer, u"s" + n16(layer->layer_id)),
                                                 n16(shape_id)}),
                                true, 0);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t* has_rows) {
  // The shared function receives two steps for this backend: one that names the delta tables of a
  // registration and one that counts a table's rows. Neither captures anything, so the policy can
  // be built once and kept static.
  static const vyr::cli::DeltaRowsPolicy kDeltaRows{
      [](DB_INSTANCE* in, const DB_REGINFO& reg, U* adds, U* deletes) {
        MssDeltaNames n;
        if (int rc = db_delta_table_names(in, reg, &n)) return rc;
        *adds = n.adds;
        *deletes = n.deletes;
        return 0;
      },
      [](DB_INSTANCE* in, const U& table, int64_t* rows) {
        int32_t count = 0;
        const int rc = db_fetch_int(in, u"select count(*) from " + table, &count);
        *rows = count;
        return rc;
      }};
  return vyr::cli::db_registered_table_has_delta_rows(kDeltaRows, inst, r, has_rows);
}

// Both delta tables are emptied whatever the first gives; the first failure is what is
// reported. Open history rows of an archiving table then end at the DBMS's present time;
// after a failed emptying they stay open, since the caller keeps the edits.
int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // A table that is not multiversioned has no delta tables to empty, which is a success and not an
  // error.
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return 0;
  try {
    // The table names are written out in full, so an empty database name is replaced by the
    // current one.
    const U db = r->database_name[0] ? vyr::core::wstr(r->database_name) : db_current_database_name(inst);
    const U prefix = db + u"." + vyr::core::wstr(r->owner) + u".";
    // Registration 42 has the adds table a42 and the deletes table d42.
    const U adds = prefix + u"a" + n16(r->registration_id), deletes = prefix + u"d" + n16(r->registration_id);
    int rc = DB_table_truncate(inst, adds.c_str());
    // The second call may overwrite the instance's error record, so the first one's is copied
    // beforehand and put back if the first call failed.
    DB_XERR first = inst->common.xerr;
    const int second = DB_table_truncate(inst, deletes.c_str());
    if (rc != 0) {
      inst->common.xerr = first;
      return rc;
    }
    // By now the first table was emptied, so a failure here belongs to the second and its error
    // record is still in place.
    if (second != 0 || !(r->object_flags & DB_REG_ARCHIVING)) return second;
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
    DB_ARCHIVE_INFO archive{};
    const U table = db_make_table_name(r->database_name, vyr::core::wstr(r->owner), vyr::core::wstr(r->table_name));
    if ((rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &archive)) != 0) return rc;
    TableNameParts parts;
    U history;
    if ((rc = db_table_sql_name(inst, archive.history_table_name, vyr::core::wstr(r->owner), &parts, &history)) != 0)
      return rc;
    // The column name comes from the archive's record and goes into the UPDATE as text, so it has
    // to pass as an identifier first.
    if (DB_check_identifier(inst, archive.to_date) != 0) return QO_INVALID_NAME;
    int64_t now = 0;
    if ((rc = DB_dbms_current_time(inst, &now)) != 0) return rc;
    SQL_TIMESTAMP_STRUCT present = db_timestamp_from_time(now), open_end{};
    // The end time is cut to whole seconds.
    present.fraction = 0;
    // An open history row carries the end date 9999-12-31 at midnight. The time fields stay at the
    // zero they were initialised with, so the comparison in the UPDATE is with exactly that value.
    open_end.year = 9999;
    open_end.month = 12;
    open_end.day = 31;
    const U to = db_edit_column_name(archive.to_date);
    const int32_t pairs[] = {DB_CT_DATE, 16, DB_CT_DATE, 16};
    vyr::odbc::CliCursor c;
    // The same column is both set and tested: the first marker takes the present time, the second
    // the open-end date. Rows that already ended keep their date.
    rc = c.prepareParamsKind(inst, nullptr, db_delta_format(u"UPDATE %s SET %s = ? WHERE %s = ?", {history, to, to}), 2,
                             pairs, false, kCursorOwnTrans);
    if (rc == 0) rc = c.setDate(1, 0, &present);
    if (rc == 0) rc = c.setDate(2, 0, &open_end);
    int32_t rows = 0;
    if (rc == 0) rc = c.executeCount(&rows);
    // No history row being open is a normal outcome and is reported as success.
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The list is read as numbers and written again, so no caller's text reaches the
// statements. Shapes, rasters and XML documents only the removed adds rows used go
// afterwards.
int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* state_list) {
  if (!inst || !r || !state_list) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    std::vector<int64_t> ids;
    if (int rc = db_delta_parse_state_list(state_list, &ids)) return rc;
    // From here on the statements use this text, written from the parsed numbers, and not the
    // caller's string.
    const U list = db_delta_state_list_text(ids);
    MssDeltaNames n;
    const QO_LAYER* layer = nullptr;
    if (int rc = db_delta_names_and_layer(inst, *r, &n, &layer)) return rc;
    // The shapes, documents and rasters in question are noted before any delta row is deleted,
    // because afterwards the adds rows that name them are gone.
    MssFeatureLog features(inst, *r, layer);
    int rc = features.open(n);
    // The layer's spatial column is read only when the feature log is active. Rows with a null
    // shape are left out, since they have nothing to clean.
    if (rc == 0 && features.active())
      rc = features.add(db_delta_format(u"%s IN (%s) AND %s IS NOT NULL",
                                        {u"VYR_STATE_ID", list, db_edit_column_name(layer->spatial_column)}));
    if (rc == 0) rc = features.close();
    MssXmlLogs documents(inst, *r);
    if (rc == 0) rc = documents.open(n);
    if (rc == 0) rc = documents.add(db_delta_format(u"%s IN (%s)", {u"VYR_STATE_ID", list}));
    if (rc == 0) rc = documents.close();
    MssRasterLog rasters(inst, *r);
    if (rc == 0) rc = rasters.add_states(n, ids);
    if (rc != 0) return rc;
    // The two tables are matched on different columns: adds rows by the state that wrote them,
    // delete entries by the state that made the deletion. Removing state 15 drops the entry (12,
    // 7, 15), so the version of row 7 written by 12 is no longer hidden, while an entry (15, 7,
    // 20) stays because state 20 made it.
    for (const auto& [table, column] : {std::pair<const U*, const char16_t*>{&n.adds, u"VYR_STATE_ID"},
                                        std::pair<const U*, const char16_t*>{&n.deletes, u"DELETED_AT"}}) {
      rc = db_execute_immediate(inst, db_delta_format(u"DELETE FROM %s WHERE %s IN (%s)", {*table, column, list}),
                                true, 0);
      // The first failure ends the call with the deletes so far uncommitted. The caller has to
      // roll back if it wants the adds rows and the delete entries to stay in step.
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_remove_state (%U,(%U)) Execute error (%d).\n",
                         table->c_str(), list.c_str(), rc);
        return rc;
      }
    }
    // The clean-up waits until both deletes are done, so that the removed rows no longer hold the
    // shapes noted earlier.
    if ((rc = features.clean_up()) != 0) return rc;
    // Like the documents' deletes, the rasters' stay in the caller's transaction.
    if ((rc = rasters.clean_up(0)) != 0) return rc;
    return documents.clean_up();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state_id) {
  // One state is handled as a list of one number, so 15 becomes "15". The null checks on inst and
  // r are made in the list function.
  const U list = vyr::common::db_decimal(state_id);
  return DB_registered_table_remove_state_list(inst, r, list.c_str());
}

}  // extern "C"
