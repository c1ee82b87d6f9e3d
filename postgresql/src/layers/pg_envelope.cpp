// Envelopes of layers and of the rows an editing stream changes, computed by the DBMS
// with aggregates over the shapes (never by fetching the shapes).
#include "layers/pg_envelope.h"

#include <cmath>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "layers/pg_layers.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "versioning/pg_query_sql.h"
#include "stream/pg_stream_query.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {

namespace {

// Tested before the ST_Geometry flag when the SQL is built, so a layer carrying both flags gets
// the PostGIS statement.
bool envelope_is_postgis(const QO_LAYER* l) { return l->eflags & QO_STORAGE_GEOMETRY_TYPE; }
bool envelope_is_stgeom(const QO_LAYER* l) { return l->eflags & QO_STORAGE_STGEOM_TYPE; }

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Writes an inverted range, minimum above maximum, which the rest of the code recognises as "no
// extent". The z and m pointers may be null when a caller does not want them.
void set_empty(double env[4], double* zmin, double* zmax, double* mmin, double* mmax) {
  env[0] = env[1] = DB_ENVELOPE_EMPTY_MIN;
  env[2] = env[3] = DB_ENVELOPE_EMPTY_MAX;
  if (zmin) *zmin = DB_ENVELOPE_EMPTY_MIN;
  if (zmax) *zmax = DB_ENVELOPE_EMPTY_MAX;
  if (mmin) *mmin = DB_ENVELOPE_EMPTY_MIN;
  if (mmax) *mmax = DB_ENVELOPE_EMPTY_MAX;
}

// Reads the fixed eight-column row that both extent statements produce. A NULL column leaves its
// target as it was, so the caller must have run set_empty first; otherwise an extent over no
// shapes would show stale numbers.
int read_extent(DBCursor& cur, double env[4], double* zmin, double* zmax, double* mmin, double* mmax) {
  double v[8] = {};
  int ind[8] = {};
  // Cursor columns count from 1, the arrays from 0: column 5 (zmin) lands in v[4].
  for (int i = 0; i < 8; ++i)
    if (int rc = cur.getDouble(i + 1, &ind[i], &v[i])) return rc;
  for (int i = 0; i < 4; ++i)
    if (!ind[i]) env[i] = v[i];
  if (zmin && !ind[4]) *zmin = v[4];
  if (zmax && !ind[5]) *zmax = v[5];
  if (mmin && !ind[6]) *mmin = v[6];
  if (mmax && !ind[7]) *mmax = v[7];
  return 0;
}

// A name of the table list, split, checked and quoted.
int quoted_table(DB_INSTANCE* inst, const VYRWCHAR* name, PgTableRef* ref, std::string* out) {
  if (int rc = db_table_ref(inst, name, ref)) return rc;
  *out = ref->quoted();
  return 0;
}

// Compares exactly and ignores the database part, so the caller passes owner and table already
// lowered.
bool same_table(const PgTableRef& a, const std::u16string& owner, const std::u16string& table) {
  return a.owner == owner && a.table == table;
}

}  // namespace

// Turns a client's condition into text that can be joined with " and ". For example "a = 1 OR b =
// 2 " becomes "(a = 1 OR b = 2)", so a log-file condition added after it applies to both branches.
// A null, empty or blank condition must come out as "", because build_envelope_sql decides from
// that whether to write a WHERE at all.
int db_client_filter(const VYRWCHAR* filter, std::string* out) {
  out->clear();
  // Pasted into the SELECT, the filter must stay one expression: brackets keep its OR
  // from escaping, and the statement is prepared, which takes one statement only.
  std::u16string text;
  if (int rc = db_client_condition(filter, &text)) return rc;
  while (!text.empty() && blank(text.back())) text.pop_back();
  if (!text.empty()) *out = "(" + db_utf8(text) + ")";
  return 0;
}

