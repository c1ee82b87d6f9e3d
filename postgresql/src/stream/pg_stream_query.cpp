/*
 * Runs a stream's SELECT against PostgreSQL, from the client's query description or from SQL text
 * to converted rows. A PgStreamQuery hung on the stream carries the state: the query's parts, the
 * parameter list, the described columns and the positions of the shape, row id and log id among
 * them. A query is copied in, matched with a layer, built, prepared and described; execution then
 * binds the values and sizes the row set, and the first fetch runs the cursor. A rebuild of the
 * text drops the description, so a describe has to come before rows are read again. Positions are
 * zero-based, while cursor columns and parameter markers start at 1.
 */
#include "stream/pg_stream_query.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "stream/pg_archive_diff.h"
#include "connection/pg_db_stream.h"
#include "stream/pg_stream_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <new>

#include "logfile/pg_log.h"
#include "raster_store/pg_raster_stream.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "statement/pg_renumber.h"
#include "connection/pg_text.h"
#include "stream/pg_feature.h"
#include "stream/pg_spatial_search.h"
#include "stream/pg_stream_xml.h"
#include "stream/pg_stream_xpath.h"
#include "tables/pg_table_util.h"
#include "vyr/core/wstring.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/common/sql_text_log.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "versioning/pg_version_sql.h"
#include "registry/pg_deletes_probe.h"
#include "versioning/pg_query_sql.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

// PostgreSQL's own OIDs for its built-in types. They are compared with the oids and row_types
// lists, which hold server types, and not with the PG_CT_ client types in the column definitions.
constexpr int32_t kTypeInt4 = 23, kTypeInt8 = 20, kTypeBytea = 17, kTypeVarchar = 1043;
constexpr int32_t kQueryLayerGeomAttr = 0x1000000;  // layer_mask: the layer keeps KWX_GEOMATTR_DATA
// Joined to the storage kind in a pseudo layer's eflags when the column is of an ST_Geometry type.
constexpr int32_t kPseudoLayerStGeometry = 0x400000;

// Compares without regard to case. A null on either side makes the names unequal, even when both
// are null, so callers may pass optional names directly.
bool stream_query_ieq(const VYRWCHAR* a, const VYRWCHAR* b) { return a && b && wcasecmp(a, b) == 0; }

// Looks a table up by "owner.table": the name is split and put together again without its database
// part. The server's hook answers when there is one and its result goes back unchanged; otherwise
// the registry tables are read.
int registration_of(DB_INSTANCE* inst, const U& table, DB_REGINFO* out) {
  auto hook = inst->common.hooks.registration_by_name_hook;
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table.c_str(), inst->user_name, db, owner, tab)) return rc;
  U qualified = U(owner) + u"." + U(tab);
  if (hook) return hook(inst->common.hooks.server_context, qualified.c_str(), out);
  // Without the server's cache: the registry itself, when the engine's tables exist.
  if (!inst->open.system_tables) return QO_TABLE_NOREGISTERED;
  int rc = db_registry_get_by_name(inst, qualified.c_str(), out);
  // Both ways of finding nothing become QO_TABLE_NOREGISTERED, the one code
  // DB_stream_init_query_layer accepts as an ordinary unregistered table. Other errors pass
  // through and stop the query.
  return rc == QO_TABLE_NOEXIST || rc == QO_NO_MORE_ROWS ? QO_TABLE_NOREGISTERED : rc;
}

}  // namespace

int db_stream_query_registration(DB_INSTANCE* inst, const std::u16string& table, DB_REGINFO* out) {
  return registration_of(inst, table, out);
}

namespace {

void attach_catalogue(DB_INSTANCE* inst, PgStreamQuery& sq) {
  // The callbacks set here keep the connection and the address of this PgStreamQuery, so the
  // record has to stay where it was allocated for as long as its query can be built.
  PgQuery& q = sq.q;
  // PostGIS 2 and later write 0 for an unknown SRID, earlier releases -1.
  q.unknown_srid = inst->postgis_version[0] >= 2 ? 0 : -1;
  q.registration = [inst](const U& t, DB_REGINFO* out) { return registration_of(inst, t, out); };
  q.table_columns = [inst](const U& t, std::vector<PgTableColumn>* out) { return db_table_columns_of(inst, t, out); };
  // The answer only chooses the plan, never the rows: it may serve every build up to the
  // next execution, which asks again.
  PgStreamQuery* owner = &sq;
  q.deletes_need_probe = [inst, owner](const VYRWCHAR* deletes, bool* probe) {
    // Answers are kept by the text of the deletes query. db_stream_fetch_step empties the list
    // when it executes, because the tables may have changed by then.
    for (const auto& [table, answer] : owner->deletes_probed)
      if (table == deletes) {
        *probe = answer;
        return 0;
      }
    // Only a successful answer is remembered, so after an error the next build asks the database
    // again.
    int rc = db_deletes_need_probe(inst, deletes, probe);
    if (rc == 0) owner->deletes_probed.emplace_back(deletes, *probe);
    return rc;
  };
  q.versioned_view = [inst](const PgQuery& qq, size_t index, bool lineage, bool has_where, U* view,
                            std::vector<PgQueryParam>* params) {
    return db_query_versioned_view(inst, qq, index, lineage, has_where, view, params);
  };
}

// A layer record of the stream's own for statements on unregistered spatial columns.
int make_pseudo_layer(DB_STREAM* stream, int32_t storage, bool st_subtype) {
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  // The id -1 marks a layer that is not registered. db_stream_fetch_shape and DB_stream_fetch_row
  // test for it before they adopt a coordinate reference or apply the SRID filter.
  layer->layer_id = -1;
  layer->minx = layer->miny = PG_EMPTY_EXTENT_MIN;
  layer->maxx = layer->maxy = PG_EMPTY_EXTENT_MAX;
  layer->eflags = storage | (st_subtype ? kPseudoLayerStGeometry : 0);
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0 || !ref) {
    std::free(layer);
    return QO_OUT_OF_MEMORY;
  }
  // No coordinate system is known: a domain of +-2^52 / units around the origin, as a
  // projected system without an area of use gets, so shapes of any system fit.
  constexpr double kUnits = 1e4, kZm = -100000;
  // 2^52 / 10000 puts the origin at -450359962737.0496. Coordinate 0 therefore lies 2^52 steps of
  // 0.0001 above the origin, in the middle of a range of 2^53 steps, which a double still counts
  // exactly.
  const double origin = -std::ldexp(1.0, 52) / kUnits;
  int rc = KxCoordRefSetOriginsUnits(ref, origin, origin, kUnits, kZm, kUnits, kZm, kUnits);
  if (rc == 0) rc = KxCoordRefSetPrecision(ref, 64);
  if (rc != 0) {
    KxCoordRefFree(ref);
    std::free(layer);
    return MUB_map_shape_error_to_vyr(rc);
  }
  // An SRID of -1 says that the reference is still open: db_stream_fetch_shape replaces it with
  // the client's reference at the first row that fits.
  ref->srid = -1;
  layer->coordref = ref;
  stream->common.layer = layer;
  return 0;
}

// EWKB of a fetched shape into the caller's feature, in the layer's system units.
int copy_feature(DB_STREAM* stream, PgBytes& ewkb, int32_t length, COMPRESSED_FEATURE* f) {
  return S_copy_feature(stream, ewkb, length, f, nullptr);
}

// Goes by the column's name alone. The description turns such a column into a 32-bit integer, and
// db_fetch_attr_row uses the same test to read a bigint count, so the two must agree.
bool count_column(const DB_COLUMN_DEF& d) { return stream_query_ieq(d.name, u"count"); }

// st_geometry or one of its seven subtypes (not PostGIS geometry).
bool is_st_type(DB_INSTANCE* inst, int64_t oid) {
  // These OIDs are read from the connection because PostgreSQL assigns them when the types are
  // created, so they differ between databases. A 0 means the type was not found, and the loop
  // skips it so that it matches nothing.
  const PgTypeOids& o = inst->oids;
  if (oid == 0) return false;
  for (int64_t t : {o.st_geometry, o.st_geomcollection, o.st_point, o.st_multipoint, o.st_linestring,
                    o.st_multilinestring, o.st_polygon, o.st_multipolygon})
    if (t != 0 && oid == t) return true;
  return false;
}

}  // namespace

// Returns null when the stream has no query and `create` is false, and also when the allocation
// fails. Callers that pass true therefore report null as out of memory, while the others take it
// as "no query here".
PgStreamQuery* db_stream_query_get(DB_STREAM* stream, bool create) {
  if (!stream->rec.query && create) stream->rec.query = new (std::nothrow) PgStreamQuery();
  return stream->rec.query;
}

// Releases the stream's query record and what it owns. Pointers from the stream into the record
// are cleared before the memory goes. The cursor in rec.stmt is left alone, so a following query
// can use it again.
void db_stream_query_free(DB_STREAM* stream) {
  if (!stream || !stream->rec.query) return;
  PgStreamQuery* sq = stream->rec.query;
  db_stream_xpath_logs_keep(stream);
  // The layer may be the copy kept inside this record, which would dangle after the delete. A
  // layer from elsewhere stays with the stream.
  if (stream->common.layer == &sq->layer_copy) stream->common.layer = nullptr;
  stream->common.desc_entry = nullptr;  // the describe cache's, only forgotten
  if (sq->own_shape) {
    if (stream->rec.shape == sq->own_shape) stream->rec.shape = nullptr;
    // The feature's contents go first, then the calloc'd structure around them. rec.shape was
    // cleared above if it pointed here.
    MUB_comp_feature_free(sq->own_shape);
    std::free(sq->own_shape);
  }
  std::free(sq->shape_bytes.data);
  delete sq;
  stream->rec.query = nullptr;
}

// Works out how many rows fit the byte budget. Each column takes its size rounded up to 8 plus 8
// more. An int4 takes 8 + 8 = 16 and a varchar of 50 takes 104 + 8 = 112, so a row is 128 bytes
// and a budget of 65536 gives 512 rows, or 100 when `maximum` is 100.
int32_t db_rowset_size_for(const std::vector<int32_t>& sizes, const std::vector<int32_t>& types, int32_t budget,
                           int32_t maximum, int32_t previous, bool* variable_length) {
  int64_t width = 0;
  *variable_length = false;
  for (size_t i = 0; i < sizes.size(); ++i) {
    int64_t size = sizes[i];
    if (types[i] == kTypeBytea) {
      // A bytea without a declared size counts as 8 bytes and raises the flag that makes the
      // caller use a row set of one. A sized bytea gets 4 bytes more.
      if (size == -1) {
        size = 8;
        *variable_length = true;
      } else {
        size += 4;
      }
    } else if (types[i] == kTypeVarchar) {
      size *= 2;  // two bytes per character
    }
    // Catches the other types of unknown length: an unbounded varchar arrives as -1, is doubled to
    // -2 and counts as 8 here.
    if (size < 0) size = 8;
    width += (size + 7) / 8 * 8 + 8;
  }
  // Without columns there is no width to divide by and the previous answer stands. A row wider
  // than the budget divides to 0, which the next line lifts to one row.
  int64_t rows = width != 0 ? int64_t(budget) / width : previous;
  if (rows <= 0) rows = 1;
  if (maximum > 0 && rows > maximum) rows = maximum;
  return int32_t(rows);
}

