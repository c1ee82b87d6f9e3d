// Spatial filters of a query stream: filters naming a row become shape filters, shapes
// are verified and checked against their layers, the search envelope is derived, and the
// back-end takes the filters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/common/layer_cache.h>
#include <vyr/common/state.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/row_pointers.h>
#include <vyr/shape/shape.h>

#include "query/svr_query.h"
#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

constexpr int32_t kSearchGridOrder = 1;      // search order: no envelope search
constexpr int32_t kSearchIgnoreNoIndex = 3;  // search order: accept filters without an envelope
constexpr int32_t kMethodGridOrder = 1;      // filter method: spatial-index order

void query_envelope_empty(SVR_QUERY* q) {
  q->filter_envelope[0] = q->filter_envelope[1] = INT64_MAX;
  q->filter_envelope[2] = q->filter_envelope[3] = 0;
  q->filters_exclude_all = 0;
}

std::u16string quoted(const VYRWCHAR* name) {
  std::u16string out = u"\"";
  for (const VYRWCHAR* p = name; *p; ++p) {
    if (*p == u'"') out += u'"';
    out += *p;
  }
  return out + u"\"";
}

int32_t shape_code(int32_t rc) {
  rc = MUB_map_shape_error_to_vyr(rc);
  return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
}

// The stored shape of the row a kind-2 filter names, read through a scratch stream of the
// connection; the filter becomes a shape filter in the layer's reference.
int32_t filter_by_feature(SVR_STREAM* s, QO_FILTER& f, int32_t n) {
  SVR_HANDLE* h = s->server;
  DB_STREAM* scratch = nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "%d_%d", h->connection_id, h->stream_count + n + 1);
  DB_STREAM_CALLER caller{h->user_name, name};
  int32_t rc = DB_stream_init(&scratch, h->instance, &caller, &h->options);
  if (rc != 0) return rc;
  QO_LAYER* layer = nullptr;
  DB_REGINFO reg{};
  VYRWCHAR rowid[DB_REGINFO_NAME_LEN]{};
  rc = DB_layer_get_info_by_table_name(h->instance, scratch, f.table, nullptr, h->user_name, &layer);
  if (rc == 0) rc = registration_get_by_name(h->reg_cache, f.table, &reg);
  if (rc == 0 && !(reg.permissions & QO_PRIV_SELECT)) rc = QO_NO_PERMISSIONS;
  // A versioned table's row is read as the stream's state sees it.
  const bool versioned = rc == 0 && (reg.object_flags & DB_REG_MULTIVERSION);
  FeatureStateSelect state;
  bool in_state = false;
  if (rc == 0) rc = DB_registered_table_get_row_query_column(h->instance, &reg, rowid);
  const VYRWCHAR* view_columns[2] = {layer ? layer->spatial_column : u"", rowid};
  if (rc == 0 && versioned) rc = stream_feature_state_select(s, reg, 2, view_columns, &state, &in_state);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  void** values = nullptr;
  int16_t ind[2] = {DB_IND_NULL, DB_IND_NULL};
  if (rc == 0) {
    // The registration's names (identifiers the registration checked) as the back-end
    // names the layer's table, so it reads the shape in the layer's reference; the row id
    // as a number.
    std::u16string table = std::u16string(reg.owner) + u"." + std::u16string(reg.table_name);
    std::string id = std::to_string(f.fid);
    std::u16string where = (in_state ? std::u16string(u"VV") : table) + u"." + quoted(rowid) + u" = " +
                           std::u16string(id.begin(), id.end());
    std::u16string shape_col = quoted(layer->spatial_column), rowid_col = quoted(rowid);
    const VYRWCHAR* tables[1] = {table.c_str()};
    const VYRWCHAR* columns[2] = {shape_col.c_str(), rowid_col.c_str()};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = where.c_str();
    q.query_kind = 4;
    rc = DB_stream_init_query_layer(scratch, &q, in_state ? &state.select : nullptr, nullptr, nullptr);
    if (rc == 0) rc = DB_stream_describe_sql(scratch, nullptr, &count, &defs, nullptr, nullptr);
    if (rc == 0 && (count < 1 || defs[0].type != DB_CT_SHAPE)) rc = QO_INVALID_SPATIAL_COLUMN;
    if (rc == 0) rc = MUB_allocate_row_pointers(count, defs, &values) == 0 ? 0 : QO_OUT_OF_MEMORY;
    int64_t got_id = 0;
    if (rc == 0) rc = DB_stream_execute_query(scratch, -1, 0, nullptr, values);
    if (rc == 0) rc = DB_stream_fetch_row(scratch, 0, values, ind, nullptr, &got_id);
    if (rc == QO_NO_MORE_ROWS) rc = QO_ROW_NOEXIST;
    if (rc == 0 && h->pinfo) {
      h->pinfo->rcount++;
      if (h->sm_handle) SM_pinfo_update(h->sm_handle, h->pinfo);
    }
    if (rc != 0 && rc != QO_ROW_NOEXIST) DB_stream_get_xerr(scratch, &s->xerr);
  }
  if (rc == 0 && ind[0] != DB_IND_VALUE) rc = QO_ROW_NOEXIST;
  COMPRESSED_FEATURE* shape = nullptr;
  KxCoordRef* ref = nullptr;
  if (rc == 0) {
    auto* fetched = static_cast<COMPRESSED_FEATURE*>(values[0]);
    rc = MUB_feature_uncompress(1, fetched, layer);
    if (rc != 0) rc = shape_code(rc);
    shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
    char* text = static_cast<char*>(std::calloc(CH_COORDREF_TEXT_MAX, 1));
    if (rc == 0 && (!shape || !text || KxCoordRefCreate(&ref) != 0)) rc = QO_OUT_OF_MEMORY;
    if (rc == 0 && layer->coordref) {
      rc = KxCoordRefDuplicate(layer->coordref, ref);
      if (rc != 0) rc = shape_code(rc);
      if (layer->coordref->description) std::strncpy(text, layer->coordref->description, CH_COORDREF_TEXT_MAX - 1);
    }
    if (ref) ref->description = text;
    else std::free(text);
    if (rc == 0) {
      KxsShapeInit(ref, shape);
      rc = KxsShapeDuplicate(fetched, shape);
      if (rc == 0) rc = MUB_feature_compress(shape, layer->eflags);
      if (rc != 0) rc = shape_code(rc);
      shape->coordref = ref;
    }
  }
  if (rc == 0) {
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = shape;
  } else {
    if (shape) {
      MUB_comp_feature_free(shape);
      std::free(shape);
    }
    if (ref) {
      std::free(ref->description);
      ref->description = nullptr;
      KxCoordRefFree(ref);
    }
  }
  MUB_free_row_pointers(count, defs, values);
  std::free(defs);
  DB_stream_close(scratch, 1, 1);
  std::free(scratch);
  if (rc != 0 && versioned) stream_state_unlock(s);
  return rc;
}

}  // namespace

