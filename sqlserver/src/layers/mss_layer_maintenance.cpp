/*
 * Builds and runs the SQL that keeps a layer's shape storage in step with its business table:
 * orphan removal, truncation, clearing shapes by entity type, and statistics. layer_tables works
 * out the table names once per call, and the statement is then chosen by whether a log file
 * narrows the rows and whether the table is multiversioned. Log file ids are bound in the deletes
 * but written as a number into the statistics text. The extern "C" entry points clear the last
 * error, look up the cached layer and turn exceptions into a return code. Steps that depend on
 * each other run in a fixed order, references before features and features before index rows when
 * orphans are removed.
 */
#include "layers/mss_layer_maintenance.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "catalog/mss_client_sql.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "layers/mss_envelope.h"
#include "layers/mss_layers.h"
#include "schema/mss_privileges.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_stats_scan.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Either bit is enough for DB_layer_truncate, which tests the layer's flags against the combined
// mask.
constexpr int32_t kMaintBinaryStorage = 0x1000000 | 0x2000000;
constexpr int32_t kMaintLoopJoinBelow = 5000;
const Text kMaintStateColumn = u"VYR_STATE_ID";

// A null pointer becomes an empty text, so optional names can be joined into statements without a
// test at each use.
Text maint_wide(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Text(); }

// No registration counts as not versioned. The versioned statements, which need the adds table,
// are therefore never built without one.
bool maint_multiversioned(const DB_REGINFO* reg) { return reg && (reg->object_flags & DB_REG_MULTIVERSION); }

// The log file's data table, and whether it holds this log file's ids alone.
struct LogTable {
  Text data;
  bool own = false;
};

// A log name without an owner is taken to belong to the current user. When own comes out true, the
// data table needs no filter on logfile_data_id and callers bind nothing; a pool table above 0
// rules that out even for a standalone log file.
int log_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, LogTable* out) {
  TableNameParts parts;
  if (int rc = db_parse_table_name(maint_wide(log->name), db_current_user_name(inst), &parts)) return rc;
  out->data = db_make_logfile_data_table_name(inst, log, db_bare_part(parts.owner).c_str());
  out->own = (log->flags & DB_LOG_STANDALONE) && log->pool_table <= 0;
  return 0;
}

// The layer's tables as the statements name them.
struct LayerTables {
  // adds stays empty when no registration is given. column is the bare spatial column name, which
  // the statistics text also uses as an alias.
  Text feature, spix, business, adds, cad, column;
};

LayerTables layer_tables(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg) {
  LayerTables t;
  t.feature = db_make_feature_table_name_for_layer(layer, true);
  // A bare name gets the layer's owner in front; otherwise the server would look it up in the
  // connected user's default schema.
  if (t.feature.find(u'.') == Text::npos) t.feature = maint_wide(layer->owner) + u"." + t.feature;
  t.spix = db_make_three_part_name(maint_wide(layer->database_name), maint_wide(layer->owner),
                                   u"s" + vyr::common::db_decimal(layer->layer_id));
  t.business = db_make_layer_user_table_name(*layer);
  if (reg) t.adds = db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
  t.cad = db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner);
  t.column = maint_wide(layer->spatial_column);
  return t;
}

// Runs a delete, the log file's data id bound when the text asks for it.
int run_delete(DB_INSTANCE* inst, DB_STREAM* stream, const Text& sql, bool bind_id, int32_t data_id) {
  vyr::odbc::CliCursor cursor;
  const int32_t pair[] = {DB_CT_INTEGER, 4};
  int rc = bind_id ? cursor.prepareParamsKind(inst, stream, sql, 1, pair, false, kCursorPrimary)
                   : cursor.prepare(inst, stream, sql, kCursorPrimary);
  if (rc == 0 && bind_id) rc = cursor.setInt(1, 0, data_id);
  int32_t rows = 0;
  if (rc == 0) rc = cursor.executeCount(&rows);
  // Finding nothing to delete is the normal case for a layer in good order, so it counts as
  // success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// "NOT EXISTS (SELECT c FROM t WHERE t.c = <id>)"
Text not_referenced(const Text& column, const Text& table, const Text& id, const Text& gap = u" ") {
  // NOT EXISTS is used because NOT IN would match no row at all as soon as the column held one
  // NULL, and spatial columns do hold NULL for rows without a shape. The id must belong to the
  // outer table, which makes the subquery depend on the row being tested.
  return u"NOT EXISTS (SELECT " + column + u" FROM " + table + u" WHERE" + gap + table + u"." + column + u" = " + id +
         u")";
}

}  // namespace