// One entry with a nonzero registration id is enough. Callers rely on a true result to mean that
// state and state->tables are not null, and index them without checking again.
bool db_state_select_is_versioned(const DB_STATE_SELECT* state) {
  if (!state || !state->filter_type || state->table_count <= 0 || !state->tables) return false;
  for (int32_t i = 0; i < state->table_count; ++i)
    if (state->tables[i].registration_id != 0) return true;
  return false;
}

// Rewrites the filter in place, and must run before db_client_filter adds the brackets. Once a
// table is read through a view it is known in the statement only by the alias, so a condition
// still naming the table would not resolve. Plain reads, a missing table list and an empty filter
// succeed with the text unchanged.
int db_versioned_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                        std::u16string* filter) {
  if (!db_state_select_is_versioned(state) || !tables || filter->empty()) return 0;
  PgQuery q;
  for (int32_t i = 0; i < tables->table_count; ++i) q.tables.push_back(tables->tables[i]);
  q.state_select = state;
  q.user = inst->user_name;
  q.current_db = inst->current_db;
  q.uses_aliases = true;
  return db_where_clause_apply_aliases(q, *filter);
}

int db_versioned_client_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                               const VYRWCHAR* filter, std::string* out) {
  std::u16string text = filter ? filter : u"";
  if (int rc = db_versioned_filter(inst, tables, state, &text)) return rc;
  return db_client_filter(text.c_str(), out);
}

// Builds the FROM list in a fixed order: log rows, other tables, the layer's own table. With layer
// gis.roads and the list gis.roads, gis.parcels, the result is "gis.parcels, gis.roads" (quoting
// aside) and *others is true. The layer's table goes in even when the list is null or omits it,
// and a plain mention of it in the list is skipped so that it does not appear twice.
int db_layer_from_list(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                       const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, std::string* from,
                       std::string* layer_qualifier, bool* others, bool* log_in_view) {
  from->clear();
  *others = false;
  *log_in_view = false;
  const bool versioned = db_state_select_is_versioned(state);
  std::string layer_q;
  if (int rc = db_layer_qualified(inst, layer->owner, layer->table_name, &layer_q)) return rc;
  // The list's names come from db_table_ref and are matched exactly by same_table, hence the
  // lowering here.
  const std::u16string lowner = db_lower(layer->owner), ltable = db_lower(layer->table_name);
  std::string items, layer_item;
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    PgTableRef ref;
    std::string q;
    if (int rc = quoted_table(inst, tables->tables[i], &ref, &q)) return rc;
    std::u16string view;
    // State entries pair with the table list by position, not by name: entry i describes
    // tables->tables[i]. Tables beyond the state's count are read plainly, as are those for which
    // no view text comes back.
    if (versioned && i < state->table_count) {
      bool in_view = false;
      if (int rc = db_state_select_table_sql(inst, state, tables->tables[i], i, log, &view, &in_view)) return rc;
      *log_in_view = *log_in_view || in_view;
    }
    const bool mine = same_table(ref, lowner, ltable);
    if (!view.empty()) {
      // Read through its view: columns go by the view's alias.
      if (mine) {
        // The qualifier changes together with the item. The shape column is later written as
        // qualifier.column, and PostgreSQL rejects a reference to the table's own name once the
        // FROM item has an alias.
        layer_item = db_utf8(view);
        layer_q = db_utf8(state->tables[i].alias);
      } else {
        items += db_utf8(view) + ", ";
        *others = true;
      }
    } else if (!mine) {
      items += q + ", ";
      *others = true;
    }
  }
  // The log is joined here only if no view has applied it already. DISTINCT keeps a row id logged
  // twice from joining its row twice, and the alias LF_ is the one db_layer_log_condition refers
  // to, so the two must change together.
  if (log && !*log_in_view) {
    std::string data = db_log_data_table(inst, *log);
    if (data.empty()) return QO_INVALID_NAME;
    *from += "(SELECT DISTINCT vyr_row_id FROM " + data + db_log_data_condition(*log, " WHERE ") + ") LF_, ";
  }
  *from += items + (layer_item.empty() ? layer_q : layer_item);
  *layer_qualifier = layer_q;
  return 0;
}