// Sizes the row set from the description, so the columns must have been described and `reported`
// must not exceed the sizes and oids lists. Hidden columns count too, since the server sends them
// with each row.
int db_stream_set_rowset_size(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return 0;
  // Rebuilt from the description each time: a re-execution neither widens the row nor
  // keeps entries of the previous one.
  sq->row_sizes.assign(sq->sizes.begin(), sq->sizes.begin() + sq->reported);
  sq->row_types.assign(sq->oids.begin(), sq->oids.begin() + sq->reported);
  // A row-id position at or past `reported` is a hidden column and needs an entry of its own; a
  // reported one is already in the list.
  if (sq->rowid_pos >= sq->reported) sq->row_sizes.push_back(4), sq->row_types.push_back(kTypeInt4);
  if (sq->logid_pos >= 0) sq->row_sizes.push_back(4), sq->row_types.push_back(kTypeInt4);
  if (sq->extra_shape_pos >= 0) sq->row_sizes.push_back(-1), sq->row_types.push_back(kTypeBytea);
  if (sq->geomattr_pos >= 0) sq->row_sizes.push_back(-1), sq->row_types.push_back(kTypeBytea);
  bool variable = false;
  int32_t rows = db_rowset_size_for(sq->row_sizes, sq->row_types, stream->rec.settings[4], stream->rec.settings[3],
                                    sq->computed_rowset, &variable);
  sq->computed_rowset = rows;
  // Two figures are kept. `rowset` falls to 1 when a value has no fixed length, while
  // `computed_rowset` keeps the calculated number, which db_stream_fetch_step hands to the cursor
  // and the next call falls back on.
  sq->rowset = variable ? 1 : rows;
  // Zero makes the next db_stream_fetch_step execute the statement instead of fetching on from the
  // previous run.
  sq->fetch_count = 0;
  return 0;
}

// The statement really runs here, at the first fetch, and not in db_stream_execute_select. Later
// calls only advance the cursor. The count grows on success alone, so a failed execution is tried
// as an execution again.
int db_stream_fetch_step(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur) return QO_INVALID_PARAM_VALUE;
  if (sq->fetch_count == 0) sq->deletes_probed.clear();
  int rc = sq->fetch_count == 0 ? cur->executeRowset(sq->computed_rowset) : cur->fetch();
  if (rc == 0) ++sq->fetch_count;
  return rc;
}

// Tells whether free text of the caller goes into the statement. Table and column names do not
// count, as they are not clauses.
bool db_query_has_caller_text(const PgQuery& q) {
  return !q.where.empty() || !q.prefix.empty() || !q.postfix.empty() || !q.order.empty() || !q.joins.empty();
}

// Prepares a statement whose parameters are already listed in sq->q.params. The list must be
// complete and in the order of the markers, because both the type declarations here and
// db_stream_bind_query_parameters go through it by place.
int db_stream_prepare_query(DB_STREAM* stream, const VYRWCHAR* text, bool savepoint, bool declare_at_execution) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  // One cursor object serves the stream for good: it is created at the first prepare and reset at
  // later ones.
  if (!r.stmt && !(r.stmt = new (std::nothrow) DBCursor())) return QO_OUT_OF_MEMORY;
  // One declaration per marker: a text with more or fewer markers than the values the
  // binder will send is refused before it reaches the server.
  // The built text holds one marker per parameter, in parameter order (a versioned
  // view's "$1" repeats once per use), so its markers are numbered by place here.
  VYRWCHAR* renumbered = nullptr;
  int32_t found = 0;
  if (int rc = db_sql_renumber_parameters(inst, text, &renumbered, &found)) return rc;
  // The renumbered text comes from malloc and is owned here, so it is released on the early
  // returns as well.
  std::unique_ptr<VYRWCHAR, decltype(&std::free)> placed(renumbered, &std::free);
  if (size_t(found) != sq->q.params.size()) {
    log_print(inst, 0, "db_stream_prepare_query: %d markers for %d parameters\n", int(found), int(sq->q.params.size()));
    return QO_INVALID_PARAM_VALUE;
  }
  std::vector<PgParamDef> defs;
  // A caller's XML parameter is a document for PostgreSQL's XML type, never a document id.
  for (const PgQueryParam& p : sq->q.params)
    defs.push_back({p.client_type, p.client_type == PG_CT_XML && p.size <= 0 ? INT32_MAX : p.size});
  r.stmt->reset();
  if (savepoint) r.stmt->enableSavepoint();
  // A server-side cursor is the default; the DISABLESVRCURSOR setting turns it off. The options go
  // in after the reset and before the prepare that uses them.
  if (!env_value("DISABLESVRCURSOR")) r.stmt->setServerCursor(1);
  if (declare_at_execution) r.stmt->declareAtFirstExecute();
  return r.stmt->prepareWithParams(inst, stream, placed.get(), int(defs.size()), defs.data());
}

// Prepares the caller's own SQL. The parameter list is rebuilt from the markers, one entry for
// each place a marker stands, so a value named twice is declared and bound twice. Each entry's
// index says which of the caller's values belongs there.
int db_stream_prepare_caller_params(DB_STREAM* stream, const VYRWCHAR* text) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  PgStreamRecord& r = stream->rec;
  sq->q.params.clear();
  // One entry per marker, for the value it names: "$2 ... $1" keeps its order.
  std::u16string placed;
  std::vector<int32_t> named;
  int32_t highest = 0;
  if (int rc = db_sql_place_caller_markers(text, 0, &placed, &named, &highest)) return rc;
  // The highest marker number must equal the number of values the caller declared. This also keeps
  // the param_defs lookups below inside the array.
  if (highest != r.param_count) {
    log_print(stream->common.instance, 0, "db_stream_prepare_caller_params: %d markers for %d parameters\n",
              int(highest), int(r.param_count));
    return QO_INVALID_PARAM_VALUE;
  }
  for (int32_t v : named) sq->q.params.push_back({PG_QP_CALLER, r.param_defs[v].type, r.param_defs[v].size, v});
  return db_stream_prepare_query(stream, placed.c_str(), true);
}

namespace {

// Binds one of the caller's values at a marker. The value is found through p.index and not through
// the marker's position, since markers may name the values in any order.
int bind_caller_value(DB_STREAM* stream, DBCursor& cur, int pos, const PgQueryParam& p) {
  PgStreamRecord& r = stream->rec;
  const auto* values = static_cast<const DB_PARAM_VALUE*>(r.param_values);
  if (!values) return QO_INVALID_POINTER;
  const DB_PARAM_VALUE& v = values[p.index];
  int null = v.indicator == DB_IND_NULL ? 1 : 0;
  // A value said to be present must have an address. After this check the cases below read through
  // the pointer only when the value is not NULL.
  if (!null && !v.value) return QO_INVALID_POINTER;
  switch (p.client_type) {
    case PG_CT_SMALLINT: return cur.setShort(pos, null, null ? 0 : *static_cast<const int16_t*>(v.value));
    case PG_CT_INTEGER: return cur.setInt(pos, null, null ? 0 : *static_cast<const int32_t*>(v.value));
    case PG_CT_FLOAT: return cur.setFloat(pos, null, null ? 0 : *static_cast<const float*>(v.value));
    case PG_CT_DOUBLE:
      // In these two modes a double is a date: whole days since 30 December 1899 with the time as
      // the fraction, so 2.5 is noon on 1 January 1900. It is sent as a timestamp so that the
      // server compares moments and not numbers.
      if (stream->query_kind == DB_QUERY_KIND_ARCHIVE_MOMENT || stream->history_mode == 4) {
        // A moment given as an OLE date.
        PgTime t;
        if (!null) {
          struct tm tmv {};
          int32_t ms = 0;
          MUB_TmFromOleDate(*static_cast<const double*>(v.value), &tmv, &ms);
          t.tm_sec = tmv.tm_sec, t.tm_min = tmv.tm_min, t.tm_hour = tmv.tm_hour, t.tm_mday = tmv.tm_mday;
          t.tm_mon = tmv.tm_mon, t.tm_year = tmv.tm_year, t.msec = ms;
        }
        return cur.setTimestamp(pos, null, &t);
      }
      return cur.setDouble(pos, null, null ? 0 : *static_cast<const double*>(v.value));
    case PG_CT_STRING:
    case PG_CT_UUID:
    case PG_CT_NSTRING: return cur.setWString(pos, null, null ? u"" : static_cast<const VYRWCHAR*>(v.value));
    case PG_CT_BLOB: {
      std::span<const unsigned char> b;
      if (!null) {
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(v.value);
        b = pg_bytes(blob->data, blob->length);
      }
      return cur.setBlob(pos, null, b);
    }
    case PG_CT_DATE: {
      // The fields keep the conventions of struct tm on both sides and are copied without
      // adjustment. A NULL still needs a PgTime to pass, which then keeps its default values.
      PgTime t;
      if (!null) {
        const auto* d = static_cast<const DB_DATE_VALUE*>(v.value);
        t.tm_sec = d->tm_sec, t.tm_min = d->tm_min, t.tm_hour = d->tm_hour, t.tm_mday = d->tm_mday;
        t.tm_mon = d->tm_mon, t.tm_year = d->tm_year, t.tm_wday = d->tm_wday, t.tm_yday = d->tm_yday;
        t.tm_isdst = d->tm_isdst;
      }
      return cur.setTimestamp(pos, null, &t);
    }
    case PG_CT_INT64: return cur.setInt64(pos, null, null ? 0 : *static_cast<const int64_t*>(v.value));
    case PG_CT_XML: return db_bind_native_xml(cur, pos, null ? DB_IND_NULL : DB_IND_VALUE, v.value);
    default:
      log_print(stream->common.instance, 0, "db_stream_set_parameter_values::Invalid column data type (%d)\n",
                int(p.client_type));
      return QO_INVALID_COLUMN_KIND;
  }
}

}  // namespace

// Binds all of the caller's values one after another from `first`, and gives back the position
// behind them. With two values and first = 3 they go to markers 3 and 4 and `next` becomes 5.
// Without a query or cursor nothing is bound and `next` equals `first`.
int db_stream_set_parameter_values(DB_STREAM* stream, int first, int* next) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  int pos = first;
  if (sq && cur)
    for (const PgQueryParam& p : sq->q.params) {
      if (p.kind != PG_QP_CALLER) continue;
      if (int rc = bind_caller_value(stream, *cur, pos, p)) return rc;
      ++pos;
    }
  if (next) *next = pos;
  return 0;
}

