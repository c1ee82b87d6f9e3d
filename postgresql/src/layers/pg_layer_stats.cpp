// Layer statistics over a layer's shapes, the layer-statistics table rows, and the
// spatial-column helpers of spatial views and extents.
#include "layers/pg_layer_stats.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "layers/pg_envelope.h"
#include "layers/pg_layer_cache.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_instance_query.h"
#include "connection/pg_error.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

namespace {

// Works out a layer's statistics by reading its shapes row by row, and separately stores and reads
// saved statistics rows. For the computed kind, one function builds a SELECT of nine columns and
// another reads them by position, so the two must change together. For the saved kind, inserts and
// updates share one routine that commits at once, while the reader queries the table directly. The
// rest finds a column's extent with a single aggregate query and sorts view columns into spatial
// or raster, with the caller's ids carrying state from call to call.
bool stats_is_postgis(const QO_LAYER* l) { return l->eflags & QO_STORAGE_GEOMETRY_TYPE; }
bool stats_is_stgeom(const QO_LAYER* l) { return l->eflags & QO_STORAGE_STGEOM_TYPE; }

std::string stats_fn(DB_INSTANCE* inst, const char* name) {
  VYRWCHAR w[PG_OBJECT_NAME_LEN];
  std::string out;
  if (db_make_vyr_object_name(inst, name, w) == 0) out = vyr::core::narrow(w);
  return out;
}

std::string stats_table(DB_INSTANCE* inst) {
  VYRWCHAR w[PG_OBJECT_NAME_LEN] = {};
  std::string out;
  if (db_make_layer_stats_table_name(inst, w) == 0) out = vyr::core::narrow(w);
  return out;
}

// Insert and update differ only in the server function called, so both must take these twelve
// arguments in this order. The z and m values go as minz, minm, maxz, maxm, whereas
// db_get_layer_stats selects minz, maxz, minm, maxm; don't copy one order to the other.
// last_analyzed is not passed.
int write_stats_row(DB_INSTANCE* inst, const char* function, const PgLayerStatsRow* r) {
  static const PgParamDef defs[12] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                                      {DB_CT_DOUBLE, 8},  {DB_CT_DOUBLE, 8},  {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                                      {DB_CT_DOUBLE, 8},  {DB_CT_DOUBLE, 8},  {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  DBCursor cur;
  std::u16string sql =
      from_utf8("SELECT " + stats_fn(inst, function) + " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) ");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 12, defs);
  if (rc != 0) {
    log_print(inst, 0, "db_sp_layer_stats_def_%s open error.\n",
              std::strstr(function, "insert") ? "insert" : "update");
    return rc;
  }
  // One flag covers all four z and m values: an inverted z range such as minz 1, maxz 0 sends m as
  // NULL too, whatever m holds.
  const int no_zm = r->minz > r->maxz ? 1 : 0;
  // The chain stops at the first bind that fails and leaves its code in rc, so nothing is executed
  // with a missing argument. A version id below 1 is bound as NULL.
  if ((rc = cur.setInt(1, 0, r->layer_id)) || (rc = cur.setInt(2, r->version_id < 1, r->version_id)) ||
      (rc = cur.setDouble(3, 0, r->minx)) || (rc = cur.setDouble(4, 0, r->miny)) ||
      (rc = cur.setDouble(5, 0, r->maxx)) || (rc = cur.setDouble(6, 0, r->maxy)) ||
      (rc = cur.setDouble(7, no_zm, r->minz)) || (rc = cur.setDouble(8, no_zm, r->minm)) ||
      (rc = cur.setDouble(9, no_zm, r->maxz)) || (rc = cur.setDouble(10, no_zm, r->maxm)) ||
      (rc = cur.setInt(11, 0, r->total_features)) || (rc = cur.setInt(12, 0, r->total_points)))
    return rc;
  if ((rc = cur.execute()) != 0) return rc;
  // The commit belongs to the call, so other work pending in the same transaction is committed
  // along with the row.
  return db_trans_commit(inst);
}

// The type name from its fourth character on ("ST_" dropped), upper case.
std::string type_key(const std::string& name) {
  // "ST_Polygon" becomes "POLYGON", while "GEOMETRY" has no prefix and stays whole. The size test
  // comes first so that the three characters can be read and something is left after the cut.
  std::string key = name.size() > 3 && (name[0] == 'S' || name[0] == 's') && (name[1] == 'T' || name[1] == 't') &&
                            name[2] == '_'
                        ? name.substr(3)
                        : name;
  // Just the ASCII letters are raised, so the key doesn't depend on the process locale.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return key;
}

}  // namespace

int db_sp_layer_stats_def_insert(DB_INSTANCE* inst, const PgLayerStatsRow* row) {
  if (!inst || !row) return QO_INVALID_POINTER;
  return write_stats_row(inst, "VYR_layer_stats_def_insert", row);
}

int db_sp_layer_stats_def_update(DB_INSTANCE* inst, const PgLayerStatsRow* row) {
  if (!inst || !row) return QO_INVALID_POINTER;
  return write_stats_row(inst, "VYR_layer_stats_def_update", row);
}

// Takes the same version rule as the writes: an id below 1 is sent as NULL, which names the row
// without a version. Like them it commits before returning.
int db_sp_layer_stats_def_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id) {
  if (!inst) return QO_INVALID_POINTER;
  static const PgParamDef defs[2] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT " + stats_fn(inst, "VYR_layer_stats_def_delete") + " ($1, $2) ");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc != 0) {
    log_print(inst, 0, "db_sp_layer_stats_def_delete open error.\n");
    return rc;
  }
  if ((rc = cur.setInt(1, 0, layer_id)) || (rc = cur.setInt(2, version_id < 1, version_id))) return rc;
  if ((rc = cur.execute()) != 0) return rc;
  return db_trans_commit(inst);
}