// Must be given the log_in_view that db_layer_from_list returned. Passing false when a view
// applied the log would produce a condition on LF_, which is then not in the FROM list.
int db_layer_log_condition(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, bool log_in_view, std::string* out) {
  out->clear();
  if (!log || log_in_view) return 0;
  PgTableRef listed;
  if (int rc = db_table_ref(inst, log->table_name, &listed)) return rc;
  // The log's own column wins only when flag 0x80 is set and the name is not empty; otherwise the
  // registered row-id column is used. Either name is lowered, checked and quoted before it enters
  // the SQL.
  const VYRWCHAR* column = (log->flags & 0x80) && log->column_name[0] ? log->column_name : log->reginfo.rowid_column;
  const std::u16string id = db_lower(column);
  if (!db_identifier_ok(id)) return QO_INVALID_NAME;
  *out = "LF_.vyr_row_id = " + listed.quoted() + "." + db_quote_ident(id);
  return 0;
}

namespace {

// The extent SELECT; `own` is a condition this module wrote (a row-id marker), taken
// in place of a client's filter, which may carry no marker.
int build_envelope_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                       const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, const std::string* own,
                       int32_t* where_present, std::string* sql) {
  // Set before any check, so a caller that asked for it reads a defined value even when the build
  // fails.
  if (where_present) *where_present = 0;
  if (!envelope_is_postgis(layer) && !envelope_is_stgeom(layer)) return QO_UNSUPPORTED_STORAGE;
  std::string filter, from, lq, log_cond, column;
  bool others = false, log_in_view = false;
  if (own) {
    // This condition skips both the alias rewrite and the client checks, so it must come only from
    // code in this module and must already name its columns correctly.
    filter = "(" + *own + ")";
  } else if (int rc = db_versioned_client_filter(inst, tables, state, tables ? tables->where : nullptr, &filter)) {
    return rc;
  }
  if (int rc = db_layer_from_list(inst, layer, tables, state, log, &from, &lq, &others, &log_in_view)) return rc;
  if (int rc = db_layer_log_condition(inst, log, log_in_view, &log_cond)) return rc;
  if (int rc = db_layer_ident(inst, layer->spatial_column, &column)) return rc;
  const std::string c = lq + "." + column;
  std::string s;
  if (envelope_is_postgis(layer)) {
    // A 3D extent of 2D shapes reports z 0: z is given only when some shape has z.
    const char* agg = db_postgis_2_or_later(inst) ? "ST_3DExtent" : "ST_extent3D";
    // PostGIS's functions and type by its schema, whatever the search path puts first.
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    const std::string g = db_utf8(inst->postgis_schema) + ".";
    // The inner SELECT computes one box for all rows and the outer one takes it apart, so the
    // aggregate is written once. ST_Zmflag gives 2 for shapes with z and 3 for z and m; with
    // neither present the CASE yields NULL and read_extent leaves z empty. A box3d holds no m, so
    // the two m columns are the constant 0.
    s = "SELECT " + g + "ST_xmin(b1.bnd), " + g + "ST_ymin(b1.bnd), " + g + "ST_xmax(b1.bnd), " + g +
        "ST_ymax(b1.bnd), CASE WHEN b1.hz THEN " + g + "ST_zmin(b1.bnd) END, CASE WHEN b1.hz THEN " + g +
        "ST_zmax(b1.bnd) END, 0, 0 FROM (SELECT " + g + agg + "(" + c + ")::" + g + "box3d, bool_or(" + g +
        "ST_Zmflag(" + c + ") IN (2, 3)) FROM " + from;
  } else {
    // Aggregates without GROUP BY return one row even over no rows, with NULL in every column; the
    // readers turn that into the empty extent. The column order must stay the one read_extent
    // expects.
    s = "SELECT min(ST_MinX(" + c + ")),min(ST_MinY(" + c + ")),max(ST_MaxX(" + c + ")),max(ST_MaxY(" + c +
        ")),min(ST_MinZ(" + c + ")),max(ST_MaxZ(" + c + ")),min(ST_MinM(" + c + ")),max(ST_MaxM(" + c + ")) FROM " +
        from;
  }
  // For PostGIS this is still inside the inner SELECT, so the rows are filtered before they are
  // aggregated.
  if (!filter.empty() || !log_cond.empty()) {
    s += " where ";
    if (where_present) *where_present = 1;
    if (!filter.empty()) s += filter;
    if (!log_cond.empty()) s += (filter.empty() ? "" : " and ") + log_cond;
  } else if (others && where_present) {
    *where_present = 1;  // the caller joins the other tables
  }
  // Closes the inner SELECT only after its WHERE, and names the two columns that the outer SELECT
  // reads as b1.bnd and b1.hz.
  if (envelope_is_postgis(layer)) s += ") AS b1 (bnd, hz)";
  *sql = std::move(s);
  return 0;
}

}  // namespace