// Deletes the CAD rows whose GEOMETRY_ID matches no row id of the business table or, when
// versioned, of the adds table. A log file limits the work to the ids it lists. The registration
// is required because it names the row id column.
int db_layer_delete_orphan_cad_rows(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* reg, const QO_LAYER* layer,
                                    const DB_LOGFILE_INFO* log) {
  if (!reg) return QO_INVALID_POINTER;
  const LayerTables t = layer_tables(inst, layer, reg);
  const Text r = maint_wide(reg->rowid_column);
  const bool mv = maint_multiversioned(reg);
  Text sql, filter;
  bool bind = false;
  LogTable lt;
  if (log) {
    if (int rc = log_table(inst, log, &lt)) return rc;
    // The two texts take the filter at different places. The versioned one already has its WHERE,
    // so the filter is a condition ending in AND; the other puts it in a subselect without one, so
    // the filter brings its own WHERE. The comma keeps bind = true inside the else, so it is set
    // only when a marker is in the text.
    if (lt.own) filter = u" ";
    else filter = mv ? u"logfile_data_id = ? AND " : u"WHERE logfile_data_id = ?", bind = true;
  }
  const Text& s = kMaintStateColumn;
  if (log && mv) {
    // A CAD row carries a state. State 0 is matched against the business table, any state against
    // the adds table with the same state. A row with GEOMETRY_ID 12 and state 5 stays only if the
    // adds table holds row 12 in state 5; row 12 in the business table does not save it.
    sql = u"DELETE FROM " + t.cad + u" FROM " + t.cad + u" INNER JOIN " + lt.data + u"   ON " + t.cad +
          u".GEOMETRY_ID = vyr_row_id WHERE " + filter + u" NOT EXISTS (SELECT " + r + u",0 FROM " + t.business +
          u" WHERE   " + t.business + u"." + r + u" = " + t.cad + u".GEOMETRY_ID AND " + t.cad + u"." + s +
          u" = 0) AND NOT EXISTS (SELECT " + r + u"," + s + u" FROM " + t.adds + u" WHERE   " + t.adds + u"." + r +
          u" = " + t.cad + u".GEOMETRY_ID AND " + t.adds + u"." + s + u" = " + t.cad + u"." + s + u") ";
  } else if (log) {
    sql = u"DELETE FROM " + t.cad + u" WHERE GEOMETRY_ID IN (SELECT vyr_row_id FROM " + lt.data + u" " + filter +
          u" ) AND  " + not_referenced(r, t.business, t.cad + u".GEOMETRY_ID") + u" ";
  } else if (mv) {
    // Without a log file the whole CAD table is examined. Both lookups sit under one NOT EXISTS,
    // joined by UNION ALL, so a row goes only when neither finds a match.
    sql = u"DELETE FROM " + t.cad + u" WHERE NOT EXISTS (SELECT " + r + u",0 FROM " + t.business + u" WHERE " +
          t.business + u"." + r + u" = " + t.cad + u".GEOMETRY_ID  AND " + s + u" = 0 UNION ALL  SELECT " + r + u"," +
          s + u" FROM " + t.adds + u" WHERE " + t.adds + u"." + r + u" = " + t.cad + u".GEOMETRY_ID AND " + t.adds +
          u"." + s + u" = " + t.cad + u"." + s + u")";
  } else {
    sql = u"DELETE FROM " + t.cad + u" WHERE NOT EXISTS (SELECT " + r + u" FROM " + t.business + u"    WHERE " +
          t.cad + u".GEOMETRY_ID = " + t.business + u"." + r + u") ";
  }
  return run_delete(inst, stream, sql, bind, log ? log->data_id : 0);
}

