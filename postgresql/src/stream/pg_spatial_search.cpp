#include "stream/pg_spatial_search.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "connection/pg_db_stream.h"
#include "stream/pg_archive_diff.h"
#include "stream/pg_feature.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/common/layer_cache.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kLayerNoPrefilter = 0x40000000;

// The schema holding PostGIS, found once per connection.
int postgis_schema(DB_INSTANCE* inst, U* out) {
  if (!inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  *out = inst->postgis_schema;
  return 0;
}

int keep_text(DB_STREAM* stream, const U& text) {
  PgStreamRecord& r = stream->rec;
  auto* copy = static_cast<VYRWCHAR*>(std::malloc((text.size() + 1) * sizeof(VYRWCHAR)));
  if (!copy) return QO_OUT_OF_MEMORY;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(VYRWCHAR));
  std::free(r.sql_text);
  r.sql_text = copy;
  return 0;
}

}  // namespace

bool db_where_uses_st_functions(const U& where) {
  for (size_t i = 0; i + 2 < where.size(); ++i)
    if ((where[i] == u's' || where[i] == u'S') && (where[i + 1] == u't' || where[i + 1] == u'T') && where[i + 2] == u'_')
      return true;
  return false;
}

int db_spatial_prefilter_sql(const PgPrefilterParts& p, U* out) {
  out->clear();
  U column = p.alias.empty() ? p.owner + u"." + p.table + u"." + p.column : p.alias + u"." + p.column;
  U srid = vyr::common::db_decimal(p.srid);
  if (p.storage & PG_STORAGE_POSTGIS) {
    if (p.wkt.empty())
      *out = u"((" + column + u" OPERATOR(" + p.schema + u".&&) " + p.schema + u".ST_setSRID(" + p.schema +
             u".ST_GeomFromEWKB($1)," + srid + u")) = 't') ";
    else
      *out = u"((" + column + u" OPERATOR(" + p.schema + u".&&) " + p.schema + u".ST_GeomFromTEXT(" + p.wkt + u"," +
             srid + u")) = 't') ";
    return 0;
  }
  if (p.storage & PG_STORAGE_ST_GEOMETRY) {
    U tail = p.alias.empty() ? u" " : u"";
    if (p.wkt.empty())
      *out = u"((" + column + u" && $1) = 't')" + tail;
    else
      *out = u"((" + column + u" && st_geometry(" + p.wkt + u"," + srid + u")) = 't')" + tail;
    return 0;
  }
  return QO_UNSUPPORTED_STORAGE;
}

bool db_stream_find_layer_alias(DB_STREAM* stream, int32_t* index) {
  *index = -1;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return false;
  const PgQuery& q = sq->q;
  const DB_STATE_SELECT* ss = q.state_select;
  if (!ss || !ss->tables || q.layer_table_index < 0 || q.layer_table_index >= ss->table_count) return false;
  if (!ss->tables[q.layer_table_index].alias[0]) return false;
  *index = q.layer_table_index;
  return true;
}

int db_stream_alloc_filter_arrays(DB_STREAM* stream) {
  const SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters;
  PgStreamRecord& r = stream->rec;
  if (!g || g->count <= 0 || r.filter_buffers[0]) return 0;
  r.filter_buffers[0] = std::calloc(size_t(g->count), sizeof(int32_t));
  return r.filter_buffers[0] ? 0 : QO_OUT_OF_MEMORY;
}