int db_envelope_build_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                          const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t* where_present,
                          std::string* sql) {
  return build_envelope_sql(inst, layer, tables, state, log, nullptr, where_present, sql);
}

// For SQL without markers. Having no rows is a success here: the caller gets 0 and an inverted
// envelope, and must test for that itself if it matters.
int db_envelope_select_extent(DB_INSTANCE* inst, const std::string& sql, double envelope[4], double* zmin,
                              double* zmax, double* mmin, double* mmax) {
  set_empty(envelope, zmin, zmax, mmin, mmax);
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  int rc = cur.executeImmediate(inst, nullptr, w.c_str());
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_extent(cur, envelope, zmin, zmax, mmin, mmax);
}

// Like db_envelope_select_extent, but for SQL whose filter came from the stream and may contain
// the stream's parameter markers. Without a stream query or parameters it prepares the text
// plainly.
int db_envelope_stream_select_extent(DB_STREAM* stream, const std::string& sql, double envelope[4], double* zmin,
                                     double* zmax, double* mmin, double* mmax) {
  set_empty(envelope, zmin, zmax, mmin, mmax);
  DB_INSTANCE* inst = stream->common.instance;
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  int rc = 0;
  if (sq && stream->rec.param_count > 0) {
    // The stream's own markers: declared and bound as for its statement.
    std::vector<PgParamDef> defs;
    for (int32_t i = 0; i < stream->rec.param_count; ++i)
      defs.push_back({stream->rec.param_defs[i].type, stream->rec.param_defs[i].size});
    rc = cur.prepareParams(inst, stream, w.c_str(), int(defs.size()), defs.data());
    if (rc != 0) return rc;
    DBCursor* saved = stream->rec.stmt;
    stream->rec.stmt = &cur;  // the binder writes to the stream's statement
    rc = db_stream_set_parameter_values(stream, 1, nullptr);
    // Put back before the result is looked at, because cur is local and the stream must not keep a
    // pointer to it after return.
    stream->rec.stmt = saved;
  } else {
    rc = cur.prepare(inst, stream, w.c_str());
  }
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_extent(cur, envelope, zmin, zmax, mmin, mmax);
}

