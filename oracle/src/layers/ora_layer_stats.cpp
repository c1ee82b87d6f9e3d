/*
 * Computes a layer's shape statistics by building a SELECT that yields one row per shape and
 * folding those rows into an accumulator in the process. The entry point looks up the layer,
 * chooses the whole-layer SELECT or the one restricted by a query, version or log file, then runs
 * start, add per row, and finish. Both SELECTs list the same nine columns in the same order,
 * because one fetch loop reads them by position. ST_Geometry layers take the shape's attributes
 * from the business table; binary layers take them from the feature table and join the business
 * table when a restriction calls for it.
 */
#include "layers/ora_layer_stats.h"

#include <cfloat>
#include <climits>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_envelope.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_versioned_read.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// The log file's ids as LF_, first in the FROM list, with the hint that reads them first.
int log_from(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, OraLayerFrom* out) {
  // DISTINCT keeps a row id logged twice from joining twice, which would count its shape twice.
  // The piece ends with a comma because both callers append at least one more table.
  const Text data = db_make_logfile_data_table_name(inst, log);
  if (int rc = db_ddl_name_check(data)) return rc;
  out->from += u"(SELECT DISTINCT vyr_row_id FROM " + data + u" ";
  // Where the data table is shared, the filter on the data id picks out this log file's rows.
  // bind_data_id travels up to the entry point, which has to bind :lf_data_id before executing.
  if (!db_log_without_data_id(log)) {
    out->from += u" WHERE " + data + u".logfile_data_id = :lf_data_id";
    out->bind_data_id = true;
  }
  out->from += u") LF_, ";
  // ORDERED makes Oracle join in FROM order, so the log file's ids must stay at the head of the
  // list for the hint to work as meant.
  out->hint = u"/*+ ORDERED " + db_log_get_index_hint(inst, log) + u" */";
  return 0;
}

// An ST_Geometry layer's FROM list: the log file's ids, the query's other tables, then
// the business table, aliased by its own name or read through its version's derived
// table (whose alias then qualifies the shapes: *q).
int st_layer_from(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables, const DB_LOGFILE_INFO* log,
                  const envelopes::OraEnvelopeVersions* v, OraLayerFrom* out, Text* q) {
  *out = OraLayerFrom();
  const Text o(layer.owner), t(layer.table_name);
  const Text f = db_make_feature_table_name_for_layer(&layer, true);
  for (const Text& n : {o, t, f})
    if (int rc = db_ddl_name_check(n)) return rc;
  if (log)
    if (int rc = log_from(inst, *log, out)) return rc;
  Text own = f + u" " + t;
  *q = t;
  const int32_t count = tables ? tables->table_count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const Text name = tables->tables[i] ? Text(tables->tables[i]) : Text();
    OraTableName parts;
    if (int rc = db_parse_table_name(name, o, &parts)) return rc;
    // The layer's own table is recognised in any letter case and held back, so that it enters the
    // list once, as the last item. The other tables are added as they come.
    const bool is_own = vyr::core::wequal_nocase(parts.owner, o) && vyr::core::wequal_nocase(parts.table, t);
    const bool derived = v && size_t(i) < v->from.size() && !v->from[size_t(i)].empty();
    if (derived && is_own) {
      own = v->from[size_t(i)];
      *q = v->select->tables[i].alias;
    } else if (derived) {
      out->from += v->from[size_t(i)] + u", ";
    } else if (!is_own) {
      if (int rc = db_ddl_name_check(name)) return rc;
      out->from += name + u", ";
    }
  }
  out->from += own;
  return vyr::common::db_sql_edit_where(tables ? tables->where : nullptr, &out->where);
}

void take_min(double* m, double v) { if (v < *m) *m = v; }
void take_max(double* m, double v) { if (v > *m) *m = v; }

}  // namespace