// Walks the parameter list with `i` for the entry and `pos` for the marker. For a keyset id, two
// caller values and a limit, the keyset goes to marker 1, the caller's values to 2 and 3 and the
// limit to 4. The two counters are separate because a search shape moves `pos` by itself.
int db_stream_bind_query_parameters(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur) return 0;
  const PgQuery& q = sq->q;
  // Every value at the position of its marker in the text: the list was recorded in
  // that order while the statement was written.
  int pos = 1;
  for (size_t i = 0; i < q.params.size(); ++i) {
    const PgQueryParam& p = q.params[i];
    int rc = 0;
    switch (p.kind) {
      case PG_QP_KEYSET: rc = cur->setInt(pos, 0, q.keyset.keyset_id); break;
      // The state is read through the pointer at binding time, so a state that changed since the
      // build takes effect here without new SQL text. Without a state selection 0 is sent.
      case PG_QP_LINEAGE_NAME: rc = cur->setInt64(pos, 0, q.state_select ? q.state_select->lineage_name : 0); break;
      case PG_QP_STATE_ID: rc = cur->setInt64(pos, 0, q.state_select ? q.state_select->state_id : 0); break;
      case PG_QP_LOG_DATA_ID: rc = cur->setInt(pos, 0, q.log.data_id); break;
      case PG_QP_CALLER: {
        // The caller's values are contiguous: bound together, in their order.
        int next = pos;
        // This call binds every caller entry of the list, not just this one. The loop after it
        // skips the rest of the run so they are not bound twice, which relies on the caller's
        // entries standing next to each other.
        if ((rc = db_stream_set_parameter_values(stream, pos, &next)) != 0) return rc;
        while (i + 1 < q.params.size() && q.params[i + 1].kind == PG_QP_CALLER) ++i;
        pos = next;
        continue;
      }
      case PG_QP_LIMIT: rc = cur->setInt64(pos, 0, q.row_limit); break;
      case PG_QP_OFFSET: rc = cur->setInt64(pos, 0, q.row_offset); break;
      case PG_QP_SEARCH_SHAPE:
        // Receives `pos` by address and moves it on for the markers it fills, so the common
        // increment below must be skipped.
        if ((rc = S_query_set_spatial_select(stream, cur, &pos, stream->rec.search_envelope)) != 0) return rc;
        continue;
      default: rc = QO_INVALID_PARAM_VALUE;
    }
    if (rc != 0) return rc;
    ++pos;
  }
  return 0;
}

// Gets the statement ready to run: describes it if needed, binds the values and sizes the row set.
// The database executes it at the first fetch.
int db_stream_execute_select(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  // A description gives the columns' sizes; execution without one asks for it now.
  if (sq->defs.empty()) {
    int16_t n = 0;
    if (int rc = DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr)) return rc;
  }
  // A cursor that has run before is rearmed before it takes new values.
  if (sq->executed_once) stream->rec.stmt->rearm();
  if (int rc = db_stream_bind_query_parameters(stream)) return rc;
  sq->exec_flags[0] = sq->exec_flags[1] = 1;
  sq->executed_once = true;
  // The added row-id column without a known position takes the first hidden one.
  if (sq->q.rowid_added && sq->rowid_pos < 0) sq->rowid_pos = sq->reported;
  // Comes last because the row width depends on the positions settled above. A row id at
  // `reported` or later is charged as a hidden column.
  return db_stream_set_rowset_size(stream);
}

namespace {

// Positions the automatic log file needs, among the reported columns.
void find_log_positions(DB_STREAM* stream, PgStreamQuery& sq) {
  // Fills only positions that are still unknown, so a hidden id column placed by the description
  // is not replaced by a reported one of the same name. Only 32-bit integer columns qualify, and
  // the first match wins.
  if (!sq.log_attached) return;
  const DB_LOGFILE_INFO& log = sq.attached_log;
  for (int16_t i = 0; i < sq.reported; ++i) {
    const DB_COLUMN_DEF& c = sq.defs[size_t(i)];
    if (c.type != PG_CT_INTEGER) continue;
    if ((log.flags & DB_LOG_ROWID) && sq.rowid_pos < 0 && stream_query_ieq(c.name, log.reginfo.rowid_column)) sq.rowid_pos = i;
    if ((log.flags & DB_LOG_USER_COLUMN) && sq.logid_pos < 0 && stream_query_ieq(c.name, log.column_name)) sq.logid_pos = i;
  }
  (void)stream;
}

// An OID of 0 would otherwise equal the entry of a spatial type that this database does not have.
bool is_shape_oid(DB_INSTANCE* inst, int64_t oid) {
  return oid != 0 && (oid == inst->oids.st_geometry || oid == inst->oids.geometry);
}

// Reads the SRID from the head of an EWKB value: a byte-order mark, a type word, then the SRID if
// the type word has its flag. The bytes 01, 01 00 00 20, E6 10 00 00 are a little-endian point
// with an SRID of 0x10E6, which is 4326. -1 means the value carries none.
int32_t ewkb_srid(const uint8_t* p, int32_t n) {
  // One byte, the type word and the SRID word make 9 bytes; less cannot hold an SRID.
  if (n < 9) return -1;
  bool little = p[0] == 1;
  auto word = [&](int at) {
    return little ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24
                  : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
  };
  if (!(word(1) & KX_WKB_SRID)) return -1;
  return int32_t(word(5));
}

}  // namespace

namespace {

// Folds both sides to lower case, as PostgreSQL does with unquoted names.
bool same_part(const std::u16string& a, const std::u16string& b) { return db_lower(a) == db_lower(b); }

// Names fold to lower case; every layer's rows are keyed by the row-id column; ids are
// read from 32-bit integer columns.
class PgSqlTextLog final : public vyr::common::SqlTextLogPolicy {
 public:
  // Reports equal or different only. The 1 says nothing about order, so the result cannot be used
  // for sorting.
  int compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) const override {
    return same_part(a, b) ? 0 : 1;
  }
  int parse_table_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view,
                       vyr::common::SqlTextTable* out) const override {
    PgTableRef t;
    const int rc = db_table_ref(inst, U(name).c_str(), &t);
    *out = {t.database, t.owner, t.table};
    return rc;
  }
  U current_user(DB_INSTANCE* inst) const override { return inst->user_name; }
  U adds_table_name(DB_INSTANCE*, int64_t registration, const vyr::common::SqlTextTable& owner) const override {
    // Registration 42 of owner gis gives "gis.a42". take_log_table recognises an adds table by the
    // same "a" and number.
    return owner.owner + u".a" + vyr::core::widen(std::to_string(registration));
  }
  bool keyed_by_rowid(const QO_LAYER&) const override { return true; }
  bool id_column_type(int32_t type) const override { return type == PG_CT_INTEGER; }
};

// SQL text is not written again: the id column the log file needs must be one the text
// selects (a row-id column the registration marks serves too).
int attach_sql_text_log(DB_STREAM* stream, PgStreamQuery& sq, int32_t log_descriptor) {
  // The shared helper picks the id column from the reported columns. The record changes only after
  // it succeeds, so a refused log file leaves the stream without one.
  DB_LOGFILE_INFO log{};
  int16_t column = -1;
  if (int rc = vyr::common::sql_text_log_key(stream->common.instance, stream, log_descriptor, sq.defs.data(), sq.reported, PgSqlTextLog(), &log,
                                             &column))
    return rc;
  sq.logid_pos = -1;
  // A log of a user column reads its ids at logid_pos, any other log at rowid_pos. When the helper
  // names no column, the row-id position found by the description stands.
  if (log.flags & DB_LOG_USER_COLUMN) sq.logid_pos = column;
  else if (column >= 0) sq.rowid_pos = column;
  sq.attached_log = log;
  sq.log_descriptor = log_descriptor;
  sq.log_attached = true;
  return 0;
}

}  // namespace

// Attaches the log file once per stream query. For a built query the id columns are looked up
// among the reported ones here, and db_stream_add_log_id_column can add a missing one later. SQL
// text cannot be extended and takes the other path.
int db_stream_attach_log(DB_STREAM* stream, int32_t log_descriptor) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  // An attached log stays, whatever descriptor is passed. DB_stream_set_auto_log clears the flag
  // first when it wants another file.
  if (sq->log_attached) return 0;
  if (!sq->layer_query) return attach_sql_text_log(stream, *sq, log_descriptor);
  sq->rowid_pos = -1;
  sq->logid_pos = -1;
  DB_LOGFILE_INFO info{};
  if (int rc = DB_log_get_by_fdes(stream->common.instance, log_descriptor, &info)) return rc;
  sq->attached_log = info;
  sq->log_descriptor = log_descriptor;
  // Must be set before the search below, which returns at once while no log is attached.
  sq->log_attached = true;
  find_log_positions(stream, *sq);
  return 0;
}

namespace {

// The log file's table (its layer, when it has one) must be one the query reads, and it
// becomes the stream's: a join logs the ids, and reads the shapes, of the table the log
// file lists. The adds table of the log file's multiversioned registration serves a
// query on that one table and leaves the stream's names as they are.
int take_log_table(DB_STREAM* stream, PgStreamQuery& sq, DB_LOGFILE_INFO* log) {
  DB_INSTANCE* inst = stream->common.instance;
  PgTableRef own;
  if (int rc = db_table_ref(inst, log->table_name, &own)) return rc;
  QO_LAYER* layer = nullptr;
  if (inst->common.backend) {
    // A log keyed by row id or user column may belong to a table without a layer, so a missing
    // layer is accepted here. Any other log names its layer by id, and failing to find that one is
    // an error.
    if (log->flags & (DB_LOG_ROWID | DB_LOG_USER_COLUMN)) {
      // The log file's copy of its table's registration says whether the table is a layer.
      if (log->reginfo.object_flags & DB_REG_LAYER) {
        const int rc = DB_layer_get_info_by_table_name(inst, stream, log->table_name, nullptr, inst->user_name, &layer);
        if (rc == QO_LAYER_NOEXIST || rc == QO_TABLE_NOREGISTERED) layer = nullptr;
        else if (rc != 0) return rc;
      }
    } else if (int rc = DB_layer_get_info(inst, stream, log->layer_id, &layer)) {
      return rc;
    }
  }
  const bool several = sq.q.tables.size() > 1;
  PgStreamRecord& r = stream->rec;
  auto reads_adds_table = [&](const std::u16string& owner) {
    // With registration 17 the stream's table must be "a17" under the same owner, and the
    // registration must be multiversioned.
    if (!(log->reginfo.object_flags & DB_REG_MULTIVERSION) || !same_part(r.owner, owner)) return false;
    return same_part(r.table, u"a" + vyr::core::widen(std::to_string(log->reginfo.registration_id)));
  };
  if (layer) {
    const int rc = db_stream_check_layer_table(stream, layer);
    if (rc == 0) {
      // Only a layer whose table the query reads gets here. Taking it changes the stream's names,
      // its storage kind and the layer fields of the query together.
      db_stream_take_layer(stream, layer);
      return 0;
    }
    // The one mismatch let through is a single-table query on the adds table of this layer. It
    // returns without taking the layer, so the stream keeps its own names.
    return rc == QO_WRONG_LAYER_OR_TABLE && !several && reads_adds_table(layer->owner) ? 0 : rc;
  }
  if (several) {
    bool listed = false;
    for (const std::u16string& written : sq.q.tables) {
      // A table of the list may carry its alias behind a blank.
      PgTableRef t;
      // "gis.roads r" is cut to "gis.roads" before it is split; a name without a blank is used
      // whole. An entry that cannot be parsed is passed over and does not end the search.
      if (db_table_ref(inst, written.substr(0, written.find(u' ')).c_str(), &t) != 0) continue;
      // A name without a database part matches any database, whichever side lacks it.
      const bool same_db = t.database.empty() || own.database.empty() || same_part(t.database, own.database);
      listed = listed || (same_db && same_part(t.owner, own.owner) && same_part(t.table, own.table));
    }
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
  } else if (r.table[0] && (!same_part(r.owner, own.owner) || !same_part(r.table, own.table))) {
    // For one table the log must list that table or be read through its adds table. A stream that
    // has no table name yet skips this check and takes the log's names below.
    return reads_adds_table(own.owner) ? 0 : QO_WRONG_LAYER_OR_TABLE;
  }
  wcopy(r.table, PG_STREAM_TABLE_LEN, own.table.c_str());
  wcopy(r.owner, PG_STREAM_PART_LEN, own.owner.c_str());
  wcopy(r.database, PG_STREAM_PART_LEN, own.database.c_str());
  return 0;
}

// SQL text names no tables: the log file's table, or its layer, becomes the stream's.
int take_sql_text_log_table(DB_STREAM* stream, const DB_LOGFILE_INFO& log) {
  PgStreamRecord& r = stream->rec;
  const vyr::common::SqlTextTable current{r.database, r.owner, r.table};
  vyr::common::SqlTextLogTable taken;
  // The helper answers with a layer, with bare names, or with neither. In the last case the stream
  // keeps what it has.
  if (int rc = vyr::common::sql_text_log_table(stream->common.instance, stream, stream->common.layer, log, current, PgSqlTextLog(), &taken)) return rc;
  if (taken.layer) {
    db_stream_take_layer(stream, taken.layer);
  } else if (taken.take_names) {
    wcopy(r.table, PG_STREAM_TABLE_LEN, taken.names.table.c_str());
    wcopy(r.owner, PG_STREAM_PART_LEN, taken.names.owner.c_str());
    wcopy(r.database, PG_STREAM_PART_LEN, taken.names.database.c_str());
  }
  return 0;
}

}  // namespace