// Meant to be called once per changed row: the first call prepares, later ones only bind the new
// id and execute. The sql argument is therefore read only while other_stmt is null, and a
// different text passed later for the same stream would have no effect.
int db_envelope_select_row_extent(DB_INSTANCE* inst, DB_STREAM* stream, const std::string& sql,
                                  double envelope[4], double* zmin, double* zmax, double* mmin, double* mmax,
                                  int64_t row_id) {
  set_empty(envelope, zmin, zmax, mmin, mmax);
  // One statement per stream, prepared at its first row: the text depends only on the
  // stream's layer and filter.
  DBCursor*& cur = stream->rec.other_stmt;
  // cur is a reference to the stream's own pointer, so this assignment is what keeps the statement
  // for the next row. After a failed prepare it is set back to null, which lets the next call try
  // again rather than execute an unprepared cursor.
  if (!cur) {
    cur = new (std::nothrow) DBCursor();
    if (!cur) return QO_OUT_OF_MEMORY;
    const PgParamDef def = {DB_CT_INT64, 8};
    std::u16string w = from_utf8(sql);
    if (int rc = cur->prepareParams(inst, stream, w.c_str(), 1, &def)) {
      delete cur;
      cur = nullptr;
      return rc;
    }
  }
  int rc = cur->setInt64(1, 0, row_id);
  if (rc == 0) rc = cur->execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_extent(*cur, envelope, zmin, zmax, mmin, mmax);
}

// Merges one shape's extent into the running one. An envelope empty in both x and y changes
// nothing, z and m included; one empty in a single direction still widens the other.
int db_stream_grow_extent(PgStreamExtent* e, int32_t eflags, const double env[4], const double zm[4]) {
  const bool x_empty = env[0] > env[2], y_empty = env[1] > env[3];
  if (x_empty && y_empty) return 0;
  // An empty input is ignored and an empty range takes the input whole; otherwise the range
  // stretches. [10, 20] grown by [5, 12] becomes [5, 20]. fmin and fmax return the other operand
  // when one is NaN, so a NaN bound does not displace a number already held.
  auto grow = [](double lo, double hi, double* range) {
    if (lo > hi) return;
    if (range[0] > range[1]) {
      range[0] = lo, range[1] = hi;
    } else {
      range[0] = std::fmin(range[0], lo);
      range[1] = std::fmax(range[1], hi);
    }
  };
  // Envelopes are stored xmin, ymin, xmax, ymax, so each axis is gathered into a minimum/maximum
  // pair for grow and written back afterwards.
  double xr[2] = {e->env[0], e->env[2]}, yr[2] = {e->env[1], e->env[3]};
  grow(env[0], env[2], xr);
  grow(env[1], env[3], yr);
  e->env[0] = xr[0], e->env[2] = xr[1], e->env[1] = yr[0], e->env[3] = yr[1];
  // The record interleaves z and m, so z uses elements 0 and 2 and m uses 1 and 3. A layer without
  // z or m has that range reset to empty.
  if (eflags & PG_LAYER_HAS_Z) {
    if (zm) grow(zm[0], zm[2], e->z);
  } else {
    e->z[0] = DB_ENVELOPE_EMPTY_MIN, e->z[1] = DB_ENVELOPE_EMPTY_MAX;
  }
  if (!(eflags & PG_LAYER_HAS_M)) {
    // Measures that are NaN at both ends carry no range and are skipped; they would otherwise be
    // stored as the first range, since NaN compares false with everything.
    e->m[0] = DB_ENVELOPE_EMPTY_MIN, e->m[1] = DB_ENVELOPE_EMPTY_MAX;
  } else if (zm && !(std::isnan(zm[1]) && std::isnan(zm[3]))) {
    grow(zm[1], zm[3], e->m);
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

// The layer of a stream's shape column, and its three-part table name.
int stream_layer(DB_STREAM* stream, const QO_LAYER** layer) {
  *layer = stream->common.layer;
  return *layer ? 0 : QO_LAYER_NOEXIST;
}

// Leaves out empty parts together with their dots: with no database name, owner gis and table
// roads give "gis.roads".
std::u16string table_name_of(const QO_LAYER* l) {
  std::u16string name;
  if (l->database_name[0]) name += std::u16string(l->database_name) + u".";
  if (l->owner[0]) name += std::u16string(l->owner) + u".";
  return name + l->table_name;
}

// An envelope in the layer's system units.
using vyr::common::db_envelope_to_system;

// The extent of the layer's table under the stream's own filter.
int update_extent(DB_STREAM* stream, const QO_LAYER* layer, double extent[4]) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  const std::u16string table = table_name_of(layer);
  const std::u16string where = sq ? sq->q.where : std::u16string();
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = where.c_str();
  std::string sql;
  if (int rc = db_envelope_build_sql(stream->common.instance, layer, &q, nullptr, nullptr, nullptr, &sql)) return rc;
  return db_envelope_stream_select_extent(stream, sql, extent, nullptr, nullptr, nullptr, nullptr);
}

const vyr::common::EnvelopeUpdatePolicy kUpdatePolicy{
    false, [](DB_STREAM* stream) -> int16_t { return stream->rec.shape_column; }, update_extent};

}  // namespace