// Has to run before the first add: in a merely zeroed record, a first shape with minx 5 would
// leave xmin at 0. The maxima not set here begin at 0.
void db_layer_stats_start(OraStatsAccumulator* acc, int32_t layer_id) {
  *acc = OraStatsAccumulator{};
  DB_LAYER_STATS& s = acc->stats;
  s.layer_id = layer_id;
  s.min_row_id = INT64_MAX;
  s.min_points = INT32_MAX;
  s.xmin = s.ymin = s.min_area = s.min_length = DBL_MAX;
  // Not DBL_MIN, which is the smallest positive double: a layer lying wholly below zero, say with
  // maxx -5, would then never lower its xmax to -5.
  s.xmax = s.ymax = -DBL_MAX;
}

void db_layer_stats_add(OraStatsAccumulator* acc, const OraStatsRow& r) {
  DB_LAYER_STATS& s = acc->stats;
  ++s.total_count;
  if (r.id < s.min_row_id) s.min_row_id = r.id;
  if (r.id > s.max_row_id) s.max_row_id = r.id;
  // Multipart codes are the single-part ones plus 256: 1 gives 257, 8 gives 264. A new code needs
  // its case here and, if it has a length or an area, a place in the two tests below.
  switch (r.entity) {
    case 0: ++s.generic_count; break;
    case 1: ++s.point_count; break;
    case 257: ++s.multipoint_count; break;
    case 2: ++s.line_count; break;
    case 258: ++s.multiline_count; break;
    case 4: ++s.simple_line_count; break;
    case 260: ++s.multi_simple_line_count; break;
    case 8: ++s.polygon_count; break;
    case 264: ++s.multipolygon_count; break;
    default: return;
  }
  take_min(&s.xmin, r.minx);
  take_min(&s.ymin, r.miny);
  take_max(&s.xmax, r.maxx);
  take_max(&s.ymax, r.maxy);
  if (r.points < s.min_points) s.min_points = r.points;
  if (r.points > s.max_points) s.max_points = r.points;
  acc->point_sum += r.points;
  const bool line = r.entity == 2 || r.entity == 4 || r.entity == 258 || r.entity == 260;
  const bool area = r.entity == 8 || r.entity == 264;
  if (area) {
    take_min(&s.min_area, r.area);
    take_max(&s.max_area, r.area);
    acc->area_sum += r.area;
  }
  // Areas enter both measures: a polygon of area 12 and length 14 adds to the area figures and to
  // the length figures, while a point adds to neither.
  if (line || area) {
    take_min(&s.min_length, r.length);
    take_max(&s.max_length, r.length);
    acc->length_sum += r.length;
  }
}

void db_layer_stats_finish(OraStatsAccumulator* acc) {
  DB_LAYER_STATS& s = acc->stats;
  // The divisor is the count of all rows, not of the shapes that have the measure: one point and
  // two polygons of area 10 and 20 give avg_area 30 / 3 = 10.
  if (s.total_count > 0) {
    s.avg_points = acc->point_sum / double(s.total_count);
    s.avg_area = acc->area_sum / double(s.total_count);
    s.avg_length = acc->length_sum / double(s.total_count);
    return;
  }
  // Nothing was read, so the extreme starting values must not reach the caller. max_row_id,
  // max_points and the averages are still 0 from the start.
  s.min_row_id = s.min_points = 0;
  s.xmin = s.ymin = s.xmax = s.ymax = 0;
  s.min_area = s.max_area = s.min_length = s.max_length = 0;
}