// Removes unreferenced features first and their spatial index rows second, stopping at the first
// failure. id_count does not limit what is deleted; it only steers the join of the second
// statement.
int db_layer_delete_orphan_shapes(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg,
                                  const DB_LOGFILE_INFO* log, int32_t id_count) {
  if (layer->eflags & kLayerNativeStorage) {
    // Native storage has no feature or index table to clean, so only separate CAD rows can be left
    // over. With the geometry column mask set, or without CAD data, there is nothing to do.
    if ((layer->layer_mask & DB_HAS_GEOM_COL_MASK) || !(layer->layer_mask & kLayerMaskCadData)) return 0;
    return db_layer_delete_orphan_cad_rows(inst, nullptr, reg, layer, log);
  }
  const LayerTables t = layer_tables(inst, layer, reg);
  const bool mv = maint_multiversioned(reg);
  const Text& c = t.column;
  LogTable lt;
  Text filter;
  bool bind = false;
  if (log) {
    if (int rc = log_table(inst, log, &lt)) return rc;
    if (lt.own) filter = u" ";
    else filter = mv ? u"logfile_data_id = ? AND " : u"WHERE logfile_data_id = ?", bind = true;
  }
  // A feature stays while the business table names its fid or, in a versioned layer, while the
  // adds table does. With a log file only the fids listed in it are tested.
  Text sql;
  if (log && mv)
    sql = u"DELETE FROM " + t.feature + u" FROM " + t.feature + u" WITH (index (f" +
          vyr::common::db_decimal(layer->layer_id) + u"_pk)) INNER JOIN " + lt.data + u"   ON " + t.feature +
          u".fid = vyr_row_id WHERE " + filter + u" " + not_referenced(c, t.business, t.feature + u".fid", u"   ") +
          u" AND " + not_referenced(c, t.adds, t.feature + u".fid") + u" ";
  else if (log)
    sql = u"DELETE FROM " + t.feature + u" WHERE fid IN (SELECT vyr_row_id FROM " + lt.data + u" " + filter +
          u" ) AND  " + not_referenced(c, t.business, t.feature + u".fid") + u" ";
  else if (mv)
    sql = u"DELETE FROM " + t.feature + u" WHERE " + not_referenced(c, t.business, t.feature + u".fid") + u" AND   " +
          not_referenced(c, t.adds, t.feature + u".fid") + u" ";
  else
    sql = u"DELETE FROM " + t.feature + u" WHERE " + not_referenced(c, t.business, t.feature + u".fid") + u" ";
  // The order matters: with a log file on a versioned layer, the index statement looks for missing
  // features. If fid 40 is named nowhere, this delete removes the feature, and only then do the
  // index rows with sp_fid 40 count as orphans.
  if (int rc = run_delete(inst, nullptr, sql, bind, log ? log->data_id : 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_delete_orphan_shapes (%d) Execute  error (%d).\n",
                     layer->layer_id, inst->common.xerr.dbms_code);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error when deleting orphan shapes from the feature table.\n");
    return rc;
  }
  Text spix_filter;
  // Both log texts below already have their WHERE, so here the filter is a condition ending in AND
  // in either case, unlike the one above.
  if (log) spix_filter = lt.own ? u" " : u" logfile_data_id = ? AND";
  // A short id list is joined by nested loops, one index probe per id; from 5000 ids on the
  // optimizer chooses. So 4999 gives INNER LOOP JOIN and 5000 a plain INNER JOIN. The texts
  // without a log file have no join and ignore this.
  const Text join = id_count >= kMaintLoopJoinBelow ? u" " : u" LOOP ";
  if (log && mv)
    sql = u"DELETE " + t.spix + u" FROM " + lt.data + u" INNER" + join + u"JOIN " + t.spix +
          u" ON sp_fid = vyr_row_id   WHERE " + spix_filter + u" " +
          not_referenced(u"fid", t.feature, t.spix + u".sp_fid") + u" ";
  else if (log)
    sql = u"DELETE " + t.spix + u" FROM " + lt.data + u" INNER" + join + u"JOIN " + t.spix +
          u" ON sp_fid = vyr_row_id  WHERE " + spix_filter + u" " + not_referenced(c, t.business, t.spix + u".sp_fid") +
          u" ";
  else if (mv)
    sql = u"DELETE FROM " + t.spix + u" WHERE " + not_referenced(c, t.business, t.spix + u".sp_fid") + u"   AND " +
          not_referenced(c, t.adds, t.spix + u".sp_fid") + u" ";
  else
    sql = u"DELETE FROM " + t.spix + u" WHERE NOT EXISTS (SELECT " + c + u" FROM " + t.business + u"    WHERE " +
          t.business + u"." + c + u" = " + t.spix + u".sp_fid) ";
  if (int rc = run_delete(inst, nullptr, sql, log && !lt.own, log ? log->data_id : 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_delete_orphan_shapes (%d) Execute error (%d).\n",
                     layer->layer_id, inst->common.xerr.dbms_code);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error when deleting orphan shapes entries from the spatial index table.\n");
    return rc;
  }
  return 0;
}