int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, PgLayerStatsRow* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = PgLayerStatsRow{};
  out->layer_id = layer_id;
  out->version_id = version_id;
  // The ranges start out empty, so a caller that gets QO_NO_STATISTICS, or a row with NULL z or m,
  // sees an empty range instead of a false 0 to 0.
  out->minx = out->miny = out->minz = out->minm = DB_ENVELOPE_EMPTY_MIN;
  out->maxx = out->maxy = out->maxz = out->maxm = DB_ENVELOPE_EMPTY_MAX;
  try {
    // The row without a version holds NULL, and "version_id = NULL" would match nothing in SQL,
    // hence the IS NULL form for ids below 1.
    std::string sql =
        "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, "
        "extract(epoch from last_analyzed)::integer FROM " +
        stats_table(inst) + " WHERE layer_id = " + std::to_string(layer_id) + " AND version_id " +
        (version_id > 0 ? "= " + std::to_string(version_id) : std::string("IS NULL"));
    DBCursor cur;
    std::u16string w = from_utf8(sql);
    int rc = cur.executeImmediate(inst, nullptr, w.c_str());
    // No rows straight from the execute means there are no statistics; the same code after a fetch
    // is just the normal end of the loop.
    if (rc == QO_NO_MORE_ROWS) return QO_NO_STATISTICS;
    for (; rc == 0; rc = cur.fetch()) {  // the last row wins
      double v[8] = {};
      int ind[8] = {};
      for (int i = 0; i < 8; ++i) cur.getDouble(i + 1, &ind[i], &v[i]);
      out->minx = v[0], out->miny = v[1], out->maxx = v[2], out->maxy = v[3];
      // Positions follow the SELECT: v[4] and v[5] are minz and maxz, v[6] and v[7] minm and maxm.
      // The maximum's indicator decides for its pair, since a row is written with both ends or
      // neither.
      if (!ind[5]) out->minz = v[4], out->maxz = v[5];
      if (!ind[7]) out->minm = v[6], out->maxm = v[7];
      int i2 = 0;
      cur.getInt(9, &i2, &out->total_features);
      cur.getInt(10, &i2, &out->total_points);
      cur.getInt(11, &i2, &out->last_analyzed);
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Column order is the contract with db_layer_compute_stats: 1 row id, 2 type name, 3 points, 4 to
// 7 minx, miny, maxx, maxy, 8 area, 9 length. Allocation failures are thrown from here and caught
// by that caller.
int db_layer_build_stats_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                             const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, std::string* sql) {
  if (!stats_is_postgis(layer) && !stats_is_stgeom(layer)) return QO_UNSUPPORTED_STORAGE;
  VYRWCHAR qualified[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_layer_qualified_name(layer, qualified)) return rc;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, qualified, &reg)) return rc;
  std::string filter, from, lq, log_cond, column;
  bool others = false, log_in_view = false;
  if (int rc = db_versioned_client_filter(inst, tables, state, tables ? tables->where : nullptr, &filter)) return rc;
  // This call must come before the log condition: it gives the name (lq) that qualifies the
  // layer's columns, and log_in_view, which the condition is built from.
  if (int rc = db_layer_from_list(inst, layer, tables, state, log, &from, &lq, &others, &log_in_view)) return rc;
  if (int rc = db_layer_log_condition(inst, log, log_in_view, &log_cond)) return rc;
  if (int rc = db_layer_ident(inst, layer->spatial_column, &column)) return rc;
  const std::u16string rid = db_lower(reg.rowid_column);
  // The row-id name goes into the SQL as text, so it is checked as well as quoted.
  if (!db_identifier_ok(rid)) return QO_INVALID_NAME;
  const std::string c = lq + "." + column;
  std::string s = "SELECT " + lq + "." + db_quote_ident(rid) + ",";
  // ST_GEOMETRY is tested first, so a layer with both storage flags gets the unqualified functions
  // of this branch.
  if (stats_is_stgeom(layer)) {
    s += "ST_GeometryType(" + c + "),ST_NumPoints(" + c + "),ST_MinX(" + c + "),ST_MinY(" + c + "),ST_MaxX(" + c +
         "),ST_MaxY(" + c + "),ST_Area(" + c + "),ST_Length(" + c + ") ";
  } else {
    // The length of a line is its length and of an area its perimeter: each function
    // answers 0 for the other kind, so their sum is right for both.
    // PostGIS's functions by its schema, whatever the search path puts first.
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    const std::string g = db_utf8(inst->postgis_schema) + ".";
    const std::string box = g + (db_postgis_2_or_later(inst) ? "box2d" : "ST_box2d");
    s += g + "ST_geometrytype(" + c + ")," + g + "ST_npoints(" + c + ")," + g + "ST_xmin(" + box + "(" + c + "))," + g +
         "ST_ymin(" + box + "(" + c + "))," + g + "ST_xmax(" + box + "(" + c + "))," + g + "ST_ymax(" + box + "(" + c +
         "))," + g + "ST_Area(" + c + ")," + g + "ST_Length(" + c + ") + " + g + "ST_Perimeter(" + c + ") ";
  }
  s += " FROM " + from;
  // With a filter "a = 1" and a log condition "b = 2" the text ends in " where a = 1 and ( b = 2 )
  // ". The parentheses keep an OR inside the log condition from widening the filter.
  if (!filter.empty() || !log_cond.empty()) {
    s += " where ";
    if (!filter.empty()) s += filter;
    if (!log_cond.empty()) s += (filter.empty() ? "( " : " and ( ") + log_cond + " ) ";
  }
  *sql = std::move(s);
  return 0;
}