int db_layer_stats_sql(const QO_LAYER& layer, const Text& rowid_column, Text* out) {
  const Text col(layer.spatial_column), table(layer.table_name);
  const Text f = db_make_feature_table_name_for_layer(&layer, true);
  // Identifiers cannot be bound in Oracle and go into the text as they stand, so each is checked
  // before the first concatenation.
  for (const Text& n : {col, table, f})
    if (int rc = db_ddl_name_check(n)) return rc;
  // The table is aliased by its own name because Oracle resolves an attribute of an object column
  // only behind a table alias, as in ROADS.SHAPE.minx.
  if (layer.eflags & kStorageStGeometry) {
    if (int rc = db_ddl_name_check(rowid_column)) return rc;
    const Text a = table + u"." + col;
    *out = u"SELECT  " + table + u"." + rowid_column + u", " + a + u".entity, " + a + u".numpts, " + a + u".minx, " +
           a + u".miny, " + a + u".maxx, " + a + u".maxy, " + a + u".area, " + a + u".len  FROM " + f + u" " + table +
           u" where  " + a + u".entity != 0";
    return 0;
  }
  if (!(layer.eflags & kStorageBinaryKinds)) return QO_UNSUPPORTED_STORAGE;
  *out = u"SELECT  " + col + u".fid, " + col + u".entity, " + col + u".numofpts, " + col + u".eminx, " + col +
         u".eminy, " + col + u".emaxx, " + col + u".emaxy, " + col + u".area, " + col + u".len  FROM " + f + u" " + col;
  return 0;
}

// Every piece is appended with a trailing comma and the last one is cut off at the end. The flags
// gathered on the way through the query's tables decide whether the feature table and the business
// table still have to be added.
int db_binary_layer_from(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                         const DB_LOGFILE_INFO* log, OraLayerFrom* out, const std::vector<std::u16string>* derived,
                         const DB_STATE_SELECT* state) {
  *out = OraLayerFrom();
  const Text col(layer.spatial_column), o(layer.owner), t(layer.table_name);
  const Text f = db_make_feature_table_name_for_layer(&layer, true);
  for (const Text& n : {col, o, t, f})
    if (int rc = db_ddl_name_check(n)) return rc;
  Text& from = out->from;
  if (log)
    if (int rc = log_from(inst, *log, out)) return rc;
  bool listed = false, feature_listed = false, others = false;
  const int32_t count = tables ? tables->table_count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const Text name = tables->tables[i] ? Text(tables->tables[i]) : Text();
    OraTableName parts;
    if (int rc = db_parse_table_name(name, o, &parts)) return rc;
    const bool own = vyr::core::wequal_nocase(parts.owner, o) && vyr::core::wequal_nocase(parts.table, t);
    // The derived texts run parallel to the query's tables by index. The bound on state matters
    // too, since the alias is read from the same position there.
    if (derived && size_t(i) < derived->size() && !(*derived)[size_t(i)].empty() && state && i < state->table_count) {
      // Read through the version: its derived table, named by its alias.
      from += (*derived)[size_t(i)] + u", ";
      if (own) listed = true, out->layer_alias = state->tables[i].alias;
      else others = true;
    } else if (own) {
      listed = true;
    } else if (vyr::core::wequal_nocase(name, col)) {
      // A query may name the feature table by the spatial column. It then keeps its place in the
      // list, and feature_listed prevents a second entry under the same alias.
      from += f + u" " + col + u", ";
      feature_listed = true;
    } else {
      if (int rc = db_ddl_name_check(name)) return rc;
      from += name + u", ";
      others = true;
    }
  }
  if (!feature_listed) from += f + u" " + col + u", ";
  if (int rc = vyr::common::db_sql_edit_where(tables ? tables->where : nullptr, &out->where)) return rc;
  // A layer log file holds feature ids, which match fid directly, so on its own it leaves the list
  // at LF_ and the feature table. Row-id and user-column log files match a column of a registered
  // table and bring the business table in.
  out->business =
      others || !out->where.empty() || listed || (log && (log->flags & (DB_LOG_ROWID | DB_LOG_USER_COLUMN)));
  // With layer_alias set the business table already stands in the list as a derived table;
  // business stays true so that the caller still writes the join.
  if (out->business && out->layer_alias.empty()) from += o + u"." + t + u", ";
  // The list cannot be empty here, as the feature table was added either in the loop or just after
  // it.
  from.resize(from.size() - 2);
  return 0;
}