// The layer query rebuilt with the envelope test of the search shape.
static int build_search_statement(DB_STREAM* stream, PgStreamQuery& sq_ref, U* out) {
  PgStreamQuery* sq = &sq_ref;
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  const QO_LAYER* layer = stream->common.layer;
  PgQuery& q = sq->q;
  if (sq->defs.empty() && !sq->cache_deferred) {
    int16_t n = 0;
    if (int rc = DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr)) return rc;
  }
  // The shape is read with every row for the in-memory test; separately when the caller
  // did not select it.
  const SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters;
  const bool add_shape = g && g->count > 0 && (q.shape_extra || sq->shape_pos < 0);
  int rc = db_query_build_statement(inst, q, r.param_count, r.param_defs, add_shape, q.rowid_added, q.logid_added);
  if (rc != 0) return rc;
  const U head = q.select_text + q.from_text + q.where_text;
  U postfix = q.statement.substr(head.size());
  U statement = head;
  if (r.prefilter_active) {
    PgPrefilterParts parts;
    parts.storage = q.storage ? q.storage : (layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY));
    if (!(parts.storage & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY))) return QO_UNSUPPORTED_STORAGE;
    int32_t alias_index = -1;
    if (db_stream_find_layer_alias(stream, &alias_index) && q.uses_aliases)
      parts.alias = q.state_select->tables[alias_index].alias;
    parts.owner = q.layer_owner, parts.table = q.layer_table, parts.column = q.layer_column;
    if (parts.owner.empty()) parts.owner = layer->owner;
    if (parts.table.empty()) parts.table = layer->table_name;
    if (parts.column.empty()) parts.column = layer->spatial_column;
    parts.srid = layer->coordref ? layer->coordref->srid : 0;
    if ((parts.storage & PG_STORAGE_POSTGIS) && (rc = postgis_schema(inst, &parts.schema)) != 0) return rc;
    // The search shape takes the column's PostGIS srid, which need not be the engine's;
    // read on the primary, whose catalogue caches the open warmed for the query.
    if ((parts.storage & PG_STORAGE_POSTGIS) && layer->coordref &&
        (rc = db_coordref_native_srid(inst, layer->coordref, &parts.srid, true)) != 0)
      return rc;
    const bool shape_param = !db_where_uses_st_functions(q.where);
    if (!shape_param && (rc = S_get_search_envelope_wkt(layer, r.search_envelope, &parts.wkt)) != 0) return rc;
    U predicate;
    if ((rc = db_spatial_prefilter_sql(parts, &predicate)) != 0) return rc;
    if (shape_param) {
      // The search shape follows every marker of the WHERE text, before those of the postfix.
      size_t at = q.params.size();
      while (at > 0 && (q.params[at - 1].kind == PG_QP_LIMIT || q.params[at - 1].kind == PG_QP_OFFSET)) --at;
      U marker = u"$" + vyr::common::db_decimal(int64_t(at) + 1);
      size_t m = predicate.find(u"$1");
      predicate.replace(m, 2, marker);
      if (at < q.params.size()) {
        // Later markers move up by one.
        U shifted;
        for (size_t i = 0; i < postfix.size(); ++i) {
          if (postfix[i] == u'$' && i + 1 < postfix.size() && postfix[i + 1] >= u'0' && postfix[i + 1] <= u'9') {
            size_t j = i + 1;
            int64_t v = 0;
            while (j < postfix.size() && postfix[j] >= u'0' && postfix[j] <= u'9') v = v * 10 + (postfix[j++] - u'0');
            shifted += u"$" + vyr::common::db_decimal(v + 1);
            i = j - 1;
          } else {
            shifted += postfix[i];
          }
        }
        postfix = shifted;
      }
      q.params.insert(q.params.begin() + std::ptrdiff_t(at), PgQueryParam{PG_QP_SEARCH_SHAPE, PG_CT_BLOB, 0, -1});
    }
    statement += (q.where_text.empty() ? U(u" where ") : U(u" and ")) + predicate;
  }
  if (!q.order.empty()) statement += q.order;
  statement += postfix;
  *out = statement;
  return 0;
}

int S_adjust_query_for_search(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  // A statement of SQL text has no parts to rebuild: its rows get the in-memory test only.
  if (!sq || !sq->layer_query) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  const QO_LAYER* layer = stream->common.layer;
  if (!layer) return QO_INVALID_POINTER;
  PgQuery& q = sq->q;
  int rc = 0;
  U statement;
  const U described_select = q.select_text;
  const bool cached_before = sq->cache_deferred;  // described by the cache, never parsed
  if (q.kind == DB_QUERY_KIND_ARCHIVE_DIFFERENCES) {
    // The versions of an archive difference write their own envelope test.
    if ((rc = db_archive_diff_sql(stream, &statement)) != 0) return rc;
  } else if ((rc = build_search_statement(stream, *sq, &statement)) != 0) {
    return rc;
  }
  // The envelope test only adds to the WHERE clause: with the select list of the
  // statement described, that description stands, and the cursor's parses go with its
  // execution, once the caller's text was parsed (a statement prepared before) or when
  // there is none (a cached description): a refusal of the caller's text is answered
  // here, not by the first fetch.
  const bool same_columns = !sq->defs.empty() && q.kind != DB_QUERY_KIND_ARCHIVE_DIFFERENCES &&
                            !described_select.empty() && q.select_text == described_select &&
                            (!cached_before || !db_query_has_caller_text(q));
  q.statement = statement;
  if ((rc = db_stream_prepare_query(stream, statement.c_str(), false, same_columns)) != 0) {
    log_print(inst, 0, "S_adjust_query_for_search parse error.\n");
    return rc;
  }
  if ((rc = keep_text(stream, statement)) != 0) return rc;
  r.prepare_deferred = 0;
  r.returns_rows = 1;
  sq->cache_deferred = false;
  if (!same_columns) {
    sq->defs.clear();
    int16_t n = 0;
    if ((rc = DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr)) != 0) return rc;
  }
  if (q.shape_extra && !r.shape) {
    if (!sq->own_shape && !(sq->own_shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)))))
      return QO_OUT_OF_MEMORY;
    r.shape = sq->own_shape;
  }
  return 0;
}

namespace {

// Whether decoding the shape's transfer form would give back the arrays it holds: it was
// just made from them, and the form carries the same axes and nothing beside the points.
bool arrays_match_transfer_form(const COMPRESSED_FEATURE* s) {
  if (!(s->flags & KX_SF_ACTIVE) || !s->data || s->data_size < MUB_COMP_HEADER_SIZE) return false;
  const uint8_t hdr = s->data[4];
  if (hdr & (MUB_COMP_HDR_ANNO | MUB_COMP_HDR_CAD)) return false;
  return bool(hdr & MUB_COMP_HDR_Z) == bool(s->flags & KX_SF_HAS_Z) &&
         bool(hdr & MUB_COMP_HDR_M) == bool(s->flags & KX_SF_HAS_M);
}

}  // namespace