// tables, state and log may all be null, which means the whole layer. On an error the result may
// hold partial tallies, so it counts only when 0 is returned.
int db_layer_compute_stats(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* st) {
  if (!inst || !st) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::memset(st, 0, sizeof *st);
  st->layer_id = layer_id;
  // Minimums start at the top of the range and maximums at the bottom, so the first shape replaces
  // both without a special case.
  st->xmin = st->ymin = DBL_MAX;
  st->xmax = st->ymax = -DBL_MAX;
  st->min_row_id = st->min_points = 2147483647;
  st->min_area = st->min_length = DBL_MAX;
  try {
    // The table references are resolved just for their error code, before the layer is looked up
    // or any SQL is built.
    for (int32_t i = 0; tables && i < tables->table_count; ++i) {
      PgTableRef ref;
      if (int rc = db_table_ref(inst, tables->tables[i], &ref)) return rc;  // -162 for another database
    }
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    std::string sql;
    if (int rc = db_layer_build_stats_sql(inst, layer, tables, state, log, &sql)) return rc;
    DBCursor cur;
    std::u16string w = from_utf8(sql);
    int rc = cur.executeImmediate(inst, nullptr, w.c_str());
    double point_sum = 0, area_sum = 0, length_sum = 0;
    for (; rc == 0; rc = cur.fetch()) {
      int ind = 0;
      int64_t rowid = 0, points = 0;
      char type[64] = {};
      double v[6] = {};
      cur.getInt64(1, &ind, &rowid);
      if (rowid < st->min_row_id) st->min_row_id = rowid;
      if (rowid > st->max_row_id) st->max_row_id = rowid;
      // Counted before the type is looked at, so rows with a NULL shape are in total_count and in
      // the row-id range, though in no shape count.
      ++st->total_count;
      cur.getString(2, &ind, type, sizeof type);
      if (ind) continue;
      // Server types spell the name differently, such as "ST_MultiPolygon" or "MULTIPOLYGON"; both
      // give the same key here.
      const std::string key = type_key(type);
      bool area = false, length = false;
      // A type outside this list, such as a geometry collection, leaves the loop body here: it
      // stays in total_count but adds nothing to extent, points, area or length.
      if (key == "POINT") ++st->point_count;
      else if (key == "MULTIPOINT") ++st->multipoint_count;
      else if (key == "LINESTRING") ++st->line_count, length = true;
      else if (key == "MULTILINESTRING") ++st->multiline_count, length = true;
      else if (key == "POLYGON") ++st->polygon_count, area = length = true;
      else if (key == "MULTIPOLYGON") ++st->multipolygon_count, area = length = true;
      else if (std::string(type) == "GEOMETRY") ++st->generic_count;
      else continue;
      cur.getInt64(3, &ind, &points);
      // Columns 4 to 9 land in v[0] to v[5]: the extent first, then area in v[4] and length in
      // v[5].
      for (int i = 0; i < 6; ++i) cur.getDouble(i + 4, &ind, &v[i]);
      if (v[0] < st->xmin) st->xmin = v[0];
      if (v[1] < st->ymin) st->ymin = v[1];
      if (v[2] > st->xmax) st->xmax = v[2];
      if (v[3] > st->ymax) st->ymax = v[3];
      if (points < st->min_points) st->min_points = points;
      if (points > st->max_points) st->max_points = points;
      point_sum += double(points);
      // Area is taken from polygons alone, length from lines and polygons, where it is the
      // perimeter. Without the flags the zeros of points would pull the minimums down to 0.
      if (area) {
        if (v[4] < st->min_area) st->min_area = v[4];
        if (v[4] > st->max_area) st->max_area = v[4];
        area_sum += v[4];
      }
      if (length) {
        if (v[5] < st->min_length) st->min_length = v[5];
        if (v[5] > st->max_length) st->max_length = v[5];
        length_sum += v[5];
      }
    }
    // The loop ends on any code but 0, so only running out of rows means the whole layer was read.
    if (rc != QO_NO_MORE_ROWS) return rc;
    if (st->total_count > 0) {
      // The divisor is every row read, not just those with the measure: polygons of area 4 and 6
      // among four rows give an average area of 2.5.
      st->avg_points = point_sum / double(st->total_count);
      st->avg_area = area_sum / double(st->total_count);
      st->avg_length = length_sum / double(st->total_count);
    } else {
      // Kept for older clients: an empty layer has xmin and ymin 0 but xmax and ymax at
      // minus the largest double.
      st->min_row_id = st->min_points = 0;
      st->min_area = st->max_area = st->min_length = st->max_length = 0;
      st->xmin = st->ymin = 0;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t kind, double xy[4], double zm[4]) {
  if (!inst || !table || !column || !xy || !zm) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Another kind of column has no extent to offer: that is success, with xy and zm left as the
  // caller set them.
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return 0;
  try {
    std::string t, c;
    if (int rc = db_layer_qualified(inst, owner, table, &t)) return rc;
    if (int rc = db_layer_ident(inst, column, &c)) return rc;
    std::string sql;
    // Shapes without points are left out, and so are NULL shapes, because a NULL point count
    // doesn't satisfy the comparison.
    if (kind == PG_KIND_ST_GEOMETRY) {
      sql = "SELECT MIN(ST_minx(" + c + ")), MIN(ST_miny(" + c + ")), MAX(ST_maxx(" + c + ")), MAX(ST_maxy(" + c +
            ")), MIN(ST_minz(" + c + ")), MIN(ST_minm(" + c + ")), MAX(ST_maxz(" + c + ")), MAX(ST_maxm(" + c +
            ")) FROM " + t + " WHERE ST_numpoints(" + c + ") != 0";
    } else {
      // 2D shapes report z 0: z only from shapes that have it.
      sql = "SELECT MIN(ST_xmin(" + c + ")), MIN(ST_ymin(" + c + ")), MAX(ST_xmax(" + c + ")), MAX(ST_ymax(" + c +
            ")), MIN(CASE WHEN ST_Zmflag(" + c + ") IN (2, 3) THEN ST_zmin(" + c +
            ") END), 0, MAX(CASE WHEN ST_Zmflag(" + c + ") IN (2, 3) THEN ST_zmax(" + c + ") END), 0 FROM " + t +
            " WHERE " + c + " is NOT NULL";
    }
    DBCursor cur;
    std::u16string w = from_utf8(sql);
    int rc = cur.executeImmediate(inst, nullptr, w.c_str());
    // An aggregate without GROUP BY gives one row even for an empty table, with NULL for each MIN
    // and MAX; the indicators below deal with that case.
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return db_layer_xerr_has_state(inst, "42703") ? 0 : rc;  // no such column: nothing written
    double v[8] = {};
    int ind[8] = {};
    for (int i = 0; i < 8; ++i) cur.getDouble(i + 1, &ind[i], &v[i]);
    // The SELECT lists its values in the order of the two arrays, so v[0] to v[3] are xy and v[4]
    // to v[7] are zm. A NULL keeps the caller's value. The PostGIS query has a constant 0 for m,
    // so zm[1] and zm[3] become 0 there.
    for (int i = 0; i < 4; ++i)
      if (!ind[i]) xy[i] = v[i];
    for (int i = 0; i < 4; ++i)
      if (!ind[4 + i]) zm[i] = v[4 + i];
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// An unknown kind isn't an error: kind 2, for example, returns 0 with a mask of 0, so the caller
// must look at the mask.
int db_geometry_kind_to_mask(int32_t kind, int32_t* mask) {
  if (!mask) return QO_INVALID_POINTER;
  switch (kind) {
    case 1: *mask = PG_SHAPE_POINT; break;
    case 3: *mask = PG_SHAPE_LINE; break;
    case 5: *mask = PG_SHAPE_POLYGON; break;
    case 7: *mask = PG_SHAPE_MULTIPOINT; break;
    case 9: *mask = PG_SHAPE_MULTILINE; break;
    case 11: *mask = PG_SHAPE_MULTIPOLYGON; break;
    default: *mask = 0; break;
  }
  return 0;
}

namespace {

// The raster column of a table column: its id, -226 when the column is none.
int raster_column_id(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                     int32_t* id) {
  // The lookup takes one qualified name, built in lower case; the column name is passed as it
  // came.
  std::u16string qualified = db_lower(owner) + u"." + db_lower(table);
  QO_RASTERCOLUMN raster = {};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified.c_str(), column, nullptr, &raster);
  if (rc == 0) *id = raster.rastercolumn_id;
  return rc;
}

void copy_lower(VYRWCHAR* out, const VYRWCHAR* name) {
  // The cut at 32 characters plus the terminator means out must have room for 33.
  std::u16string l = db_lower(name).substr(0, 32);
  std::memcpy(out, l.c_str(), (l.size() + 1) * sizeof(VYRWCHAR));
}

}  // namespace

// Meant to be called for one column after another with the same output pointers. An id above 0
// records that a column of that kind was already found, so the caller must set both ids to 0
// before the first call. database and alias may be null.
int db_view_classify_base_column(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* table,
                                 const DB_COLUMN_DEF* column, const VYRWCHAR* owner, VYRWCHAR* spatial_column,
                                 VYRWCHAR* raster_column, int32_t* layer_id, int32_t* rastercolumn_id,
                                 const DB_COLUMN_DEF* alias) {
  if (!inst || !table || !column || !owner || !spatial_column || !raster_column || !layer_id || !rastercolumn_id)
    return QO_INVALID_POINTER;
  try {
    VYRWCHAR full[PG_OBJECT_NAME_LEN] = {};
    if (int rc = DB_table_make_name(database, owner, table, full)) return rc;
    // The layer is looked up by the base column's name, but the view knows the column by its
    // alias, so the alias is what is handed back when there is one.
    const VYRWCHAR* out_name = alias && alias->name[0] ? alias->name : column->name;
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, full, column->name, owner, &layer);
    if (rc == 0 && layer) {
      if (*layer_id > 0) return QO_MULTIPLE_SPATIAL_COLUMNS;
      *layer_id = layer->layer_id;
      copy_lower(spatial_column, out_name);
      return 0;
    }
    // Only a definite answer that there is no such layer leads on to the raster lookup.
    if (rc != QO_LAYER_NOEXIST) return 0;
    int32_t id = 0;
    // A column that is neither spatial nor raster ends here with the lookup's code. The test for a
    // second raster column comes after it, so an ordinary column following a raster one isn't
    // mistaken for a duplicate.
    if ((rc = raster_column_id(inst, owner, table, column->name, &id)) != 0) return rc;
    if (*rastercolumn_id > 0) return QO_MULTIPLE_RASTER_COLUMNS;
    *rastercolumn_id = id;
    copy_lower(raster_column, out_name);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Covers the layer without filter, state or log file, by passing null for all of them.
int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  return db_layer_compute_stats(inst, layer_id, nullptr, nullptr, nullptr, stats);
}

// The same computation narrowed by the query's tables and filter, a state and a log file.
int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  return db_layer_compute_stats(inst, layer_id, tables, state, log, stats);
}

}  // extern "C"