// Builds the select that db_layer_stats_scan reads. Tables are collected as a comma list in which
// each item ends in ", ", and the conditions that tie them together follow in the WHERE clause. On
// an error the text is left empty.
int db_layer_make_stats_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                            const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, Text* sql) {
  sql->clear();
  // A log file of a versioned table is applied by that table's versioned text.
  if (db_state_select_has_log(state, log)) log = nullptr;
  const LayerTables t = layer_tables(inst, layer, nullptr);
  // The spatial column's name is also the alias of the feature table, so a caller's condition can
  // name feature columns through it: for a column shape, shape.area is the feature's area.
  const Text& a = t.column;
  const Text user = db_current_user_name(inst);
  Text where;
  if (tables && tables->where) {
    where = Text(db_sql_skip_where(maint_wide(tables->where)));
    while (!where.empty() && (where.back() == u' ' || where.back() == u'\n' || where.back() == u'\t')) where.pop_back();
    // The condition is pasted into the statement as it stands, so it must pass this check first.
    // The versioned rewrite comes after, on text that has been accepted.
    if (int rc = db_client_condition_check(where)) return rc;
    where = db_versioned_where(tables, state, where);
  }
  Text from, business_versioned, business_alias;
  if (log) {
    LogTable lt;
    if (int rc = log_table(inst, log, &lt)) return rc;
    // DISTINCT matters because an id listed twice in the log file would otherwise join twice and
    // count its feature twice in the statistics.
    from += u" (SELECT DISTINCT vyr_row_id FROM " + lt.data + u" ";
    if (!lt.own) from += u" WHERE " + lt.data + u".logfile_data_id = " + vyr::common::db_decimal(log->data_id);
    from += u") LF_, ";
  }
  bool others = false, business_listed = false, feature_named = false;
  // Sorts the caller's tables into three kinds: the business table, the feature table called by
  // the spatial column's name, and others. The index i must stay the same for tables and state,
  // since the versioned lookups use it for both.
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    const VYRWCHAR* name = tables->tables[i];
    if (!name) return QO_INVALID_POINTER;
    if (db_equal_table_names(inst, maint_wide(name), maint_wide(layer->database_name), maint_wide(layer->owner),
                             maint_wide(layer->table_name))) {
      // The business table is only noted here and added once after the loop, because it may be
      // needed even when the caller does not list it.
      business_listed = true;
      if (db_state_table_is_versioned(state, i)) {
        if (int rc = db_versioned_table_sql(inst, state, i, name, &business_versioned)) return rc;
        business_alias = maint_wide(state->tables[i].alias);
      }
    } else if (db_compare_names(inst, name, layer->spatial_column) == 0) {
      from += t.feature + u" " + a + u", ";
      // Keeps the line after the loop from adding the feature table a second time under the same
      // alias.
      feature_named = true;
    } else {
      Text item;
      if (db_state_table_is_versioned(state, i)) {
        if (int rc = db_versioned_table_sql(inst, state, i, name, &item)) return rc;
      } else if (int rc = db_client_table_sql(inst, name, user, &item)) {
        return rc;
      }
      from += item + u", ";
      others = true;
    }
  }
  if (!feature_named) from += t.feature + u" " + a + u", ";
  // The business table is joined only when something needs it: another table, a condition, its own
  // mention, or a log file whose ids are row ids or user column values. A log file of layer ids
  // joins straight to fid and can do without it.
  const bool business = others || !where.empty() || business_listed ||
                        (log && (log->flags & (DB_LOG_ROWID | DB_LOG_USER_COLUMN)));
  const Text business_name = maint_wide(layer->owner) + u"." + maint_wide(layer->table_name);
  if (business) from += (business_alias.empty() ? business_name : business_versioned) + u", ";
  // Cuts the last ", ". The list is never empty here, since the feature table is in it on every
  // path.
  from.resize(from.size() - 2);
  Text s = u"SELECT " + a + u".fid, " + a + u".entity, " + a + u".numofpts, " + a + u".eminx, " + a + u".eminy,     " +
           a + u".emaxx, " + a + u".emaxy, " + a + u".area, " + a + u".len  FROM " + from;
  if (where.empty() && !others && !business && !log) {
    *sql = std::move(s);
    return 0;
  }
  s += u" where ";
  bool preceded = false;
  if (!where.empty()) s += u" (" + where + u")", preceded = true;
  if (log) {
    if (preceded) s += u" and ";
    // Which column the ids meet depends on the log file: fid for a layer log file, the named
    // column for a user column one, otherwise the registered row id column.
    if (log->flags & DB_LOG_LAYER)
      s += u" LF_.vyr_row_id = " + a + u".fid ";
    else
      s += u" ( LF_.vyr_row_id = " + maint_wide(log->reginfo.owner) + u"." + maint_wide(log->reginfo.table_name) + u"." +
           ((log->flags & DB_LOG_USER_COLUMN) ? maint_wide(log->column_name) : maint_wide(log->reginfo.rowid_column)) +
           u" ) ";
    preceded = true;
  }
  // Without this tie the comma list would pair each feature with each business row. Rows whose
  // spatial column is NULL drop out, as do features that no row names.
  if (others || business) {
    if (preceded) s += u" and ";
    s += u" " + a + u".fid = " + (business_alias.empty() ? business_name : business_alias) + u"." + a;
  }
  *sql = std::move(s);
  return 0;
}