// Puts the stream back to before its first row: with the count at 0 the next fetch executes again.
// A positive descriptor attaches a log file unless one is attached already.
int db_stream_execute_reset(DB_STREAM* stream, int32_t log_descriptor) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return 0;
  sq->fetch_count = 0;
  stream->rec.row_count = 0;
  // The feature id of the last row must not be taken for one of the new run.
  if (stream->rec.shape) stream->rec.shape->fid = -1;
  if (log_descriptor > 0 && !sq->log_attached)
    if (int rc = db_stream_attach_log(stream, log_descriptor)) return rc;
  return 0;  // the parameters are bound again by the execution that follows
}

// Gives the spatial columns among the reported ones their client type, and takes the first as the
// stream's shape unless one is known. The flag makes later calls do nothing, so the definitions
// must be in place at the first.
void db_stream_mark_column_roles(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || sq->roles_marked) return;
  DB_INSTANCE* inst = stream->common.instance;
  for (int16_t i = 0; i < sq->reported; ++i) {
    DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    // Either the client type or the server's OID is enough, because a definition can still carry a
    // non-spatial type while its OID is that of a geometry.
    if (c.type == PG_CT_SHAPE || is_shape_oid(inst, sq->oids[size_t(i)])) {
      c.type = PG_CT_SHAPE, c.size = 0, c.decimal_digits = 0;
      if (sq->shape_pos < 0) sq->shape_pos = i;
    }
  }
  sq->roles_marked = true;
}

// Fills the description from the cache entry without asking the server, setting the same lists and
// positions as the describe path through the cursor. It relies on the entry the stream already
// holds.
int db_stream_describe_from_cache(DB_STREAM* stream, const DB_REGINFO* registration, bool layers_wanted) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  const DESC_CACHE_ENTRY* e = stream->common.desc_entry;
  if (!sq) return QO_OUT_OF_MEMORY;
  if (!e || !e->columns) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  int32_t n = e->described_count;
  sq->defs.assign(e->columns, e->columns + n);
  sq->sizes.assign(size_t(n), 0);
  sq->oids.assign(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    // Sizes and types are optional in the entry. A column without them keeps 0, which is_shape_oid
    // never matches.
    if (e->bind_sizes) sq->sizes[size_t(i)] = e->bind_sizes[i];
    if (e->bind_types) sq->oids[size_t(i)] = e->bind_types[i];
  }
  sq->reported = int16_t(n);
  sq->spatial_kinds.assign(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    // Kinds 1 and 2 are row-id columns. They are reported as 64-bit, so db_fetch_attr_row writes
    // eight bytes and the client's buffer has to be that wide.
    if (c.rowid_kind == 1 || c.rowid_kind == 2) {
      if (sq->rowid_pos < 0) sq->rowid_pos = i;
      c.type = PG_CT_INT64, c.size = 8;
    }
    if (c.type == PG_CT_SHAPE || is_shape_oid(inst, sq->oids[size_t(i)])) {
      bool st = sq->oids[size_t(i)] == inst->oids.st_geometry && inst->oids.st_geometry != 0;
      sq->spatial_kinds[size_t(i)] = st ? 7 : 8;
      c.type = PG_CT_SHAPE, c.size = 0, c.decimal_digits = 0;
      if (sq->shape_pos < 0) sq->shape_pos = i;
    }
  }
  // A layer is looked up only when the client asked for layers and the stream has none. A
  // registered layer table gives its real record; anything else gets a pseudo layer.
  if (sq->shape_pos >= 0 && layers_wanted && !stream->common.layer) {
    if (registration && (registration->object_flags & DB_REG_LAYER) && inst->common.backend) {
      QO_LAYER* l = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, stream, sq->q.tables[0].c_str(), nullptr, inst->user_name, &l))
        return rc;
      stream->common.layer = l;
    } else {
      int32_t kind = sq->spatial_kinds[size_t(sq->shape_pos)];
      // Which value the pseudo layer keeps here: the storage kind, as the DBMS path does.
      if (int rc = make_pseudo_layer(stream, kind == 7 ? PG_STORAGE_ST_GEOMETRY : PG_STORAGE_POSTGIS, kind == 7))
        return rc;
    }
  }
  if (sq->q.tables.size() <= 1) {
    // For one table the entry's own shape column overrides the first spatial column found above.
    if (e->shape_column >= 0 && e->shape_column < n) sq->shape_pos = e->shape_column;
  } else {
    db_stream_mark_column_roles(stream);
  }
  find_log_positions(stream, *sq);
  for (int32_t i = 0; i < n; ++i)
    if (sq->q.geomattr && stream_query_ieq(sq->defs[size_t(i)].name, u"KWX_GEOMATTR_DATA")) sq->geomattr_pos = i;
  return 0;
}

// Reads the shape at the one-based column `col` into a buffer reused from row to row, notes its
// SRID and converts it into `feature`. Without a feature only the SRID and the indicator are set.
// An empty value counts as NULL.
int db_stream_fetch_shape(DB_STREAM* stream, int col, COMPRESSED_FEATURE* feature, int* ind) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur) return QO_INVALID_PARAM_VALUE;
  int32_t len = 0;
  sq->shape_srid = -1;
  // A record that has no buffer must not claim a length.
  sq->shape_bytes.length = sq->shape_bytes.data ? sq->shape_bytes.length : 0;
  int rc = cur->getBlob(col, ind, &sq->shape_bytes, &len);
  if (rc != 0) return rc;
  if (*ind == 1 || len == 0) {
    *ind = 1;
    return 0;
  }
  sq->shape_srid = ewkb_srid(sq->shape_bytes.data, len);
  if (!feature) return 0;
  // A statement's own layer takes the reference the client gave the stream, with the SRID
  // of its first row that passes the SRID filter; a later row of another SRID does not
  // fit that reference unless a filter chose the SRID.
  QO_LAYER* layer = stream->common.layer;
  // Applies to pseudo layers only. Without a filter, a first row of 4326 fixes the reference, and
  // a later row of 3857 gives QO_COORDREF_MISMATCH. With a filter of 4326 the reference waits for
  // the first row of that SRID, and DB_stream_fetch_row drops the others.
  if (layer && layer->layer_id == -1 && layer->coordref && stream->rec.coordref) {
    const int32_t row_srid = sq->shape_srid, f = sq->srid_filter;
    if (layer->coordref->srid == -1) {
      // A filter of 0 also accepts a shape without an SRID, which arrives here as -1.
      // DB_stream_fetch_row repeats this test to skip the row, so the two conditions have to stay
      // alike.
      if (f != -1 && !(f == row_srid || (f == 0 && row_srid == -1))) return 0;  // the fetch passes over it
      // The layer's own description pointer is put back after the copy, whatever the duplicate
      // stored there.
      char* text = layer->coordref->description;
      int32_t krc = KxCoordRefDuplicate(stream->rec.coordref, layer->coordref);
      layer->coordref->description = text;
      if (krc != 0) return MUB_map_shape_error_to_vyr(krc);
      // Set after the copy, which brings in the client's SRID. If the row has none, the value
      // stays -1 and the next row adopts the reference anew.
      layer->coordref->srid = row_srid;
    } else if (f == -1 && row_srid != layer->coordref->srid) {
      return QO_COORDREF_MISMATCH;
    }
  }
  rc = copy_feature(stream, sq->shape_bytes, len, feature);
  // Remembers which feature already holds the converted shape of this row. DB_stream_fetch_row
  // passes that fact on to the spatial filter.
  if (rc == 0) sq->converted_shape = feature;
  return rc;
}

// Reads the current row's shape into the stream's own record. It works for PostGIS and ST_Geometry
// storage and needs a described shape column; the position is zero-based, hence the + 1.
int db_stream_copy_feature(DB_STREAM* stream, int* ind, int32_t* srid) {
  if (!(stream->layer_storage_flags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY))) return QO_UNSUPPORTED_STORAGE;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || sq->shape_pos < 0) return QO_NO_SPATIAL_COLUMN;
  int rc = db_stream_fetch_shape(stream, sq->shape_pos + 1, stream->rec.shape, ind);
  if (srid) *srid = sq->shape_srid;
  return rc;
}