int db_binary_layer_log_condition(const QO_LAYER& layer, const DB_LOGFILE_INFO& log, Text* out) {
  if (log.flags & DB_LOG_LAYER) {
    *out = u" LF_.vyr_row_id = " + Text(layer.spatial_column) + u".fid ";
    return 0;
  }
  const Text column = log.flags & DB_LOG_USER_COLUMN ? Text(log.column_name) : Text(log.reginfo.rowid_column);
  const Text table(log.table_name);
  for (const Text& n : {column, table})
    if (int rc = db_ddl_name_check(n)) return rc;
  *out = u" ( LF_.vyr_row_id = " + table + u"." + column + u" ) ";
  return 0;
}

int S_layer_stats_build_sql(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                            const DB_LOGFILE_INFO* log, Text* out, bool* bind_data_id, const Text& rowid_column,
                            const envelopes::OraEnvelopeVersions* versions) {
  *bind_data_id = false;
  // From here on a non-null versions means that at least one table is read through a derived
  // table.
  if (versions && !versions->any()) versions = nullptr;
  const bool st = (layer.eflags & kStorageStGeometry) != 0;
  const Text col(layer.spatial_column), o(layer.owner), t(layer.table_name);
  const Text user = inst->current_user.empty() ? o : inst->current_user;
  // The versioned tables' qualifiers in a text become their aliases.
  auto qualify = [&](Text* text) -> int {
    return versions ? db_sql_qualify_versioned_tables(user, versions->tables, text) : 0;
  };
  OraLayerFrom from;
  Text q, id;
  if (st) {
    if (int rc = db_ddl_name_check(rowid_column)) return rc;
    if (int rc = st_layer_from(inst, layer, tables, log, versions, &from, &q)) return rc;
    id = q + u"." + rowid_column;
  } else {
    if (int rc = db_binary_layer_from(inst, layer, tables, log, &from, versions ? &versions->from : nullptr,
                                      versions ? versions->select : nullptr))
      return rc;
    q = col;
    id = col + u".fid";
  }
  *bind_data_id = from.bind_data_id;
  // For a table ROADS with spatial column SHAPE this is ROADS.SHAPE with ST_Geometry, an object
  // column, and plain SHAPE with binary storage, the feature table's alias.
  const Text a = st ? q + u"." + col : col;
  Text sql = u"SELECT " + from.hint + u" " + id + u", " + a + (st ? u".entity, " + a + u".numpts, " + a + u".minx, " +
                                                                        a + u".miny, " + a + u".maxx, " + a + u".maxy, "
                                                                  : u".entity, " + a + u".numofpts, " + a + u".eminx, " +
                                                                        a + u".eminy, " + a + u".emaxx, " + a +
                                                                        u".emaxy, ") +
             a + u".area, " + a + u".len  FROM " + from.from;
  bool first = true;
  auto next = [&]() -> Text {
    const Text k = first ? u" where " : u" and ";
    first = false;
    return k;
  };
  // The parentheses keep an OR inside the query's condition from swallowing what follows: without
  // them, "a = 1 or b = 2 and id = ..." would apply the join to the second half alone.
  if (!from.where.empty()) {
    if (int rc = qualify(&from.where)) return rc;
    sql += u" where (" + from.where + u")";
    first = false;
  }
  if (log) {
    Text condition;
    OraTableName logged;
    // A log table name that does not parse is no error here; it counts as another table and takes
    // the general condition below.
    const bool own_rows = st && !(log->flags & DB_LOG_USER_COLUMN) &&
                          db_parse_table_name(Text(log->table_name), o, &logged) == 0 &&
                          vyr::core::wequal_nocase(logged.owner, o) && vyr::core::wequal_nocase(logged.table, t);
    if (st && (log->flags & DB_LOG_LAYER)) condition = u" LF_.vyr_row_id = " + id + u" ";
    // The business table is aliased: its own rows are named by the alias, never by the
    // owner and table the log file keeps (Oracle refuses those under an alias).
    else if (own_rows) condition = u" ( LF_.vyr_row_id = " + id + u" ) ";
    else if (int rc = db_binary_layer_log_condition(layer, *log, &condition)) return rc;
    if (int rc = qualify(&condition)) return rc;
    sql += next() + condition;
  }
  // The binary join pairs each feature row with its business row by the fid kept in the spatial
  // column. Without it every feature would meet every business row and be counted that many times.
  if (st) {
    sql += next() + u" " + a + u".entity != 0";
  } else if (from.business) {
    sql += next() + u" " + id + u" = " + (from.layer_alias.empty() ? o + u"." + t : from.layer_alias) + u"." + col;
  }
  *out = std::move(sql);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats) {
  return DB_layer_get_stats_by_logfile(inst, layer_id, nullptr, nullptr, nullptr, stats);
}