void filters_free(SVR_QUERY* q) {
  if (!q) return;
  CH_free_filter_array(q->filter_count, q->filters);
  q->filters = nullptr;
  q->filter_count = 0;
}

int32_t QO_stream_set_spatial_constraints(SVR_STREAM* s, int16_t search_order, int16_t count,
                                          QO_FILTER* filters) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  const DB_SERVER_FACTS facts = server_facts();
  int32_t rc = 0;
  for (int16_t i = 0; rc == 0 && i < count; ++i)
    if (filters[i].filter_kind == QO_FILTER_KIND_ROW) rc = filter_by_feature(s, filters[i], i);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    COMPRESSED_FEATURE* shape = filters[i].shape;
    if (!shape || !(shape->flags & KX_SF_VERIFY)) continue;
    rc = KxsShapeVerify(shape);
    if (rc != 0) rc = shape_code(rc);
    shape->flags &= ~KX_SF_VERIFY;
  }
  int64_t grid_system = 0;
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    QO_FILTER& f = filters[i];
    if ((rc = KxsNvelop(f.shape)) != 0) break;
    if (!f.table[0]) continue;
    QO_LAYER* layer = nullptr;
    rc = DB_layer_get_info_by_table_name(h->instance, s->db_stream, f.table, f.column[0] ? f.column : nullptr,
                                         h->user_name, &layer);
    if (rc != 0 || !layer) {
      if (rc == 0) rc = QO_LAYER_NOEXIST;
      break;
    }
    int32_t kind = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    rc = MUB_layerinfo_get_spatial_index(layer, &kind, &p1, &p2, &p3);
    if (!(layer->eflags & QO_STORAGE_GEOMETRY_TYPE)) {
      grid_system = 0;
      if (rc == 0 && kind == 1 && layer->coordref) {
        int32_t krc = KxsValueToSystem(0, layer->coordref->xyunits, p1, &grid_system);
        if (krc != 0) rc = shape_code(krc);
      }
    }
    if (rc != 0) break;
    int32_t refused = facts.grid_order_refused_eflags;
    if (f.method == kMethodGridOrder && (refused == -1 || (refused != 0 && (layer->eflags & refused)))) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "QO_stream_set_spatial_constraints: DBMS or storage type does not support spatial index "
                       "order filter (SM_ENVP_BY_GRID).\n");
      rc = QO_NO_INDEX_SEARCH;
      break;
    }
    if (layer->coordref && f.shape->coordref) {
      // Received references carry their system as text only: both are compared as
      // systems built from their descriptions.
      if (!layer->coordref->coordsys && layer->coordref->description && layer->coordref->description[0]) {
        int32_t krc = KxCoordRefSetByDescription(layer->coordref, nullptr);
        if (krc != 0) {
          rc = shape_code(krc);
          break;
        }
      }
      KxCoordRef* ref = f.shape->coordref;
      if (!ref->coordsys && ref->description && ref->description[0]) {
        int32_t krc = KxCoordRefSetByDescription(ref, nullptr);
        if (krc != 0) rc = shape_code(krc);
      }
      if (!KxCoordRefIsEqualEx(ref, layer->coordref, 1)) {
        rc = QO_COORDREF_MISMATCH;
      }
      if (rc != 0) break;
    }
  }
  if (rc != 0) return rc;
  if (search_order == kSearchGridOrder || (s->log_id != -1 && !facts.logfile_query_envelope)) {
    query_envelope_empty(q);
  } else {
    int32_t exclude = 0;
    int64_t env[4] = {INT64_MAX, INT64_MAX, 0, 0};
    rc = MUB_analyze_filters(count, filters, grid_system, &exclude, env);
    if (rc == QO_NO_INDEX_SEARCH && search_order == kSearchIgnoreNoIndex) rc = 0;
    if (rc != 0) return rc;
    std::memcpy(q->filter_envelope, env, sizeof env);
    q->filters_exclude_all = exclude;
  }
  rc = DB_stream_set_spatial_constraints(s->db_stream, count, filters, q->filter_envelope,
                                         q->filter_results_wanted);
  filters_free(q);
  if (rc != 0) {
    DB_stream_get_xerr(s->db_stream, &s->xerr);
    query_envelope_empty(q);
    // The back-end keeps nothing of a refused array.
    DB_stream_set_spatial_constraints(s->db_stream, 0, nullptr, q->filter_envelope, 0);
    return rc;
  }
  q->filters = filters;
  q->filter_count = count;
  return 0;
}