int db_layer_compute_stats(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (layer->eflags & kLayerNativeStorage) return QO_REDUCED_BUILD;
  Text sql;
  if (int rc = db_layer_make_stats_sql(inst, layer, tables, state, log, &sql)) return rc;
  vyr::odbc::CliCursor cursor;
  // The result is not tested here; it goes to the scan together with the cursor, so a failed
  // execute is dealt with there.
  const int rc = cursor.prepareAndExecuteDefault(inst, nullptr, sql);
  return vyr::cli::db_layer_stats_scan(cursor, rc, layer->layer_id, stats);
}

// Turns the mask into a condition on entity, each low bit standing for a value and the same value
// plus 256. Mask 0x6 picks 1 and 2 and, written from the last to the first, gives "entity = 2 OR
// entity = 258 OR entity = 1 OR entity = 257".
Text db_layer_entity_condition(int32_t mask) {
  const int32_t bits[] = {0x1, 0x2, 0x4, 0x8, 0x10};
  const int32_t values[] = {0, 1, 2, 4, 8};
  std::vector<int32_t> chosen;
  for (int i = 0; i < 5; ++i)
    if (mask & bits[i]) chosen.push_back(values[i]);
  Text condition;
  if (mask & 0x40000) condition = u"entity > 256" + Text(chosen.empty() ? u"" : u" OR ");
  // Testing before the decrement lets the unsigned index stop at 0 without wrapping, also when
  // nothing was chosen.
  for (size_t i = chosen.size(); i-- > 0;) {
    condition +=
        u"entity = " + vyr::common::db_decimal(chosen[i]) + u" OR entity = " + vyr::common::db_decimal(chosen[i] + 256);
    if (i > 0) condition += u" OR ";
  }
  return condition;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

int db_layer_truncate_storage(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* reg) {
  DB_instance_clear_xerr(inst);
  // The references go first: a failure after them leaves rows without shapes, never rows
  // that point at deleted features.
  if (int rc = DB_layer_null_spatial_column(inst, layer, reg, nullptr)) return rc;
  const LayerTables t = layer_tables(inst, layer, reg);
  // Native layers keep shapes in the business table, so clearing the column has already removed
  // them; only a separate CAD table may remain, under the same test as in the orphan delete.
  if (layer->eflags & kLayerNativeStorage) {
    if ((layer->layer_mask & kLayerMaskCadData) && !(layer->layer_mask & DB_HAS_GEOM_COL_MASK))
      if (int rc = DB_table_truncate(inst, t.cad.c_str())) return rc;
  } else {
    if (int rc = DB_table_truncate(inst, t.spix.c_str())) return rc;
    if (int rc = DB_table_truncate(inst, t.feature.c_str())) return rc;
  }
  // Reached only when each step succeeded; an earlier failure returns without committing here.
  return db_trans_commit_or_restart(inst);
}

}  // namespace