int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    if (layer->eflags & (kStorageSdoGeometry | kStorageSdoTopo)) return QO_REDUCED_BUILD;
    Text rowid_column;
    if (layer->eflags & kStorageStGeometry) {
      // The shapes' ids are the registration's row ids.
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      DB_REGINFO reg{};
      const Text table = db_layer_make_table_name(*layer);
      // Without a registration hook there is no row-id column to read, so an ST_Geometry layer
      // ends here with the unregistered answer.
      int rc = hooks.registration_by_name_hook ? hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg)
                                               : QO_TABLE_NOREGISTERED;
      if (rc != 0) return rc;
      rowid_column = reg.rowid_column;
    }
    // A version's rows are read through the derived tables of the versioned generator.
    envelopes::OraEnvelopeVersions versions;
    if (int rc = envelopes::S_envelope_versions(inst, layer, tables, state, &versions)) return rc;
    // An empty table list or an empty where string restricts nothing and takes the simpler
    // whole-layer SELECT.
    const bool restricted =
        log || versions.any() || (tables && (tables->table_count > 0 || (tables->where && tables->where[0])));
    Text sql;
    bool bind_data_id = false;
    if (int rc = restricted ? S_layer_stats_build_sql(inst, *layer, tables, log, &sql, &bind_data_id, rowid_column,
                                                      &versions)
                            : db_layer_stats_sql(*layer, rowid_column, &sql))
      return rc;
    OraStatsAccumulator acc;
    db_layer_stats_start(&acc, layer_id);
    OraCursor c;
    int rc = c.prepare(inst, nullptr, sql);
    // Position 1 is :lf_data_id because the log file's subquery opens the FROM list, ahead of the
    // derived tables, whose lineage values are bound by name.
    if (rc == 0 && bind_data_id) rc = c.setInt(1, 0, log->data_id);
    if (rc == 0 && versions.any())
      rc = db_versioned_each_lineage(versions.lineage, [&](const char* name, uint8_t* value) -> int32_t {
        return c.setNumberByName(name, value, kOraNumberBytes);
      });
    if (rc == 0) rc = c.execute();
    // execute already delivers the first row, so fetch runs at the end of each pass. A layer
    // without shapes leaves the loop at once with QO_NO_MORE_ROWS and gets zeros from finish.
    for (; rc == 0; rc = c.fetch()) {
      OraStatsRow r;
      int ind = 0;
      c.getInt64(1, &ind, &r.id);
      c.getInt(2, &ind, &r.entity);
      c.getInt(3, &ind, &r.points);
      c.getDouble(4, &ind, &r.minx);
      c.getDouble(5, &ind, &r.miny);
      c.getDouble(6, &ind, &r.maxx);
      c.getDouble(7, &ind, &r.maxy);
      c.getDouble(8, &ind, &r.area);
      c.getDouble(9, &ind, &r.length);
      db_layer_stats_add(&acc, r);
    }
    // A failed prepare, bind or execute skips the loop and arrives here as well; the caller sees
    // QO_DB_IO_ERROR whatever the first code was.
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_layer_get_stats_by_logfile() Fetch Error(%d)\nSQL: %U\n",
                       c.lastError().native, sql.c_str());
      return QO_DB_IO_ERROR;
    }
    // The caller's record is written only after a complete read, so a failure leaves it untouched.
    db_layer_stats_finish(&acc);
    *stats = acc.stats;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