// Moves to the next row and converts it into the caller's buffers. Each reported column is read by
// its described type, then come the hidden shape and the row id. A nonzero code from the step, the
// end of the rows included, goes straight back with the buffers untouched.
int db_fetch_attr_row(DB_STREAM* stream, void** values, int16_t* indicators, int64_t* row_id) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  DB_INSTANCE* inst = stream->common.instance;
  stream->common.xerr.code = 0;
  if (row_id) *row_id = 0;
  int shape_ind = DB_IND_NULL;
  sq->converted_shape = nullptr;
  int rc = db_stream_fetch_step(stream);
  if (rc != 0) return rc;

  for (int16_t i = 0; i < sq->reported; ++i) {
    const DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    void* v = values ? values[i] : nullptr;
    int ind = 0;
    int col = i + 1;
    // The type decides how the caller's buffer is written, so an unknown one ends the row even
    // when that column has no buffer.
    if (c.type < 1 || c.type > 15) {
      log_print(inst, 0, "db_fetch_attr_row() Error in converting type = %d\n", int(sq->oids[size_t(i)]));
      return QO_INVALID_DATA_TYPE;
    }
    // A column without a buffer is not read at all and is reported as NULL, whatever the row
    // holds. A shape skipped this way is not seen by the spatial filter either.
    if (!v) {
      if (indicators) indicators[i] = DB_IND_NULL;
      continue;
    }
    switch (c.type) {
      case PG_CT_SMALLINT: rc = cur->getShort(col, &ind, static_cast<int16_t*>(v)); break;
      case PG_CT_INTEGER:
        // The server's count is a bigint but was described as a 32-bit integer. It is read at its
        // own width and then stored in the four bytes the caller provided.
        if (count_column(c) && sq->oids[size_t(i)] == kTypeInt8) {
          int64_t wide = 0;
          rc = cur->getInt64(col, &ind, &wide);
          *static_cast<int32_t*>(v) = int32_t(wide);
        } else {
          rc = cur->getInt(col, &ind, static_cast<int32_t*>(v));
        }
        break;
      case PG_CT_FLOAT: rc = cur->getFloat(col, &ind, static_cast<float*>(v)); break;
      case PG_CT_DOUBLE: rc = cur->getDouble(col, &ind, static_cast<double*>(v)); break;
      case PG_CT_INT64: rc = cur->getInt64(col, &ind, static_cast<int64_t*>(v)); break;
      case PG_CT_RASTER: {
        auto* raster = static_cast<QO_RASTERATTR*>(v);
        if (db_stream_raster_in_value(stream)) {
          // The row keeps its raster as an ST_Raster value: the raster id and bands are in it.
          rc = db_st_raster_fetch_record(stream, *cur, col, &ind, raster);
          break;
        }
        // Only the raster's id is in the row, so the band count must not keep a value from an
        // earlier row.
        raster->band_count = 0;
        rc = cur->getInt(col, &ind, &raster->raster_id);
        break;
      }
      case PG_CT_DATE: {
        PgTime t;
        rc = cur->getTimestamp(col, &ind, &t);
        *static_cast<DB_DATE_VALUE*>(v) = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                                             t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
        break;
      }
      case PG_CT_STRING:
      case PG_CT_UUID:
      case PG_CT_NSTRING:
        // The buffer must hold the described size plus a terminator: 51 characters for a column of
        // 50.
        rc = cur->getWString(col, &ind, static_cast<VYRWCHAR*>(v), size_t(c.size > 0 ? c.size : 0) + 1);
        break;
      case PG_CT_BLOB: {
        auto* b = static_cast<DB_BLOB_VALUE*>(v);
        // The row delivers at most one piece, limited by the caller's capacity as well. Longer
        // values are read with DB_stream_get_blob_segment.
        int32_t most = b->capacity < DB_LONG_VALUE_PIECE ? b->capacity : DB_LONG_VALUE_PIECE;
        b->length = 0;
        rc = cur->getBlobSegment(col, most, &ind, &b->length, b->data);
        if (rc == 0 && b->length == 0) ind = 1;  // an empty value is reported as NULL
        break;
      }
      case PG_CT_XML:
        if (PgStreamXmlColumn* xml = db_stream_xml_query_column(stream, c.name, sq->q.tables.empty() ? U() : sq->q.tables[0])) {
          // The row holds the document's id; the document comes from its table.
          int32_t doc_id = 0;
          rc = cur->getInt(col, &ind, &doc_id);
          if (rc == 0 && !ind) rc = db_stream_fetch_xml_column(stream, *xml, doc_id, static_cast<DB_BLOB_VALUE*>(v), &ind);
          break;
        }
        rc = db_stream_fetch_native_xml(stream, *cur, col, &ind, static_cast<DB_BLOB_VALUE*>(v));
        break;
      case PG_CT_CLOB:
      case PG_CT_NCLOB: {
        auto* b = static_cast<DB_BLOB_VALUE*>(v);
        int32_t most = b->capacity < DB_LONG_VALUE_PIECE ? b->capacity : DB_LONG_VALUE_PIECE;
        b->length = 0;
        rc = cur->getClobSegment(col, most, &ind, &b->length, reinterpret_cast<VYRWCHAR*>(b->data));
        if (rc == 0 && b->length == 0) ind = 1;
        break;
      }
      case PG_CT_SHAPE:
        rc = db_stream_fetch_shape(stream, col, static_cast<COMPRESSED_FEATURE*>(v), &ind);
        // One spatial column that is not NULL is enough to mark the row as having a shape.
        if (rc == 0 && ind != 1) shape_ind = DB_IND_VALUE;
        break;
      default: ind = 0; break;  // nothing to convert: present or NULL only
    }
    if (rc != 0) return rc;
    // The cursor says 1 for NULL; callers get the DB_IND_ codes.
    if (indicators) indicators[i] = ind == 1 ? DB_IND_NULL : DB_IND_VALUE;
  }

  // A shape fetched separately: into the stream's shape record.
  if (sq->extra_shape_pos >= 0) {
    // The hidden shape goes into the stream's record, which db_stream_add_shape_column provides
    // when there is none.
    int ind = 0;
    if ((rc = db_stream_fetch_shape(stream, sq->extra_shape_pos + 1, stream->rec.shape, &ind)) != 0) return rc;
    if (ind != 1) shape_ind = DB_IND_VALUE;
  }

  // The row id: from the reported or added row-id column.
  if (row_id && sq->rowid_pos >= 0) {
    int ind = 0;
    int64_t id = 0;
    const bool reported = sq->rowid_pos < sq->reported;
    // The read has to match the column's width: 32 bits when the table's ids are not 64-bit, or
    // when the reported column was described as an integer. A NULL id becomes 0, which
    // DB_stream_fetch_row does not log.
    bool narrow = !sq->rowid_64 ||
                  (reported && sq->defs[size_t(sq->rowid_pos)].type == PG_CT_INTEGER);
    if (narrow) {
      int32_t id32 = 0;
      rc = cur->getInt(sq->rowid_pos + 1, &ind, &id32);
      id = id32;
    } else {
      rc = cur->getInt64(sq->rowid_pos + 1, &ind, &id);
    }
    if (rc != 0) return rc;
    *row_id = ind == 1 ? 0 : id;
  }
  // Stored at the end, once the whole row has converted. DB_stream_fetch_row reads it to decide
  // whether the filter gets a shape.
  sq->row_shape_ind = shape_ind;
  return 0;
}

// Makes a layer the stream's own in three places at once: the pointer, the query that will be
// built and the names in the stream's record. The pointer is kept, not a copy, so the layer has to
// outlive its use by the stream.
void db_stream_take_layer(DB_STREAM* stream, QO_LAYER* l) {
  stream->common.layer = l;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (sq) {
    PgQuery& q = sq->q;
    q.layer_db = l->database_name;
    q.layer_owner = l->owner;
    q.layer_table = l->table_name;
    q.layer_column = l->spatial_column;
    q.storage = l->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
    q.geomattr = (l->layer_mask & kQueryLayerGeomAttr) != 0;
    // The storage kind is held in two more fields, because db_stream_copy_feature checks the
    // stream's and other code reads the record's. DB_stream_set_auto_log saves and restores both.
    stream->layer_storage_flags = q.storage;
    stream->rec.shape_storage = q.storage;
  }
  wcopy(stream->rec.table, PG_STREAM_TABLE_LEN, l->table_name);
  wcopy(stream->rec.owner, PG_STREAM_PART_LEN, l->owner);
  wcopy(stream->rec.database, PG_STREAM_PART_LEN, l->database_name);
  wcopy(stream->rec.spatial_column_name, PG_STREAM_PART_LEN, l->spatial_column);
}

// Returns 0 when the layer's table is among those the query reads. Without a table list the names
// in the stream's record are compared, and the very layer the stream already holds is accepted as
// well.
int db_stream_check_layer_table(DB_STREAM* stream, const QO_LAYER* layer) {
  if (!layer) return QO_WRONG_LAYER_OR_TABLE;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DB_INSTANCE* inst = stream->common.instance;
  if (!sq || sq->q.tables.empty()) {
    const PgStreamRecord& r = stream->rec;
    if (r.table[0] && stream_query_ieq(r.table, layer->table_name) && stream_query_ieq(r.owner, layer->owner)) return 0;
    if (stream->common.layer == layer) return 0;
    return QO_WRONG_LAYER_OR_TABLE;
  }
  for (const U& t : sq->q.tables) {
    VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
    if (db_parse_table_name(inst, t.c_str(), inst->user_name, db, owner, tab) != 0) continue;
    // An unqualified database on either side counts as the same, since the query's tables are
    // often written without one.
    bool same_db = !db[0] || !layer->database_name[0] || stream_query_ieq(db, layer->database_name);
    if (same_db && stream_query_ieq(owner, layer->owner) && stream_query_ieq(tab, layer->table_name)) return 0;
  }
  return QO_WRONG_LAYER_OR_TABLE;
}

// Checks that each filter naming a table belongs to the stream's layer. If the stream has none,
// the first layer found on a table of the query becomes it, so later filters are compared with
// that one.
int db_stream_check_filter_layers(DB_STREAM* stream, int16_t count, const QO_FILTER* filters) {
  DB_INSTANCE* inst = stream->common.instance;
  for (int16_t i = 0; i < count && filters; ++i) {
    const QO_FILTER& f = filters[i];
    // A filter without a table name applies to the stream's layer, whichever that is.
    if (!f.table[0]) continue;
    QO_LAYER* found = nullptr;
    if (inst->common.backend) {
      int rc = DB_layer_get_info_by_table_name(inst, stream, f.table, f.column, inst->user_name, &found);
      if (rc != 0 && rc != QO_TABLE_NOREGISTERED && rc != QO_LAYER_NOEXIST) return rc;
    }
    if (!found) {
      // Without a layer reader: the filter must name the stream's own layer table.
      const QO_LAYER* l = stream->common.layer;
      VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
      if (!l || db_parse_table_name(inst, f.table, inst->user_name, db, owner, tab) != 0 ||
          !stream_query_ieq(owner, l->owner) || !stream_query_ieq(tab, l->table_name))
        return QO_WRONG_LAYER_OR_TABLE;
      continue;
    }
    if (!stream->common.layer) {
      if (int rc = db_stream_check_layer_table(stream, found)) return rc;
      stream->common.layer = found;
    } else if (stream->common.layer != found && stream->common.layer->layer_id != found->layer_id) {
      // Two records of one layer can sit at different addresses, so the ids decide.
      return QO_WRONG_LAYER_OR_TABLE;
    }
  }
  // Runs after the loop because a filter may have supplied the layer. Filters that all lack a
  // table name need a layer set beforehand.
  if (count > 0 && !stream->common.layer) return QO_FILTER_WITHOUT_LAYER;
  return 0;
}