extern "C" {

int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = db_layer_cached(inst, layer_id, &layer)) return rc;
    // Checked before anything is changed, so a layer with another kind of storage is left as it
    // was.
    if (!(layer->eflags & (kMaintBinaryStorage | kLayerNativeStorage))) return QO_UNSUPPORTED_STORAGE;
    return db_layer_truncate_storage(inst, layer, registration);
  } catch (...) {
    // No exception may cross the C boundary. Building the texts allocates, so a failed allocation
    // is the expected one, but any other is reported the same way.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    // Each listed table must have a name and lie in a usable database before the layer is even
    // looked up. A missing name is therefore reported as an invalid database on this path.
    for (int32_t i = 0; tables && i < tables->table_count; ++i)
      if (!tables->tables[i] || !db_database_is_usable(inst, tables->tables[i], nullptr)) return QO_INVALID_DATABASE;
    QO_LAYER* layer = nullptr;
    if (int rc = db_layer_cached(inst, layer_id, &layer)) return rc;
    return db_layer_compute_stats(inst, layer, tables, state, log, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// With no tables, state or log file the statement shrinks to a plain select over the whole feature
// table.
int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats) {
  return DB_layer_get_stats_by_logfile(inst, layer_id, nullptr, nullptr, nullptr, stats);
}

// Clears the references, not the features: business rows whose shape has a matching entity get
// NULL in the spatial column, and the feature rows stay behind as orphans. An empty mask succeeds
// at once, before the layer id is looked at.
int DB_layer_delete_feat_by_entity(DB_INSTANCE* inst, int32_t layer_id, int32_t entities) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (entities == 0) return 0;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = db_layer_cached(inst, layer_id, &layer)) return rc;
    if (int rc = db_layer_check_database(inst, layer_id)) return rc;
    const LayerTables t = layer_tables(inst, layer, nullptr);
    const Text sql = u"UPDATE " + t.business + u" SET " + t.column + u" = NULL  WHERE " + t.column +
                     u" IN (select fid from " + t.feature + u" WHERE " + db_layer_entity_condition(entities) + u")";
    if (int rc = db_execute_immediate(inst, sql, true, 0)) return rc;
    return db_trans_commit_or_restart(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