const vyr::common::EnvelopeUpdatePolicy& vyr::pg::db_envelope_update_policy() { return kUpdatePolicy; }

extern "C" {

// The tables and state may be null, which gives the extent of the whole table. Exceptions are
// caught here, as in the other exports, so that none crosses the C interface.
int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t, double envelope[4], double* zmin,
                                double* zmax) {
  if (!inst || !layer || !envelope) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    std::string sql;
    if (int rc = db_envelope_build_sql(inst, layer, tables, state, nullptr, nullptr, &sql)) return rc;
    return db_envelope_select_extent(inst, sql, envelope, zmin, zmax, nullptr, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Differs from DB_layer_calculate_envelope only in passing the log file, which limits the extent
// to the logged rows; that is why a null log is refused here.
int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                               const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                               double* zmin, double* zmax) {
  if (!inst || !layer || !log || !envelope) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    std::string sql;
    if (int rc = db_envelope_build_sql(inst, layer, tables, state, log, nullptr, &sql)) return rc;
    return db_envelope_select_extent(inst, sql, envelope, zmin, zmax, nullptr, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables, int32_t,
                                    double envelope[4], double* zmin, double* zmax, const int64_t* row_id) {
  if (!stream || !layer || !envelope || !row_id) return QO_INVALID_POINTER;
  try {
    DB_stream_clear_xerr(stream);
    DB_INSTANCE* inst = stream->common.instance;
    std::string sql;
    if (int rc = db_envelope_build_sql(inst, layer, tables, nullptr, nullptr, nullptr, &sql)) return rc;
    return db_envelope_select_row_extent(inst, stream, sql, envelope, zmin, zmax, nullptr, nullptr, *row_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Gives the extent of one row by its id. A stream without a shape column or layer has nothing to
// report: that is a success with the envelope and layer id untouched.
int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t, double envelope[4], int32_t,
                                const int64_t* const* row_id, const VYRWCHAR* rowid_column, int32_t* layer_id) {
  if (!stream || !envelope || !row_id || !*row_id || !rowid_column) return QO_INVALID_POINTER;
  const QO_LAYER* layer = nullptr;
  if (stream->rec.shape_column < 0 || stream_layer(stream, &layer) != 0) return 0;
  try {
    const std::u16string table = table_name_of(layer);
    const std::u16string id = db_lower(rowid_column);
    if (!db_identifier_ok(id)) return QO_INVALID_NAME;
    PgTableRef ref;
    if (int rc = db_table_ref(stream->common.instance, table.c_str(), &ref)) return rc;
    // The id stays a marker so that one prepared statement serves each row of the stream.
    const std::string key = ref.quoted() + "." + db_quote_ident(id) + " = $1";
    const VYRWCHAR* names[1] = {table.c_str()};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = names;
    DB_stream_clear_xerr(stream);
    DB_INSTANCE* inst = stream->common.instance;
    std::string sql;
    // Passed as this module's own condition, since the marker could not go through the client
    // filter.
    int rc = build_envelope_sql(inst, layer, &q, nullptr, nullptr, &key, nullptr, &sql);
    if (rc == 0) rc = db_envelope_select_row_extent(inst, stream, sql, envelope, nullptr, nullptr, nullptr, nullptr,
                                                    **row_id);
    if (rc == 0 && layer_id) *layer_id = layer->layer_id;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                 int64_t envelope[4], int32_t* layer_id) {
  if (!stream || !registration || !envelope) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    VYRWCHAR full[PG_OBJECT_NAME_LEN] = {};
    if (int rc = DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full))
      return rc;
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, full, nullptr, stream->rec.user, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    VYRWCHAR rowid[DB_REGINFO_NAME_LEN] = {};
    if (int rc = DB_registered_table_get_row_query_column(inst, registration, rowid)) return rc;
    PgTableRef ref;
    if (int rc = db_table_ref(inst, full, &ref)) return rc;
    const std::u16string id = db_lower(rowid);
    if (!db_identifier_ok(id)) return QO_INVALID_NAME;
    // The id goes in as a number the text cannot carry anything else in.
    const std::u16string filter =
        from_utf8(ref.quoted() + "." + db_quote_ident(id) + " = " + std::to_string(row_id));
    const VYRWCHAR* names[1] = {full};
    DB_QUERYINFO q{};
    // This condition does go through the client filter, so the id is a literal: row 42 of
    // gis.roads gives gis.roads.objectid = 42 if objectid is the row-id column, quoting aside.
    q.table_count = 1, q.tables = names, q.where = filter.c_str();
    vyr_xerr_clear(&inst->common.xerr);
    std::string sql;
    double env[4];
    int rc = db_envelope_build_sql(inst, layer, &q, nullptr, nullptr, nullptr, &sql);
    if (rc == 0) rc = db_envelope_select_extent(inst, sql, env, nullptr, nullptr, nullptr, nullptr);
    // An inverted envelope means no row matched or the row has no shape; both are reported as a
    // missing row.
    if (rc == 0 && (env[0] > env[2] || env[1] > env[3])) rc = QO_ROW_NOEXIST;
    if (rc != 0) {
      // The statement ran on the instance without the stream, so its error details are copied to
      // where a caller holding the stream can read them.
      db_stream_copy_instance_xerr(inst, stream);
      return rc;
    }
    if ((rc = db_envelope_to_system(layer, env, envelope)) != 0) return rc;
    if (layer_id) *layer_id = layer->layer_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values, int64_t envelope[4],
                           int32_t* layer_id) {
  return vyr::common::db_envelope_export_get_insert(stream, kUpdatePolicy, indicators, values, envelope, layer_id);
}

int DB_envelope_get_delete(DB_STREAM* stream, const DB_REGINFO* registration, int64_t envelope[4],
                           int32_t* layer_id) {
  if (!stream || !registration || !envelope) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    VYRWCHAR full[PG_OBJECT_NAME_LEN] = {};
    if (int rc = DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full))
      return rc;
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, full, nullptr, stream->rec.user, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    // The rows of the delete the stream was set up for, its parameters bound.
    const VYRWCHAR* names[1] = {full};
    DB_QUERYINFO q{};
    // The stream's stored text serves as the filter and may hold markers, hence the stream variant
    // of the reader below.
    q.table_count = 1, q.tables = names, q.where = stream->rec.sql_text;
    std::string sql;
    double env[4];
    if (int rc = db_envelope_build_sql(inst, layer, &q, nullptr, nullptr, nullptr, &sql)) return rc;
    if (int rc = db_envelope_stream_select_extent(stream, sql, env, nullptr, nullptr, nullptr, nullptr)) return rc;
    // Unlike the lookup by id, a delete that touches no shapes is a success; the envelope and
    // layer id keep the caller's values.
    if (env[0] > env[2] || env[1] > env[3]) return 0;
    if (int rc = db_envelope_to_system(layer, env, envelope)) return rc;
    if (layer_id) *layer_id = layer->layer_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The envelopes of listed features are not asked of this back-end.
int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER*, int32_t, const int64_t*, int64_t*) {
  // Reports success without writing to the output, so a caller must not read an envelope from it.
  return stream ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