int db_stream_filter_fetched_shape(DB_STREAM* stream, int64_t row_id, COMPRESSED_FEATURE* shape, int32_t* result_mask,
                                   bool converted) {
  SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters;
  if (!g || g->count <= 0) return 0;
  if (result_mask) std::memset(result_mask, 0, sizeof(int32_t) * size_t(g->count));
  if (!shape) return -1;  // a NULL shape never passes
  const QO_LAYER* layer = stream->common.layer;
  int32_t rc = 0;
  if (!(converted && shape->coordref && arrays_match_transfer_form(shape))) rc = MUB_feature_uncompress(1, shape, layer);
  if (rc == 0) rc = KxsNvelop(shape);
  if (rc != 0) return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(rc);
  int64_t candidate[7] = {row_id, 0, 0, shape->minx, shape->miny, shape->maxx, shape->maxy};
  if (int rc2 = db_stream_alloc_filter_arrays(stream)) return rc2;
  auto* results = static_cast<int32_t*>(stream->rec.filter_buffers[0]);
  std::memset(results, 0, sizeof(int32_t) * size_t(g->count));
  int32_t kept = 0;
  int64_t id = 0;
  rc = db_spatial_test_envelopes(1, candidate, g, &results, &kept, &id);
  if (rc == 0 && kept == 1) {
    int64_t env[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
    rc = db_spatial_test_shapes(1, &shape, env, 1, layer, g, &results, &kept, &id);
  }
  if (rc == 0 && kept == 1 && result_mask) std::memcpy(result_mask, results, sizeof(int32_t) * size_t(g->count));
  if (rc != 0) return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  return kept == 1 ? 0 : -1;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                                      int32_t option) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_POINTER;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (count > 0 && sq && sq->layer_query)
    if (int rc = db_stream_check_filter_layers(stream, count, filters)) return rc;
  SPATIAL_SEARCH_RECORD* records = nullptr;
  if (int rc = db_spatial_filters_make(count, filters, &records)) {
    db_spatial_filters_free(count, filters, records);
    return rc;
  }
  auto* group = count > 0 ? static_cast<SPATIAL_FILTER_GROUP*>(std::calloc(1, sizeof(SPATIAL_FILTER_GROUP))) : nullptr;
  if (count > 0 && !group) {
    db_spatial_filters_free(count, filters, records);
    return QO_OUT_OF_MEMORY;
  }
  if (SPATIAL_FILTER_GROUP* old = stream->common.spatial_filters) {
    db_spatial_filters_free(old->count, old->filters, old->records);
    std::free(old);
  }
  if (group) {
    group->count = count, group->filters = filters, group->records = records;
    group->relation_detail = option == 1 ? 1 : 0;
  }
  stream->common.spatial_filters = group;
  PgStreamRecord& r = stream->rec;
  for (void*& b : r.filter_buffers) std::free(b), b = nullptr;  // sized for the old filters
  const QO_LAYER* layer = stream->common.layer;
  bool valid = envelope && envelope[0] <= envelope[2] && envelope[1] <= envelope[3] &&
               !(layer && (layer->eflags & kLayerNoPrefilter));
  r.prefilter_active = valid ? 1 : 0;
  if (valid) {
    std::memcpy(r.search_envelope, envelope, sizeof r.search_envelope);
  } else {
    const int64_t empty[4] = {1, 1, 0, 0};
    std::memcpy(r.search_envelope, empty, sizeof empty);
  }
  return 0;
}

int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  sq->srid_filter = srid;
  return 0;
}

namespace {
// A described column the caller named that is not a shape column; no description, no check.
bool names_other_than_shape(DB_STREAM* stream, int16_t column) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || sq->reported <= 0) return false;
  return column < 0 || column >= sq->reported || sq->defs[size_t(column)].type != PG_CT_SHAPE;
}
}  // namespace

// The reference the client reads the column's shapes in: a statement's own layer takes it
// with its first row (db_stream_fetch_shape). The stream keeps a copy; the text stays
// the caller's.
int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& r = stream->rec;
  if (!r.noreg_insert_mode && names_other_than_shape(stream, column)) return QO_INVALID_COLUMN_TYPE;
  KxCoordRef* copy = nullptr;
  if (int rc = db_coordref_copy_without_text(coordref, &copy)) return rc;
  if (r.coordref) KxCoordRefFree(r.coordref);
  r.coordref = copy;
  return 0;
}

// Z or measure flags for the shapes of a statement's own layer; a registered layer's
// record is the layer cache's and keeps what its registration says.
int DB_stream_set_shape_dimension(DB_STREAM* stream, int16_t column, int32_t flags) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || sq->reported <= 0) return 0;
  if (names_other_than_shape(stream, column)) return QO_INVALID_COLUMN_TYPE;
  QO_LAYER* layer = stream->common.layer;
  if (layer && layer->layer_id == -1) layer->eflags |= flags & (MUB_COMP_Z | MUB_COMP_M);
  return 0;
}

}  // extern "C"