namespace {

// Replaces the stream's copy of the statement. The old one is released first, so after a failed
// allocation sql_text is null. The length includes the terminator.
int keep_statement(DB_STREAM* stream, const U& text) {
  PgStreamRecord& r = stream->rec;
  std::free(r.sql_text);
  size_t n = text.size() + 1;
  r.sql_text = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  if (!r.sql_text) return QO_OUT_OF_MEMORY;
  std::memcpy(r.sql_text, text.c_str(), n * sizeof(VYRWCHAR));
  return 0;
}

// Drops the result of a build but keeps its ingredients, such as the where clause and columns, so
// the query can be built again. The parameters must go with the text, as db_stream_prepare_query
// requires their counts to match.
void free_build(PgQuery& q) {
  q.select_text.clear(), q.from_text.clear(), q.where_text.clear(), q.statement.clear();
  q.params.clear();
  q.built = false;
}

// Copies the values and not the pointer: the caller may change the same structure before the next
// execution, and db_stream_follow_state could not notice that by comparing addresses.
void note_built_state(PgStreamQuery& sq) {
  const DB_STATE_SELECT* ss = sq.q.state_select;
  sq.built_filter_type = ss ? ss->filter_type : 0;
  sq.built_state_id = ss ? ss->state_id : 0;
  sq.built_lineage_name = ss ? ss->lineage_name : 0;
  sq.built_diff_state_id = ss ? ss->difference_state_id : 0;
  sq.built_diff_lineage_name = ss ? ss->difference_lineage_name : 0;
}

// A rebuild with the columns asked for; prepared now when asked.
int rebuild(DB_STREAM* stream, PgStreamQuery& sq, bool shape, bool rowid, bool logid, bool prepare_now, bool savepoint) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  // The text is built, prepared if wanted, and stored in that order. A failure at any of these
  // steps discards the build, so no half-finished statement is taken as current.
  int rc = db_query_build_statement(inst, sq.q, r.param_count, r.param_defs, shape, rowid, logid);
  if (rc == 0 && prepare_now) rc = db_stream_prepare_query(stream, sq.q.statement.c_str(), savepoint);
  if (rc == 0) rc = keep_statement(stream, sq.q.statement);
  if (rc != 0) {
    free_build(sq.q);
    return rc;
  }
  note_built_state(sq);
  // The new statement is described again before its rows are read.
  sq.defs.clear();
  // Not prepared now: prepared by the execution that follows.
  r.prepare_deferred = 0;
  // Marks a statement that still has to be prepared, and lets DB_stream_describe_sql answer from
  // the cache entry.
  sq.cache_deferred = !prepare_now;
  r.returns_rows = 1;
  return 0;
}

}  // namespace

// Builds the statement of a layer query and resets the stream to "not yet executed". It needs the
// query copied and the layer chosen beforehand, since both shape the text.
int db_stream_build_layer_query(DB_STREAM* stream, const DB_STATE_SELECT* state_select, const DB_LOGFILE_INFO* log) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  PgQuery& q = sq->q;
  // The pointer itself is kept and read again when the parameters are bound, so the caller's
  // structure must live until then.
  q.state_select = state_select;
  (void)log;
  const DESC_CACHE_ENTRY* cached = stream->common.desc_entry;
  // Shape interest: only the XML bookkeeping of the build reads it.
  q.shape_interest = 0;
  if (!q.layer_column.empty()) {
    U where = q.where;
    for (char16_t& c : where)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    U col = q.layer_column + u".";
    for (char16_t& c : col)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    // Looks for a property of the shape in the where clause, ignoring the case of ASCII letters:
    // with the column "Shape", "t.SHAPE.len > 10" contains "shape." and counts. The column alone,
    // without a dot behind it, does not.
    if (where.find(col) != U::npos) q.shape_interest = 1;
  }
  if (cached && (cached->flags & DESC_SHAPE_PROPERTY_WHERE) && !(q.storage & PG_STORAGE_POSTGIS)) q.shape_interest = 1;
  int rc = 0;
  if (q.kind == DB_QUERY_KIND_ARCHIVE_DIFFERENCES) {
    // The versions of the rows the connection's last difference query classified.
    free_build(q);
    // This text does not come from the ordinary builder, so `built` is set by hand after the old
    // text and parameters have been cleared.
    if ((rc = db_archive_diff_sql(stream, &q.statement)) == 0) q.built = true;
  } else {
    rc = db_query_build_statement(inst, q, r.param_count, r.param_defs, false, false, false);
  }
  // Without a cached description the statement is prepared now; with one, at execution.
  if (rc == 0 && !cached) rc = db_stream_prepare_query(stream, q.statement.c_str(), true);
  if (rc == 0) rc = keep_statement(stream, q.statement);
  if (rc != 0) {
    free_build(q);
    return rc;
  }
  // With a cached description the server has not seen the statement yet, and the describe must use
  // the entry instead of the cursor.
  sq->cache_deferred = cached != nullptr;
  note_built_state(*sq);
  r.prepare_deferred = 0;
  r.returns_rows = 1;
  r.executed = 0;
  return 0;
}

// Called when a query is to run for another state. Often new parameter values are enough;
// otherwise the statement is built, prepared and described again.
int db_stream_follow_state(DB_STREAM* stream, const DB_STATE_SELECT* state_select) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || !sq->layer_query || !state_select) return 0;
  const DB_STATE_SELECT& ss = *state_select;
  // Replaced before the comparison, so the binding reads the new state even when no rebuild
  // follows.
  sq->q.state_select = state_select;
  // Kinds up to the state's own view bind their state; difference reads hold texts cut
  // for the two states they compare.
  constexpr int32_t kStateView = 2;
  const bool same_kind = ss.filter_type == sq->built_filter_type;
  const bool same_states = ss.state_id == sq->built_state_id && ss.lineage_name == sq->built_lineage_name &&
                           ss.difference_state_id == sq->built_diff_state_id &&
                           ss.difference_lineage_name == sq->built_diff_lineage_name;
  // With filter type 1, moving from state 10 to 12 needs no new text, as 12 is simply bound. With
  // type 3 the same move rebuilds the statement. A change of the filter type rebuilds it in either
  // case.
  if (same_kind && (ss.filter_type <= kStateView || same_states)) {
    note_built_state(*sq);
    return 0;
  }
  // Columns added earlier must be asked for again, or the rebuilt statement would lose them.
  bool shape = sq->q.shape_extra || (stream->common.desc_entry && stream->common.desc_entry->shape_column >= 0);
  int rc = rebuild(stream, *sq, shape, sq->q.rowid_added, sq->q.logid_added, true, false);
  if (rc != 0) return rc;
  int16_t n = 0;
  // The rebuild cleared the columns; this describe restores them and all the positions.
  return DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr);
}

// Rebuilds the query with the shape as a hidden column, for filters that need it when the caller
// did not select it. The columns must be described again before rows are fetched.
int db_stream_add_shape_column(DB_STREAM* stream, bool prepare_now) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return QO_INVALID_PARAM_VALUE;
  sq->q.shape_interest = 1;
  if (int rc = rebuild(stream, *sq, true, sq->q.rowid_added, sq->q.logid_added, prepare_now, false)) return rc;
  if (!stream->rec.shape) {
    // The shape read with each row needs a record of the stream's own.
    if (!sq->own_shape && !(sq->own_shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)))))
      return QO_OUT_OF_MEMORY;
    // The record belongs to the query, and db_stream_query_free clears this pointer when it
    // releases it.
    stream->rec.shape = sq->own_shape;
  }
  return 0;
}

// Makes sure the id an attached log file needs is in each row. A selected column is used if there
// is one; otherwise the statement is rebuilt with a hidden column. When `rebuilt` comes back true,
// the description is gone and must be asked for again.
int db_stream_add_log_id_column(DB_STREAM* stream, bool* rebuilt) {
  if (rebuilt) *rebuilt = false;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || !sq->log_attached || !sq->layer_query) return 0;
  const DB_LOGFILE_INFO& log = sq->attached_log;
  bool need_rowid = (log.flags & (DB_LOG_ROWID | DB_LOG_LAYER)) != 0;
  bool need_logid = (log.flags & DB_LOG_USER_COLUMN) != 0;
  // A column already selected serves: found by name among the integer columns.
  for (int16_t i = 0; i < sq->reported; ++i) {
    const DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    // 64-bit columns qualify here as well, because the description may have widened the row id.
    if (c.type != PG_CT_INTEGER && c.type != PG_CT_INT64) continue;
    if (need_rowid && sq->rowid_pos < 0 && stream_query_ieq(c.name, log.reginfo.rowid_column)) sq->rowid_pos = i;
    if (need_logid && sq->logid_pos < 0 && stream_query_ieq(c.name, log.column_name)) sq->logid_pos = i;
  }
  bool add_rowid = need_rowid && sq->rowid_pos < 0;
  bool add_logid = need_logid && sq->logid_pos < 0;
  if (!add_rowid && !add_logid) return 0;
  if (!sq->q.has_log) {
    sq->q.has_log = true;  // the select list names the log file's table
    sq->q.log = log;
    sq->q.log_restricts = false;  // the rows are not restricted by it: only its column is read
  }
  // A layer log gives 2. Otherwise bits 6 and 7 of the flags are shifted down and 1 is joined in:
  // bit 6 alone gives 1, bit 7 alone gives 2 | 1 = 3. DB_stream_init_query_layer uses the same
  // formula, and the two must stay equal.
  sq->q.log_select_flags = (log.flags & DB_LOG_LAYER) ? 2 : (((log.flags >> 6) & 3) | 1);
  if (need_rowid) sq->q.log_select_flags |= 2;
  bool shape = sq->q.shape_extra || (stream->common.desc_entry && stream->common.desc_entry->shape_column >= 0);
  int rc = rebuild(stream, *sq, shape, add_rowid || sq->q.rowid_added, add_logid || sq->q.logid_added, true, false);
  if (rc != 0) return rc;
  if (rebuilt) *rebuilt = true;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

// The stream's layer: the layer cache's record of a query table, or, while this
// back-end has no layer reader for the cache, the caller's record of one of them.
int find_layer(DB_STREAM* stream, PgStreamQuery& sq, const QO_LAYER* given, const DB_REGINFO* regs, size_t count) {
  DB_INSTANCE* inst = stream->common.instance;
  PgQuery& q = sq.q;
  QO_LAYER* found = nullptr;
  if (inst->common.backend) {
    for (size_t i = 0; i < count && !found; ++i) {
      // The registration of a single table already says whether it is a layer, so a lookup is
      // saved. In a join each table is asked until one has a layer.
      if (count == 1 && !(regs[i].object_flags & DB_REG_LAYER)) continue;
      QO_LAYER* l = nullptr;
      int rc = DB_layer_get_info_by_table_name(inst, stream, q.tables[i].c_str(), nullptr, inst->user_name, &l);
      if (rc == 0) found = l;
      else if (rc != QO_TABLE_NOREGISTERED && rc != QO_LAYER_NOEXIST) return rc;
    }
  }
  if (!found && given) {
    // The caller's record is copied into the query, so the caller may release its own. The copy
    // lasts as long as the query, and db_stream_query_free detaches it from the stream.
    sq.layer_copy = *given;
    if (db_stream_check_layer_table(stream, &sq.layer_copy) != 0) return QO_WRONG_LAYER_OR_TABLE;
    found = &sq.layer_copy;
  }
  QO_LAYER* old = stream->common.layer;
  // A layer the stream had before must be the one found here, by address or by id.
  if (old && found && old != found && old->layer_id != found->layer_id) return QO_WRONG_LAYER_OR_TABLE;
  // With no layer found, an earlier one may stay only if the query reads its table.
  if (!found && old && db_stream_check_layer_table(stream, old) != 0) return QO_WRONG_LAYER_OR_TABLE;
  if (found) stream->common.layer = found;
  return 0;
}

// The describe cache's entry for the query; 0 when none applies.
int db_stream_describe_via_cache(DB_STREAM* stream, PgStreamQuery& sq, const std::vector<DB_REGINFO>& regs) {
  DB_INSTANCE* inst = stream->common.instance;
  // Cleared first, so each early return of 0 below means that the server will describe the query.
  stream->common.desc_entry = nullptr;
  if (!inst->common.backend || !inst->common.desc_cache.data) return 0;  // no cache on this connection
  std::vector<int32_t> ids;
  for (const DB_REGINFO& r : regs) {
    if (r.registration_id <= 0) return 0;  // only queries of registered tables are cached
    ids.push_back(r.registration_id);
  }
  // The registrations' current stamps go to the cache before the lookup, so the lookup works with
  // what was just read.
  for (const DB_REGINFO& r : regs) db_desc_cache_restamp(&inst->common.desc_cache, r.registration_id, r.stamp);
  std::vector<const VYRWCHAR*> cols, tabs;
  // These arrays point into the query's own strings, which must not change until the lookup is
  // done.
  for (const U& c : sq.q.columns) cols.push_back(c.c_str());
  for (const U& t : sq.q.tables) tabs.push_back(t.c_str());
  DESC_QUERY dq{};
  dq.column_count = int32_t(cols.size()), dq.columns = cols.data();
  dq.table_count = int32_t(tabs.size()), dq.tables = tabs.data();
  dq.where = sq.q.where.c_str();
  dq.by_clause = sq.q.postfix.c_str();
  DESC_CACHE_ENTRY* e = nullptr;
  int rc = db_desc_cache_get(&inst->common.desc_cache, ids.data(), &dq, 0, &e);
  if (rc == -1) return 0;  // the DBMS describes this one
  if (rc != 0) return rc;
  stream->common.desc_entry = e;
  return 0;
}

// The client's query description becomes the stream's own query: tables, select list,
// clauses, joins and paging, copied; the stream's previous query is released.
int db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query) {
  if (!query) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  // Releasing the old query also detaches a layer copy that lived in it. The new record is created
  // afterwards, and the callbacks are attached to its address.
  db_stream_query_free(stream);
  stream->common.desc_entry = nullptr;
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  sq->layer_query = true;
  PgQuery& q = sq->q;
  attach_catalogue(inst, *sq);
  q.user = inst->user_name;
  q.current_db = inst->current_db;
  q.postgis = inst->postgis_schema;
  vyr::common::db_query_text_copy(*query, &q);
  // The alias is dropped for a single table only. In a join the caller's clauses may refer to it,
  // so it stays in the list.
  if (q.tables.size() == 1) {
    size_t blank = q.tables[0].find(u' ');
    if (blank != U::npos) q.tables[0].resize(blank);  // "table alias": the table
  }
  q.kind = query->query_kind;
  // Stored twice because the builder reads the query's kind, while the binding of dates reads the
  // stream's.
  stream->query_kind = query->query_kind;
  return 0;
}

}  // namespace

extern "C" {

// Sets up a query on one or more tables, from checking the names to the built statement. The
// arguments are checked before the stream's previous query is released, so a refusal up to that
// point leaves that query in place.
int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance || !query || query->table_count < 1 || !query->tables) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  for (int32_t i = 0; i < query->table_count; ++i) {
    VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
    if (!query->tables[i]) return QO_INVALID_POINTER;
    if (int rc = db_parse_table_name(inst, query->tables[i], inst->user_name, db, owner, tab)) return rc;
    // A table may name its database only if it is the connected one. An empty part passes.
    if (db[0] && inst->current_db[0] && wcasecmp(db, inst->current_db) != 0) return QO_INVALID_DATABASE;
  }
  // A state selection that lists tables must cover all tables of the query.
  if (state_select && state_select->tables && state_select->table_count < query->table_count) return QO_INVALID_PARAM_VALUE;

  if (int rc = db_stream_copy_query_info(stream, query)) return rc;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  PgQuery& q = sq->q;
  q.state_select = state_select;
  if (log) {
    q.has_log = true;
    q.log = *log;
  }

  std::vector<DB_REGINFO> regs(q.tables.size());
  for (size_t i = 0; i < q.tables.size(); ++i) {
    int rc = registration_of(inst, q.tables[i], &regs[i]);
    // An unregistered table gets an empty registration, so regs stays parallel to q.tables. Its id
    // of 0 later keeps the query away from the describe cache.
    if (rc == QO_TABLE_NOREGISTERED) regs[i] = DB_REGINFO{};
    else if (rc != 0) return rc;
  }
  // A single table has 64-bit ids when its registration says so or when it has none.
  // db_fetch_attr_row reads the row id by this flag.
  if (q.tables.size() == 1) sq->rowid_64 = (regs[0].object_flags & DB_REG_ROWID_INT64) != 0 || !regs[0].registration_id;
  if (int rc = db_stream_xml_query_init(stream, query, regs)) return rc;
  if (int rc = find_layer(stream, *sq, layer, regs.data(), regs.size())) return rc;

  if (q.has_log) {
    bool listed = false;
    // The log's table matches by its full name or by the last part alone, so a log of "gis.roads"
    // serves a query on "roads".
    for (const U& t : q.tables) listed = listed || stream_query_ieq(t.c_str(), q.log.table_name) ||
                                         [&] {
                                           std::vector<U> p = db_query_split_name(U(q.log.table_name));
                                           std::vector<U> tp = db_query_split_name(t);
                                           return stream_query_ieq(p.back().c_str(), tp.back().c_str());
                                         }();
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
    if (!stream->common.layer && layer) {
      sq->layer_copy = *layer;
      stream->common.layer = &sq->layer_copy;
    }
    // A log that belongs to a layer serves only a query on that same layer.
    if ((q.log.flags & DB_LOG_LAYER) && stream->common.layer && q.log.layer_id != stream->common.layer->layer_id)
      return QO_MULTIPLE_SPATIAL_COLUMNS;
    q.log_select_flags = (q.log.flags & DB_LOG_LAYER) ? 2 : (((q.log.flags >> 6) & 3) | 1);
    if (q.log.flags & DB_LOG_STANDALONE) {
      int64_t rows = 0;
      if (int rc = DB_log_count(inst, &q.log, &rows)) return rc;
      q.log_rows = rows;
    }
  }

  // Spatial filters set earlier must be on the stream's layer.
  if (SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters)
    if (int rc = db_stream_check_filter_layers(stream, g->count, g->filters)) return rc;

  if (QO_LAYER* l = stream->common.layer) {
    // The right to read is checked before the layer's names and storage reach the stream.
    if (!(l->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
    db_stream_take_layer(stream, l);
  } else if (q.tables.size() == 1) {
    // Without a layer the stream still needs its table's name, and only a single table gives a
    // clear one. A join leaves the record as it is.
    VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
    if (db_parse_table_name(inst, q.tables[0].c_str(), inst->user_name, db, owner, tab) == 0) {
      wcopy(stream->rec.table, PG_STREAM_TABLE_LEN, tab);
      wcopy(stream->rec.owner, PG_STREAM_PART_LEN, owner);
      wcopy(stream->rec.database, PG_STREAM_PART_LEN, db);
    }
  }
  // A raster column among the selected columns serves the stream's tile queries; the row
  // itself reads the column's value (the raster id) as a plain column, as it reads XML.
  bool raster_table = false;
  for (const DB_REGINFO& reg : regs) raster_table = raster_table || (reg.object_flags & DB_REG_RASTER);
  if (raster_table) {
    std::vector<const VYRWCHAR*> columns, tables;
    for (const U& c : q.columns) columns.push_back(c.c_str());
    for (const U& t : q.tables) tables.push_back(t.c_str());
    if (int rc = db_stream_find_raster_column(stream, int32_t(columns.size()), columns.data(), int32_t(tables.size()),
                                              tables.data(), QO_PRIV_SELECT))
      return rc;
  } else if (stream->rec.raster) {
    stream->rec.raster->position = -1;  // an earlier query's raster column no longer serves
  }
  // The describe cache is consulted unless the connection bypasses it.
  if (!inst->open.desc_cache_bypass)
    if (int rc = db_stream_describe_via_cache(stream, *sq, regs)) return rc;
  stream->rec.layer_query = 1;
  db_stream_set_fetch_kind(stream);
  // Has to follow the cache lookup, because the build prepares the statement now or leaves it for
  // the execution depending on whether an entry was found.
  int rc = db_stream_build_layer_query(stream, state_select, log);
  // A spatial filter's search shape takes the layer's PostGIS srid at the execution:
  // asked for now, so that the database answers while the client sets the filter.
  if (const QO_LAYER* l = stream->common.layer; rc == 0 && l && l->coordref && (l->eflags & PG_STORAGE_POSTGIS))
    db_postgis_srid_send_ahead(inst, l->coordref);
  return rc;
}

// Describes the statement's columns and finds the special ones among them. The arrays in `defs`
// and `layers` are allocated for the caller, while `spatial_kinds` points into the stream's query
// and holds only until the next describe.
int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  if (defs) *defs = nullptr;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  if (count) *count = 0;
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& r = stream->rec;
  // Nothing can be described before the prepare, so the caller gets success with no columns.
  if (r.prepare_deferred) return 0;
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  sq->defs.clear(), sq->sizes.clear(), sq->oids.clear(), sq->spatial_kinds.clear();
  sq->reported = 0;
  // All positions start over, because each later step fills only those still at -1.
  sq->shape_pos = sq->rowid_pos = sq->logid_pos = sq->geomattr_pos = sq->extra_shape_pos = -1;
  stream->column_count = 0;
  const PgQuery& q = sq->q;

  int rc = 0;
  int16_t reported = 0;
  if (sq->cache_deferred && stream->common.desc_entry) {
    if ((rc = db_stream_describe_from_cache(stream, registration, layers != nullptr)) != 0) return rc;
    reported = sq->reported;
  } else {
    if (!r.stmt) return 0;
    int16_t n = 0;
    DB_COLUMN_DEF* d = nullptr;
    int32_t* sizes = nullptr;
    int64_t* oids = nullptr;
    rc = r.stmt->getColumnDefs(&n, &d, &sizes, &oids);
    // A statement that returns no rows succeeds with zero columns. DB_stream_set_auto_log
    // recognises it by that.
    if (rc == QO_NOTHING_TO_DESCRIBE) return 0;
    if (rc != 0) return rc;
    sq->defs.assign(d, d + n);
    sq->sizes.assign(sizes, sizes + n);
    sq->oids.assign(oids, oids + n);
    std::free(d), std::free(sizes), std::free(oids);

    // The hidden columns follow the reported ones: row id, log id, extra shape, attributes.
    reported = int16_t(n - q.hidden_columns);
    int16_t next = reported;
    if (q.rowid_added) sq->rowid_pos = next++;
    if (q.logid_added) sq->logid_pos = next++;
    if (q.shape_extra) sq->extra_shape_pos = next++;
    if (q.geomattr_added) sq->geomattr_pos = next++;
    sq->reported = reported;
    sq->spatial_kinds.assign(size_t(n), 0);

    int32_t shapes = 0;
    for (int16_t i = 0; i < n; ++i) {
      DB_COLUMN_DEF& c = sq->defs[size_t(i)];
      // Kind 3 is an ordinary column; 1 and 2 are the registered row-id column, managed or not.
      c.rowid_kind = 3;
      if (registration && (registration->object_flags & DB_REG_ROWID_COLUMN) && stream_query_ieq(c.name, registration->rowid_column))
        c.rowid_kind = (registration->object_flags & DB_REG_ROWID_MANAGED) ? 1 : 2;
      if (!registration || (registration->object_flags & (DB_REG_LAYER | DB_REG_XML | DB_REG_RASTER))) {
        const QO_LAYER* l = stream->common.layer;
        bool layer_shape = l && l->layer_id != -1 && stream_query_ieq(c.name, l->spatial_column);
        // The shape column of a registered layer can arrive as plain binary and becomes a shape by
        // its name. Pseudo layers are left out, since they have no column name to compare.
        if (c.type == PG_CT_BLOB && layer_shape) c.type = PG_CT_SHAPE, c.size = 0;
        if (c.type == PG_CT_SHAPE) {
          bool st = is_st_type(inst, sq->oids[size_t(i)]);
          sq->spatial_kinds[size_t(i)] = st ? 7 : 8;
          // Only a query without a storage kind of its own learns it from the column's type; a
          // layer's kind stands.
          if (!(q.storage)) stream->layer_storage_flags = st ? PG_STORAGE_ST_GEOMETRY : PG_STORAGE_POSTGIS;
          if (!stream->common.layer)
            if ((rc = make_pseudo_layer(stream, stream->layer_storage_flags, st)) != 0) return rc;
          if (i < reported && sq->shape_pos < 0) sq->shape_pos = i;
          if (i < reported) ++shapes;
        }
        if (q.geomattr && stream_query_ieq(c.name, u"KWX_GEOMATTR_DATA")) sq->geomattr_pos = i;
      }
      if ((c.rowid_kind == 1 || c.rowid_kind == 2) && sq->rowid_pos < 0 && i < reported) sq->rowid_pos = i;
    }
    sq->shape_columns = shapes;
    if (sq->extra_shape_pos >= 0) sq->shape_pos = -1;  // not among the caller's values
    find_log_positions(stream, *sq);
  }
  // Whatever the DBMS says, a "count" column is a 32-bit integer.
  for (int16_t i = 0; i < reported; ++i)
    if (count_column(sq->defs[size_t(i)])) sq->defs[size_t(i)].type = PG_CT_INTEGER, sq->defs[size_t(i)].size = 4;
  // The stream points into the query's own list, so the pointer and the count are set together at
  // each describe.
  stream->columns = sq->defs.data();
  stream->column_count = reported;

  if (count) *count = reported;
  if (defs && reported > 0) {
    *defs = static_cast<DB_COLUMN_DEF*>(std::malloc(sizeof(DB_COLUMN_DEF) * size_t(reported)));
    if (!*defs) return QO_OUT_OF_MEMORY;
    std::memcpy(*defs, sq->defs.data(), sizeof(DB_COLUMN_DEF) * size_t(reported));
  }
  if (layers && reported > 0) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(reported), sizeof(QO_LAYER*)));
    if (!*layers) {
      // On failure the first array is released too, so the caller never has to clean up after an
      // error.
      if (defs) std::free(*defs), *defs = nullptr;
      return QO_OUT_OF_MEMORY;
    }
    // The array runs parallel to the definitions, with one entry filled at most. The layer in it
    // still belongs to the stream; the caller frees just the array.
    if (sq->shape_pos >= 0 && sq->shape_pos < reported) (*layers)[sq->shape_pos] = stream->common.layer;
  }
  if (spatial_kinds) *spatial_kinds = sq->spatial_kinds.data();
  return 0;
}

// Returns the next row that passes the SRID filter and the spatial filters. Rejected rows have
// already been written to the caller's buffers and are overwritten by the next one, so the buffers
// count only after a return of 0.
int DB_stream_fetch_row(DB_STREAM* stream, int32_t add_to_log, void** values, int16_t* indicators,
                        int32_t* filter_results, int64_t* row_id) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (row_id) *row_id = 0;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || !stream->rec.stmt || !stream->rec.executed) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  for (;;) {
    int64_t id = 0;
    int rc = db_fetch_attr_row(stream, values, indicators, &id);
    if (rc != 0) return rc;
    // Rows of a statement without a registered layer pass its SRID filter.
    if (layer && layer->layer_id == -1 && sq->shape_pos >= 0 && indicators &&
        indicators[sq->shape_pos] == DB_IND_VALUE) {
      // A filter of -1 accepts all rows and 4326 just that SRID, while 0 also takes shapes without
      // one. Rows with a NULL shape do not reach this test and pass.
      int32_t f = sq->srid_filter, srid = sq->shape_srid;
      if (!(f == -1 || f == srid || (f == 0 && srid == -1))) continue;
    }
    if (stream->common.spatial_filters && stream->common.spatial_filters->count > 0) {
      COMPRESSED_FEATURE* shape = nullptr;
      // The filter gets the hidden shape if the query added one, otherwise the caller's own
      // buffer. A NULL shape or a missing buffer is passed as null.
      if (sq->row_shape_ind == DB_IND_VALUE)
        shape = sq->extra_shape_pos >= 0 ? stream->rec.shape
                : (sq->shape_pos >= 0 && values) ? static_cast<COMPRESSED_FEATURE*>(values[sq->shape_pos])
                                                  : nullptr;
      // A passing row leaves each filter's result in the caller's mask.
      rc = db_stream_filter_fetched_shape(stream, id, shape, filter_results, shape && shape == sq->converted_shape);
      // -1 means the row failed the filter, so the loop goes on to the next row.
      if (rc == -1) continue;
      if (rc != 0) return rc;
    }
    if (sq->log_attached && (sq->attached_log.flags & DB_LOG_USER_COLUMN)) {
      // A log on a user column takes that column's value in place of the row id, for the log and
      // for the caller. The spatial filter above still got the row id.
      if (sq->logid_pos < 0) return QO_COLUMN_NOEXIST;
      int ind = 0;
      if ((rc = stream->rec.stmt->getInt64(sq->logid_pos + 1, &ind, &id)) != 0) return rc;
      if (ind == 1) id = 0;
    }
    if (row_id) *row_id = id;
    // Logging comes after the filters, so rows that were passed over are not listed. An id of 0
    // stands for NULL or unknown and is not logged.
    if (sq->log_attached && add_to_log && sq->log_descriptor > 0 && id > 0) {
      rc = DB_log_add_id_list(inst, sq->log_descriptor, &id, 1);
      // The details of a server error lie with the connection; they are copied to the stream,
      // where the client looks for them.
      if (rc == QO_SQL_SYNTAX_ERROR || rc == QO_DB_IO_ERROR) DB_stream_set_xerr(stream, &inst->common.xerr);
      if (rc != 0) return rc;
    }
    return 0;
  }
}

// Reads a part of a long value from the current row. `column` is zero-based among the reported
// columns, so hidden ones cannot be reached. Columns other than BLOB, CLOB and NCLOB give
// QO_FAILURE.
int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length || !buffer) return QO_INVALID_POINTER;
  stream->common.xerr.code = 0;
  *length = 0;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur || column < 0 || column >= sq->reported) return QO_INVALID_PARAM_VALUE;
  int ind = 0;
  switch (sq->defs[size_t(column)].type) {
    case PG_CT_BLOB: return cur->getBlobSegment(column + 1, size, &ind, length, static_cast<unsigned char*>(buffer));
    case PG_CT_CLOB:
    case PG_CT_NCLOB: return cur->getClobSegment(column + 1, size, &ind, length, static_cast<VYRWCHAR*>(buffer));
    default: return QO_FAILURE;
  }
}

// Before the execution: the log file is checked against the query's tables and its
// table becomes the stream's now; the execution with the same descriptor finds it
// attached and reads the id column it needs. A refusal leaves automatic logging off and
// the stream's layer and names as they were.
int DB_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  // A statement without a select list has no rows to log.
  if (!sq || (!sq->layer_query && sq->reported == 0)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    // Cleared first, since db_stream_attach_log does nothing while a log is attached. If a later
    // step fails, logging stays off.
    sq->log_attached = false;
    sq->log_descriptor = 0;
    DB_LOGFILE_INFO info{};
    if (int rc = DB_log_get_by_fdes(stream->common.instance, log_descriptor, &info)) return rc;
    QO_LAYER* const layer = stream->common.layer;
    // The whole query is kept because taking a layer rewrites several of its fields. The copied
    // callbacks still point to the same record, so the query works as before when it is put back.
    const PgQuery kept_query = sq->q;
    const int32_t kept_storage = stream->layer_storage_flags, kept_shape_storage = stream->rec.shape_storage;
    PgStreamRecord& r = stream->rec;
    U table(r.table), owner(r.owner), database(r.database), column(r.spatial_column_name);
    int rc = sq->layer_query ? take_log_table(stream, *sq, &info) : take_sql_text_log_table(stream, info);
    if (rc == 0) rc = db_stream_attach_log(stream, log_descriptor);
    if (rc != 0) {
      // The table is taken before the log is attached, so a failure in either step has to undo the
      // layer, the query, the storage kinds and the names together.
      stream->common.layer = layer;
      sq->q = kept_query;
      stream->layer_storage_flags = kept_storage, r.shape_storage = kept_shape_storage;
      wcopy(r.table, PG_STREAM_TABLE_LEN, table.c_str());
      wcopy(r.owner, PG_STREAM_PART_LEN, owner.c_str());
      wcopy(r.database, PG_STREAM_PART_LEN, database.c_str());
      wcopy(r.spatial_column_name, PG_STREAM_PART_LEN, column.c_str());
    }
    return rc;
  } catch (...) {
    // Copying the query and the names can throw when memory runs out, and an exception must not
    // leave a function with C linkage.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
