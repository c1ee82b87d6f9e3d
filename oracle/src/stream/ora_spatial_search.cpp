#include "stream/ora_spatial_search.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/ora_names.h"
#include "stream/ora_codecs.h"
#include "stream/ora_feature_copy.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_grid_search.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_search_sql.h"
#include "stream/ora_select_list.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/grid_cells.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {

namespace {

constexpr int32_t kLayerWithoutGrid = 0x40000000;
constexpr int32_t kEnvelopeOrderMethod = 1;
constexpr int32_t kSearchColumns = 9;  // envelope (4), fid, numofpts, entity, points, rowid
// Layer flags of shapes other than points: without them the index row is the feature.
constexpr int32_t kNotPointsOnly = 0x86d001d;
constexpr int32_t kKindFeatures = 4;  // index, business and feature tables
constexpr int32_t kKindPoints = 11;   // index and business tables: the point is the index row's
constexpr int32_t kKindIds = 3;       // the id list's search: index and feature tables
constexpr int32_t kKindIdPoints = 10;  // the id list's search of a points-only layer: the index alone
constexpr int32_t kAnnoTextBytes = 510;
constexpr int32_t kRowIdBytes = 36;
// Oracle's codes of a cursor the server no longer knows: the search is prepared again.
constexpr int32_t kStaleCursorCodes[] = {3106, 3120, 24852};

constexpr int32_t kSearchSdoStorage = 0x8000000;
// A topology layer is searched by its column's geometry, read as the same object.
constexpr int32_t kSearchTopologyStorage = 0x800000;
constexpr int32_t kSearchStgeomStorage = 0x4000000;
constexpr int32_t kSearchGeodeticMask = 0x2;
constexpr int32_t kSearchWindowBinds = 4;
// :state_id1 .. 3 and :lineage_name1 .. 3 of a state's read with a window filter.
constexpr int32_t kStateLineageBinds = 6;
// Oracle's codes of a window search without the column's spatial index, and of a
// geodetic window its tolerance cannot serve.
constexpr int32_t kSdoNoSpatialIndex = 13226;
constexpr int32_t kSdoGeodeticWindow = 29902;

bool valid_window(const DB_STREAM* s) {
  const OraStreamFilterSet& f = s->filters;
  return f.min_x <= f.max_x && f.min_y <= f.max_y;
}

COMPRESSED_FEATURE* target_shape(DB_STREAM* s, void** values) {
  const int16_t c = s->query.shape_column;
  if (db_stream_fetches_features(s) && values && values[c]) return static_cast<COMPRESSED_FEATURE*>(values[c]);
  return s->sql_text.search ? &s->sql_text.search->hidden : nullptr;
}

// The filters' envelope stage of a candidate (system units): 0 it passes, -1 not; `row`
// gets the stage's per-filter results for the shape stage.
int32_t envelope_stage(DB_STREAM* s, int64_t fid, const int64_t envelope[4], std::vector<int32_t>* row) {
  SPATIAL_FILTER_GROUP* group = &s->filters.group;
  row->assign(size_t(std::max<int16_t>(group->count, 1)), 0);
  if (group->count <= 0) return 0;
  int32_t* rows[1] = {row->data()};
  int32_t kept = 0;
  int64_t id = fid;
  const int64_t candidate[7] = {fid, 0, 0, envelope[0], envelope[1], envelope[2], envelope[3]};
  if (int32_t rc = db_spatial_test_envelopes(1, candidate, group, rows, &kept, &id)) return rc;
  return kept ? 0 : -1;
}

// The shape stage: 0 the shape passes every filter (the results copied out), -1 not.
int32_t S_test_row_against_filters(DB_STREAM* s, COMPRESSED_FEATURE* shape, const int64_t* envelope, std::vector<int32_t>* row,
                    int32_t* results) {
  SPATIAL_FILTER_GROUP* group = &s->filters.group;
  const int16_t n = group->count;
  if (n <= 0) return 0;
  int64_t own[4];
  if (!envelope) {
    // A row no search read: its envelope stage first, on the shape's own envelope, so a
    // row its envelope alone proves says so and an envelope filter is tested at all.
    if (int32_t urc = MUB_feature_uncompress(1, shape, s->common.layer))
      return urc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(urc);
    if (int32_t erc = KxsNvelop(shape)) return MUB_map_shape_error_to_vyr(erc);
    own[0] = shape->minx, own[1] = shape->miny, own[2] = shape->maxx, own[3] = shape->maxy;
    if (int32_t rc = envelope_stage(s, shape->fid, own, row)) return rc;
    envelope = own;
  }
  if (row->size() < size_t(n)) row->assign(size_t(n), 0);
  int32_t* rows[1] = {row->data()};
  int32_t kept = 0;
  int64_t id = shape->fid;
  COMPRESSED_FEATURE* shapes[1] = {shape};
  const int32_t rc = db_spatial_test_shapes(1, shapes, envelope, 1, s->common.layer, group, rows, &kept, &id);
  if (rc == QO_CORE_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  if (rc != 0) return rc;
  if (kept == 0) return -1;
  if (results) std::copy(row->begin(), row->begin() + n, results);
  return 0;
}

int32_t shape_error(int32_t rc) { return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc; }

int32_t define_failure(DB_STREAM* s, DB_VYA* vya, const char* what) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, what, e.code);
  db_stream_set_dbms_error(s, &e);
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  switch (e.code) {
    case 904: return QO_COLUMN_NOEXIST;
    case 920: return QO_SQL_SYNTAX_ERROR;
    case 942: return QO_TABLE_NOEXIST;
    default: return QO_DB_IO_ERROR;
  }
}

bool points_kind(int32_t kind) { return kind == kKindPoints || kind == kKindIdPoints; }

// The search's index-row arrays laid out afresh for a batch of `rows`: the envelope's
// four numbers (a point's two) with their indicators; the feature ids go into the
// feature arrays.
void db_init_spix_array(OraSearchState& st, int32_t rows) {
  st.envelopes.assign(size_t(rows) * 4 * kSpixNumberSlot, 0);
  st.envelope_indicators.assign(size_t(rows) * 4, 0);
}

// The search columns from position a + 1 on (behind the query's when it has some): the
// envelope as numbers, the feature row into the stream's feature arrays, `rows` a batch.
int32_t S_bind_spatial_query_columns(DB_STREAM* s, DB_VYA* vya, OraSearchState& st, int32_t kind, int32_t rows,
                                     int32_t a) {
  OraFeatureArrays* f = s->sql_text.features;
  const QO_LAYER* l = s->common.layer;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "\nSpatial Select for Layer: %U.%U Id: %d\n",
                   l->owner, l->table_name, l->layer_id);
  int64_t grid[vyr::common::kGridLevels] = {};
  if (int rc = vyr::common::db_spix_grid_to_system(l, grid)) return rc;
  const int64_t window[4] = {s->filters.min_x, s->filters.min_y, s->filters.max_x, s->filters.max_y};
  const std::vector<int64_t> values = db_ora_grid_search_values(grid, window);
  st.values.assign(values.size(), std::vector<uint8_t>(kSpixNumberSlot, 0));
  for (size_t k = 0; k < values.size(); ++k) {
    db_int64_to_oracle_number(values[k], st.values[k].data());
    const std::string name = ":" + std::to_string(k + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), st.values[k].data(), kSpixNumberSlot, SQLT_VNU, nullptr, nullptr) != 0)
      return define_failure(s, vya, "S_bind_spatial_query_columns OCI Bind Error (%d).\n");
  }
  db_init_spix_array(st, rows);
  const char* error = "S_bind_spatial_query_columns OCI Define Error (%d).\n";
  if (points_kind(kind)) {
    // The feature id, and the point as the envelope's maximum corner.
    if (db_vya_define_by_pos(vya, a + 1, f->ids.data(), 8, SQLT_INT, f->indicators.data(), nullptr, nullptr) != 0)
      return define_failure(s, vya, error);
    for (int32_t k = 0; k < 2; ++k)
      if (db_vya_define_by_pos(vya, a + 2 + k, st.envelopes.data() + size_t(k) * rows * kSpixNumberSlot,
                               kSpixNumberSlot, SQLT_VNU, st.envelope_indicators.data() + size_t(k) * rows, nullptr,
                               nullptr) != 0)
        return define_failure(s, vya, error);
    return 0;
  }
  for (int32_t k = 0; k < 4; ++k)
    if (db_vya_define_by_pos(vya, a + 1 + k, st.envelopes.data() + size_t(k) * rows * kSpixNumberSlot,
                             kSpixNumberSlot, SQLT_VNU, st.envelope_indicators.data() + size_t(k) * rows, nullptr,
                             nullptr) != 0)
      return define_failure(s, vya, error);
  std::fill(f->points_indicators.begin(), f->points_indicators.end(), 0);
  std::fill(f->points_lengths.begin(), f->points_lengths.end(), 0);
  if (db_vya_define_by_pos(vya, a + 5, f->ids.data(), 8, SQLT_INT, f->indicators.data(), nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, a + 6, f->npoints.data(), 4, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, a + 7, f->entities.data(), 2, SQLT_INT, nullptr, nullptr, nullptr) != 0)
    return define_failure(s, vya, error);
  const int32_t points =
      f->locators ? db_vya_define_by_pos(vya, a + 8, f->locators, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB,
                                         f->points_indicators.data(), nullptr, nullptr)
                  : db_vya_define_by_pos(vya, a + 8, f->points.data(), f->sizes.points_bytes_per_row, SQLT_LBI,
                                         f->points_indicators.data(), f->points_lengths.data(),
                                         f->points_codes.data());
  if (points != 0 ||
      db_vya_define_by_pos(vya, a + 9, f->rowids.data(), kRowIdBytes, SQLT_CHR, nullptr, nullptr, nullptr) != 0)
    return define_failure(s, vya, error);
  // The id list's search reads an annotation layer's text past: its rows hand it out
  // from the query's own statement.
  if (kind == kKindIds && (s->common.layer->eflags & kLayerAnnotationText)) {
    st.anno_scratch.assign(size_t(rows) * kAnnoTextBytes, 0);
    if (db_vya_define_by_pos(vya, a + 10, st.anno_scratch.data(), kAnnoTextBytes, SQLT_CHR, nullptr, nullptr,
                             nullptr) != 0)
      return define_failure(s, vya, error);
  }
  return 0;
}

// Prepares the search in the stream's spatial statement and makes it the query
// statement, binds and defines all.
int32_t db_spatial_search_prepare(DB_STREAM* s, OraSearchState& st) {
  DB_VYA* vya = &s->filters.spatial_index[0];
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  OraSqlFetch* fetch = s->sql_text.fetch;
  vya->bind_count = 16 + s->sql_text.param_count + s->sql_text.lf_data_id_bound + db_stream_versioned_bind_count(s);
  vya->define_count = int32_t(fetch->columns.size()) + kSearchColumns;
  if (int32_t rc = db_stream_prepare_stmt(s, vya, st.sql.c_str())) return rc > 0 ? QO_DB_IO_ERROR : rc;
  s->fetch.current = vya;
  st.first_column = int32_t(fetch->columns.size());
  if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
  // The log file's data id, and a state's lineage, bound as the query's own statement
  // binds them.
  if (int32_t rc = db_stream_bind_query_ids(s, vya)) return rc;
  // The query's columns on the batch buffers, then the search's behind them.
  if (int32_t rc = db_execute_sql(s)) return rc;
  if (int32_t rc = S_bind_spatial_query_columns(s, vya, st, st.fetch_kind, fetch->array_size, st.first_column))
    return rc;
  st.active = true;
  return 0;
}

bool stale_cursor(const DB_XERR& x) {
  return std::find(std::begin(kStaleCursorCodes), std::end(kStaleCursorCodes), x.dbms_code) !=
         std::end(kStaleCursorCodes);
}

// The candidate's envelope of batch row `row` in system units; false for an undecodable
// number.
bool row_envelope(const OraSearchState& st, int32_t kind, int32_t rows, int32_t row, int64_t out[4]) {
  if (points_kind(kind)) {
    for (int32_t k = 0; k < 2; ++k)
      if (!db_oracle_number_to_int64(st.envelopes.data() + (size_t(k) * rows + size_t(row)) * kSpixNumberSlot,
                                     &out[k]))
        return false;
    out[2] = out[0], out[3] = out[1];
    return true;
  }
  for (int32_t k = 0; k < 4; ++k)
    if (!db_oracle_number_to_int64(st.envelopes.data() + (size_t(k) * rows + size_t(row)) * kSpixNumberSlot, &out[k]))
      return false;
  return true;
}

// A point layer's feature from its index row: one point at the envelope's corner.
int32_t S_copy_point_feature(DB_STREAM* s, int64_t fid, const int64_t envelope[4], COMPRESSED_FEATURE* shape) {
  const QO_LAYER* l = s->common.layer;
  if (!shape->coordref) shape->coordref = l->coordref;
  if (int32_t rc = vyr::common::db_spix_point_feature(l->eflags, fid, envelope[0], envelope[1], shape))
    return shape_error(rc);
  shape->minx = shape->maxx = envelope[0];
  shape->miny = shape->maxy = envelope[1];
  shape->derived[0] = shape->derived[1] = 0;
  shape->area_flag = shape->length_flag = 0;
  return 0;
}

// The next row of the search whose feature passes the filters.
int32_t S_fetch_next_layer_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  OraSearchState& st = *s->sql_text.search;
  OraSqlFetch* fetch = s->sql_text.fetch;
  OraFeatureArrays* f = s->sql_text.features;
  COMPRESSED_FEATURE* shape = target_shape(s, values);
  for (bool retried = false;;) {
    const bool first = !fetch->statement_run;
    int32_t rc = db_fetch_attr_row(s, values, indicators);
    if (rc == QO_DB_IO_ERROR && first && !retried && stale_cursor(s->common.xerr)) {
      // Once more on a statement prepared again.
      retried = true;
      vyr_xerr_clear(&s->common.xerr);
      if ((rc = db_spatial_search_prepare(s, st)) != 0) return rc;
      continue;
    }
    if (rc) return rc;
    const int32_t row = fetch->batch_row;
    if (row == 0) f->batch_rows = f->rows_left = fetch->batch_rows;
    int64_t envelope[4];
    if (!row_envelope(st, st.fetch_kind, fetch->array_size, row, envelope)) return QO_INVALID_DATA_TYPE;
    // The envelope alone rejects most candidates: no shape is copied for them.
    std::vector<int32_t> stage;
    if ((rc = envelope_stage(s, f->ids[size_t(row)], envelope, &stage)) == -1) continue;
    if (rc) return rc;
    rc = st.fetch_kind == kKindPoints ? S_copy_point_feature(s, f->ids[size_t(row)], envelope, shape)
                                      : db_copy_feature_row(s, row, shape);
    if (rc == 1) continue;  // no shape: no filter holds
    if (rc) return rc;
    if ((rc = S_test_row_against_filters(s, shape, envelope, &stage, results)) == -1) continue;
    if (rc) return rc;
    if (indicators && db_stream_fetches_features(s)) indicators[s->query.shape_column] = DB_IND_VALUE;
    return 0;
  }
}

}  // namespace

int32_t S_resolve_filter_layers(DB_STREAM* s, int16_t count, const QO_FILTER* filters) {
  DB_INSTANCE* inst = s->common.instance;
  for (int16_t k = 0; k < count; ++k) {
    const QO_FILTER& q = filters[k];
    if (!q.table[0]) continue;
    if (const QO_LAYER* l = s->common.layer) {
      // A filter on another layer's table has no place in this query.
      if (!db_equal_table_names(inst, q.table, l->owner, l->table_name)) return QO_WRONG_LAYER_OR_TABLE;
      continue;
    }
    QO_LAYER* l = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, s, q.table, q.column, nullptr, &l)) return rc;
    s->common.layer = l;
    vyr::core::wcopy(s->query.spatial_column, QO_LAYER_NAME_LEN, l->spatial_column);
  }
  return count > 0 && !s->common.layer ? QO_FILTER_WITHOUT_LAYER : 0;
}

int32_t S_fetch_row_shape(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results);

// The feature of the current row's id (select position `column`) into `shape`, from
// the feature rows of the list holding it; a new list of the batch's ids from this row
// when the current one does not hold it. 1 when the id has no feature.
int32_t S_copy_listed_feature(DB_STREAM* s, int32_t column, int64_t fid, COMPRESSED_FEATURE* shape) {
  OraFeatureArrays* f = s->sql_text.features;
  int32_t at = f ? db_feature_row_of(*f, fid) : -1;
  if (at < 0) {
    if (int32_t rc = db_prepare_feature_batch(s, column)) return rc;
    f = s->sql_text.features;
    int32_t rc = db_array_fetch_features(s);
    if (rc == 1403) return 1;
    if (rc) return rc;
    if ((at = db_feature_row_of(*f, fid)) < 0) return 1;
  }
  return db_copy_feature_row(s, at, shape);
}

OraSearchState::~OraSearchState() { MUB_comp_feature_free(&hidden); }

int32_t db_search_keep_query_parts(DB_STREAM* s, const std::u16string& select_text, const std::u16string& where_text,
                                   const std::u16string& order_text, const std::vector<std::u16string>& tables,
                                   bool plain) {
  try {
    if (!s->sql_text.search) s->sql_text.search = new OraSearchState;
    OraSearchState& st = *s->sql_text.search;
    st.select_text = select_text;
    st.where_text = where_text;
    st.order_text = order_text;
    st.tables = tables;
    st.plain = plain;
    st.logs_or_xml = false;
    st.extras_where.clear();
    st.logfile_subquery.clear();
    st.xml_tables.clear();
    st.active = false;
    st.from_text.clear();
    st.requery_shape_column = -1;
    st.requery_state_items = st.requery_whole_object = false;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_search_release(DB_STREAM* s) {
  delete s->sql_text.search;
  s->sql_text.search = nullptr;
}

bool db_stream_fetches_features(const DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  const OraSqlFetch* fetch = s->sql_text.fetch;
  const int16_t c = s->query.shape_column;
  return l && l->layer_id != -1 && db_feature_storage_kind(l->eflags) && s->fetch.query_kind && fetch && c >= 0 &&
         size_t(c) < fetch->columns.size() && c < fetch->reported && fetch->columns[size_t(c)].def.type == DB_CT_SHAPE;
}

bool db_stream_searches(DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  if (!l || !st || !s->filters.search_pending || s->filters.group.count <= 0 || !valid_window(s)) return false;
  // A log file's or XML search's rows without their shapes come by the id list.
  if (!st->plain && !(st->logs_or_xml && db_stream_fetches_features(s))) return false;
  if (!db_feature_storage_kind(l->eflags) || (l->eflags & kLayerWithoutGrid) || l->gsize1 <= 0) return false;
  // The search would bring an annotation text the feature rows do not carry yet.
  if (l->eflags & kLayerAnnotationText) return false;
  // A long value read in pieces cannot ride beside the points in one batch.
  const OraSqlFetch* fetch = s->sql_text.fetch;
  if (!fetch || s->fetch.long_columns || s->fetch.feature_table_joined) return false;
  // A state's rows are searched only where its read joins the grid candidates.
  if (s->sql_text.versioned && !db_stream_versioned_searches(s)) return false;
  for (const OraSqlFetch::Column& c : fetch->columns)
    if (c.define_type == SQLT_LBI || c.define_type == SQLT_LNG) return false;
  return true;
}

namespace {

// Whether a filtered query of a layer of the given native storage runs as one search:
// long values read by their keys and a query without the shape keep the query's own
// statement; a state's rows are searched where its read of the layer's table takes the
// window filter in each branch.
bool searches_native(DB_STREAM* s, int32_t storage) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  if (!l || l->layer_id == -1 || !(l->eflags & storage) || !l->coordref) return false;
  if (!st || !(st->plain || st->logs_or_xml) || !s->filters.search_pending || s->filters.group.count <= 0 ||
      !valid_window(s))
    return false;
  const OraSqlFetch* fetch = s->sql_text.fetch;
  const int16_t c = s->query.shape_column;
  const bool shape_selected = fetch && c >= 0 && size_t(c) < fetch->columns.size() && c < fetch->reported &&
                              fetch->columns[size_t(c)].def.type == DB_CT_SHAPE;
  if (s->fetch.long_columns || !(shape_selected || st->requery_shape_column >= 0)) return false;
  return !s->sql_text.versioned || db_stream_versioned_searches(s);
}

}  // namespace

bool db_stream_searches_sdo(DB_STREAM* s) {
  return searches_native(s, kSearchSdoStorage | kSearchTopologyStorage);
}

bool db_stream_searches_stgeom(DB_STREAM* s) { return searches_native(s, kSearchStgeomStorage); }

int32_t S_bind_state_lineage_values(DB_STREAM* s, DB_VYA* vya) {
  OraStreamVersioned* v = s->sql_text.versioned;
  if (!v) return 0;
  if (int32_t rc = db_versioned_each_lineage(*v, kBindStateLineage, [&](const char* name, uint8_t* value) -> int32_t {
        if (db_vya_bind_by_name(vya, name, value, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) == 0) return 0;
        return define_failure(s, vya, "S_bind_state_lineage_values OCI Bind Error (%d).\n");
      }))
    return rc;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "state_id: %I64d\nlineage_name: %I64d\n\n",
                   v->pair[0], v->pair[1]);
  return 0;
}

int32_t S_bind_sqltype_search_values(DB_STREAM* s, DB_VYA* vya, bool viewport) {
  // A state's read names the window twice: :gtype1 .. in its base branch, :gtype2 .. in
  // its adds branch.
  const bool versioned = s->sql_text.versioned != nullptr;
  if (int32_t rc = db_sqltype_bind_columns(s, vya, versioned ? 2 : 0, viewport)) return rc;
  return versioned ? S_bind_state_lineage_values(s, vya) : 0;
}

int32_t S_bind_stgeom_search_values(DB_STREAM* s, DB_VYA* vya) {
  OraSearchState& st = *s->sql_text.search;
  const QO_LAYER* l = s->common.layer;
  DB_INSTANCE* inst = s->common.instance;
  const int64_t system[4] = {s->filters.min_x, s->filters.min_y, s->filters.max_x, s->filters.max_y};
  double plane[4];
  if (int32_t kx = KxsEnvelopeToPlane(l->coordref, system, plane)) return MUB_map_shape_error_to_vyr(kx);
  // As doubles: the values are the plane's, not whole numbers, and the statement holds
  // them until its next execution. A state's read names the window again as :5 .. :8 in
  // its adds branch.
  const bool versioned = s->sql_text.versioned != nullptr;
  const size_t names = versioned ? 8 : 4;
  st.values.assign(4, std::vector<uint8_t>(sizeof(double), 0));
  for (size_t k = 0; k < 4; ++k) std::memcpy(st.values[k].data(), &plane[k], sizeof(double));
  for (size_t k = 0; k < names; ++k) {
    const std::string name = ":" + std::to_string(k + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), st.values[k % 4].data(), int32_t(sizeof(double)), SQLT_FLT, nullptr,
                            nullptr) != 0)
      return define_failure(s, vya, "S_bind_stgeom_search_values OCI Bind Error (%d).\n");
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Bind ST_GEOM   \t:%d %lf\t:%d %lf\t:%d %lf\t:%d %lf\n", 1,
                   plane[0], 2, plane[1], 3, plane[2], 4, plane[3]);
  return versioned ? S_bind_state_lineage_values(s, vya) : 0;
}

namespace {

// The kept parts of the query's own statement, as a search writes them: with a log file
// or XML searches, their condition, the log file's rows and the documents' tables.
// Outside a state, the name the query gives the layer's table, which a native kind's
// search reads it by (a state's read names the branches' aliases instead).
void take_query_parts(const DB_STREAM* s, const OraSearchState& st, OraSearchQuery* q) {
  if (!s->sql_text.versioned) q->table_alias = db_stream_layer_qualifier(s);
  q->select_text = st.select_text;
  q->where_text = st.where_text;
  q->order_by_text = st.order_text;
  q->tables = st.tables;
  q->joins = st.joins;
  if (st.logs_or_xml) {  // set only on a query that is not plain
    q->where_text = st.extras_where;
    q->logfile_subquery = st.logfile_subquery;
    q->xml_tables = st.xml_tables;
  }
}

}  // namespace

int32_t db_stream_stgeom_search(DB_STREAM* s) {
  OraSearchState& st = *s->sql_text.search;
  const QO_LAYER* l = s->common.layer;
  try {
    OraSearchQuery q;
    q.layer = l;
    q.storage = l->eflags;
    q.type_owner = s->common.instance->st_owner;
    const SPATIAL_FILTER_GROUP& g = s->filters.group;
    for (int16_t k = 0; k < g.count; ++k) q.envelope_order = q.envelope_order || g.filters[k].method == kEnvelopeOrderMethod;
    take_query_parts(s, st, &q);
    const bool versioned = s->sql_text.versioned != nullptr;
    if (versioned) {
      // The layer's table read in the state, each branch filtered by the window.
      OraGridJoin grid;
      grid.envelope_order = q.envelope_order;
      q.versioned = true;
      if (int32_t rc = S_add_versioned_tables(s, &grid, &q.versioned_from, &q.layer_alias, &q.versioned_aliases))
        return rc;
    }
    std::u16string sql;
    int32_t markers = 0;
    if (int32_t rc = db_spatial_search_build_sql(q, &sql, &markers)) return rc;
    st.sql.clear();
    if (int32_t n = db_sql_rewrite_placeholders(sql.c_str(), &st.sql); n < 0) return n;
    if (st.sql.empty()) st.sql = std::move(sql);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "Search SQL: << %U >>\n\n", st.sql.c_str());
    DB_VYA* vya = &s->filters.spatial_index[0];
    db_vya_free(vya);
    db_vya_init(s->common.instance, vya);
    OraSqlFetch* fetch = s->sql_text.fetch;
    vya->bind_count = (versioned ? 2 * kSearchWindowBinds + kStateLineageBinds : kSearchWindowBinds) +
                      s->sql_text.param_count + s->sql_text.lf_data_id_bound + db_stream_versioned_bind_count(s);
    vya->define_count = int32_t(fetch->columns.size());
    if (int32_t rc = db_stream_prepare_stmt(s, vya, st.sql.c_str())) return rc > 0 ? QO_DB_IO_ERROR : rc;
    s->fetch.current = vya;
    if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
    if (int32_t rc = db_stream_bind_query_ids(s, vya)) return rc;
    if (int32_t rc = S_bind_stgeom_search_values(s, vya)) return rc;
    fetch->restart();
    st.st_active = true;
    return db_execute_sql(s);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_sdo_search_failure(DB_STREAM* s, int32_t rc) {
  const OraSearchState* st = s->sql_text.search;
  if (rc != QO_DB_IO_ERROR || !st || !st->sdo_active) return rc;
  const int32_t code = s->common.xerr.dbms_code;
  if (code == kSdoNoSpatialIndex) return QO_SDO_INDEX_NOEXIST;
  const QO_LAYER* l = s->common.layer;
  if (code == kSdoGeodeticWindow && l && (l->layer_mask & kSearchGeodeticMask) && s->sdo &&
      (s->sdo->facts.tolerance[0] < 0.001 || s->sdo->facts.tolerance[1] < 0.001))
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                     "If the search shape is a Point, the sdo_tolerance specified for the data is less than the value "
                     "recommended by Oracle for geodetic data (%d)\n",
                     code);
  return rc;
}

bool db_stream_needs_shape_requery(const DB_STREAM* s, int32_t) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  if (!l || l->layer_id == -1 || !(l->eflags & (kSearchSdoStorage | kSearchTopologyStorage | kSearchStgeomStorage)) ||
      !st || st->requery_shape_column >= 0)
    return false;
  return s->filters.group.count > 0 && s->query.shape_column < 0 && s->sql_text.fetch;
}

int32_t S_requery_with_shape(DB_STREAM* s) {
  OraSearchState* st = s->sql_text.search;
  OraSqlFetch* f = s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  if (!st || !f || !l || st->from_text.empty() || st->select_text.empty()) return QO_FAILURE;
  try {
    // The layer's table as the query names it.
    const std::u16string qualifier = db_stream_layer_qualifier(s);
    // An ST_Geometry value comes whole with its points inline, in a state's derived table
    // taken apart with the row's ROWID and branch; an SDO_GEOMETRY value as its object,
    // a topology one as the object its get_geometry() makes.
    const bool st_value = (l->eflags & kSearchStgeomStorage) != 0;
    const OraStreamVersioned* v = s->sql_text.versioned;
    const bool derived = v && db_stream_versioned_from(s, v->layer_index) != nullptr;
    const bool st_whole = st_value && !derived;
    std::u16string items;
    DB_COLUMN_DEF rowid{};
    bool add_rowid = false;
    std::u16string rowid_name;
    bool rowid_int64 = false;
    if (f->rowid_column < 0 && db_stream_layer_rowid_column(s, &rowid_name, &rowid_int64)) {
      // The whole value's search columns place the row id themselves.
      if (!st_whole) items += u", " + qualifier + u"." + rowid_name;
      vyr::core::wcopy(rowid.name, DB_COLUMN_NAME_LEN, rowid_name.c_str());
      rowid.type = rowid_int64 ? DB_CT_INT64 : DB_CT_INTEGER;
      rowid.size = 4;
      add_rowid = true;
    }
    std::vector<std::u16string> reader;
    OraStgeomSearchColumns whole;
    if (st_whole) {
      if (int32_t rc = db_stgeom_append_search_columns(s, &items, true, qualifier, l->spatial_column, &whole))
        return rc;
      add_rowid = add_rowid && whole.rowid_added;
    } else if (st_value) {
      S_add_stgeom_state_columns(qualifier, l->spatial_column, &reader);
      for (const std::u16string& item : reader) items += u", " + item;
    } else if (l->eflags & kSearchTopologyStorage) {
      items += u", " + qualifier + u"." + l->spatial_column + u".get_geometry()";
    } else {
      items += u", " + qualifier + u"." + l->spatial_column;
    }
    if (int32_t rc = db_stream_versioned_qualify(s, &items)) return rc;
    const std::u16string select_text = st->select_text + items;
    const std::u16string sql = select_text + st->from_text;
    const int32_t shape_defines = st_whole ? 2 : st_value ? int32_t(reader.size()) : 1;
    const int32_t defines = int32_t(f->columns.size()) + (add_rowid ? 1 : 0) + shape_defines;
    if (int32_t rc = db_stream_reprepare_query(s, sql.c_str(), defines)) return rc > 0 ? QO_DB_IO_ERROR : rc;
    int32_t at = -1;
    if (st_whole) {
      // In select order: the row id, the value, its points.
      DB_COLUMN_DEF shape{}, points{};
      vyr::core::wcopy(shape.name, DB_COLUMN_NAME_LEN, l->spatial_column);
      shape.type = DB_CT_SHAPE;
      vyr::core::wcopy(points.name, DB_COLUMN_NAME_LEN, (std::u16string(l->spatial_column) + u".POINTS").c_str());
      points.type = DB_CT_BLOB;
      const int32_t first = int32_t(f->columns.size()), last = first + shape_defines + (add_rowid ? 1 : 0);
      for (int32_t k = first; k < last; ++k) {
        int32_t added = QO_INVALID_POINTER;
        if (add_rowid && k == whole.rowid_position) {
          if ((added = db_stream_fetch_append_column(s, rowid, SQLT_INT, 4)) >= 0) f->rowid_column = added;
        } else if (k == whole.shape_position) {
          added = at = db_stream_fetch_append_column(s, shape, SQLT_NTY, 0);
        } else if (k == whole.points_position) {
          added = db_stream_fetch_append_column(s, points, SQLT_BLOB, 8);
        }
        if (added < 0) return added;
      }
    } else {
      if (add_rowid) {
        const int32_t added = db_stream_fetch_append_column(s, rowid, SQLT_INT, 4);
        if (added < 0) return added;
        f->rowid_column = added;
      }
      if (st_value) {
        for (size_t k = 0; k < reader.size(); ++k) {
          DB_COLUMN_DEF item{};
          vyr::core::wcopy(item.name, DB_COLUMN_NAME_LEN, reader[k].c_str());
          // The points come inline with the row (defined with the other items as the
          // reader lays them out), the ROWID as text and the branch as an integer.
          const bool rowid_text = k == size_t(kStgeomReaderItems);
          item.type = k == 0 ? DB_CT_BLOB : rowid_text ? DB_CT_STRING : DB_CT_DOUBLE;
          const int32_t added = k == 0       ? db_stream_fetch_append_column(s, item, SQLT_BLOB, 8)
                                : rowid_text ? db_stream_fetch_append_column(s, item, SQLT_CHR, kStgeomRowIdBytes)
                                             : db_stream_fetch_append_column(s, item, SQLT_FLT, 8);
          if (added < 0) return added;
          if (k == 0) at = added;
        }
      } else {
        DB_COLUMN_DEF shape{};
        vyr::core::wcopy(shape.name, DB_COLUMN_NAME_LEN, l->spatial_column);
        shape.type = DB_CT_SHAPE;
        at = db_stream_fetch_append_column(s, shape, SQLT_NTY, 0);
        if (at < 0) return at;
      }
    }
    st->requery_shape_column = at;
    st->requery_whole_object = st_whole;
    st->requery_state_items = st_value && !st_whole;
    // The window search and a state's follow build on the new text.
    st->select_text = select_text;
    if (s->sql_text.versioned) db_stream_versioned_keep_statement(s, sql);
    s->sql_text.executed = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_sdo_search(DB_STREAM* s) {
  OraSearchState& st = *s->sql_text.search;
  const QO_LAYER* l = s->common.layer;
  // The column's srid and index dimensions, which the window takes, read once a layer.
  if (int32_t rc = db_sqltype_init_query(s, l)) return rc;
  OraSdoStream* sdo = s->sdo;
  try {
    const int64_t system[4] = {s->filters.min_x, s->filters.min_y, s->filters.max_x, s->filters.max_y};
    KxShape window = nullptr;
    if (int32_t kx = db_sdo_window_from_envelope(l, system, &window)) return MUB_map_shape_error_to_vyr(kx);
    sdo->filter_mode = 1;
    int32_t rc = db_sqltype_buffer_feature(s, l, window, 0);
    sdo->filter_mode = 0;
    KxShapeFree(window);
    if (rc != 0 && rc != QO_OUTSIDE_GEOGRAPHIC_RANGE) return rc;
    std::u16string sql;
    const bool viewport = db_sqltype_window_viewport(s);
    if (viewport)
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "spatialtype_spatial_query::geodetic layer query.\n");
    OraSearchQuery q;
    q.layer = l;
    q.storage = l->eflags;
    q.geodetic = viewport;
    take_query_parts(s, st, &q);
    const bool versioned = s->sql_text.versioned != nullptr;
    if (versioned) {
      // The layer's table read in the state, each branch filtered by its own window.
      OraGridJoin grid;
      q.versioned = true;
      if ((rc = S_add_versioned_tables(s, &grid, &q.versioned_from, &q.layer_alias, &q.versioned_aliases)) != 0)
        return rc;
    }
    int32_t markers = 0;
    if ((rc = db_spatial_search_build_sql(q, &sql, &markers)) != 0) return rc;
    st.sql.clear();
    if (int32_t n = db_sql_rewrite_placeholders(sql.c_str(), &st.sql); n < 0) return n;
    if (st.sql.empty()) st.sql = std::move(sql);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "Search SQL: << %U >>\n\n", st.sql.c_str());
    DB_VYA* vya = &s->filters.spatial_index[0];
    db_vya_free(vya);
    db_vya_init(s->common.instance, vya);
    OraSqlFetch* fetch = s->sql_text.fetch;
    const int32_t windows = versioned ? 2 : 1;
    vya->bind_count = windows * (kSearchWindowBinds + (viewport ? 1 : 0)) + (versioned ? kStateLineageBinds : 0) +
                      s->sql_text.param_count + s->sql_text.lf_data_id_bound + db_stream_versioned_bind_count(s);
    vya->define_count = int32_t(fetch->columns.size());
    if ((rc = db_stream_prepare_stmt(s, vya, st.sql.c_str())) != 0) return rc > 0 ? QO_DB_IO_ERROR : rc;
    s->fetch.current = vya;
    if ((rc = db_stream_set_parameter_values(s, vya)) != 0) return rc;
    // The log file's data id, and the lineage of the state's other tables, as the query's
    // own statement binds them.
    if ((rc = db_stream_bind_query_ids(s, vya)) != 0) return rc;
    if ((rc = S_bind_sqltype_search_values(s, vya, viewport)) != 0) return rc;
    fetch->restart();
    st.sdo_active = true;
    return db_sdo_search_failure(s, db_execute_sql(s));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_spatial_search(DB_STREAM* s) {
  OraSearchState& st = *s->sql_text.search;
  if (int32_t rc = db_init_feature_array(s)) return rc;
  try {
    OraSearchQuery q;
    q.layer = s->common.layer;
    q.storage = s->common.layer->eflags;
    const QO_LAYER* l = s->common.layer;
    st.fetch_kind = (l->eflags & kNotPointsOnly) ? kKindFeatures : kKindPoints;
    q.fetch_kind = st.fetch_kind;
    q.fetches_attributes = true;
    const SPATIAL_FILTER_GROUP& g = s->filters.group;
    // Rows in cell order where the subquery numbers each feature's cells; a points-only
    // layer's subquery is DISTINCT and has no row numbers to keep the first of.
    for (int16_t k = 0; k < g.count; ++k)
      q.envelope_order = q.envelope_order || (g.filters[k].method == kEnvelopeOrderMethod && !points_kind(q.fetch_kind));
    take_query_parts(s, st, &q);
    if (s->sql_text.versioned) {
      // The layer's table read in the state, its branches joined to the window's cells
      // (the same placeholders as the plain search's, bound the same way).
      OraGridJoin grid;
      grid.fetch_kind = q.fetch_kind;
      grid.envelope_order = q.envelope_order;
      q.versioned = true;
      if (int32_t rc = S_add_versioned_tables(s, &grid, &q.versioned_from, &q.layer_alias, &q.versioned_aliases))
        return rc;
    }
    int32_t markers = 0;
    std::u16string sql;
    if (int rc = db_spatial_search_build_sql(q, &sql, &markers)) return rc;
    // The client's markers as the query's own text numbers them.
    st.sql.clear();
    if (int32_t n = db_sql_rewrite_placeholders(sql.c_str(), &st.sql); n < 0) return n;
    if (st.sql.empty()) st.sql = std::move(sql);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "SQL: << %U >> \n", st.sql.c_str());
    return db_spatial_search_prepare(s, st);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t S_fetch_next_filtered_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  try {
    return S_fetch_row_shape(s, values, indicators, results);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t S_fetch_row_shape(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  const bool filters = s->filters.group.count > 0;
  OraSqlFetch* fetch = s->sql_text.fetch;
  const int16_t c = s->query.shape_column;
  if (OraSearchState* st = s->sql_text.search; st && st->requery_shape_column >= 0 && c < 0 && s->common.layer &&
                                                (s->common.layer->eflags & kSearchStgeomStorage)) {
    // The shape the re-query read goes into the stream's own record, tested there.
    const int32_t rc = st->requery_whole_object ? db_stgeom_copy_object_row(s, st->requery_shape_column, &st->hidden)
                                                : db_stgeom_copy_feature_row_at(s, st->requery_shape_column, &st->hidden);
    if (rc == 1) return filters ? -1 : 0;
    if (rc || !filters) return rc;
    std::vector<int32_t> stage;
    return S_test_row_against_filters(s, &st->hidden, nullptr, &stage, results);
  }
  if (const int32_t at = db_stream_st_object_column(s); at >= 0) {
    // An ST_Geometry value fetched whole: its shape from the object and its points.
    COMPRESSED_FEATURE* st_shape = values ? static_cast<COMPRESSED_FEATURE*>(values[c]) : nullptr;
    if (!st_shape) return 0;
    const int32_t rc = db_stgeom_copy_object_row(s, at, st_shape);
    if (rc == 1) {
      if (indicators) indicators[c] = DB_IND_NULL;
      return filters ? -1 : 0;
    }
    if (rc) return rc;
    if (indicators) indicators[c] = DB_IND_VALUE;
    if (!filters) return 0;
    std::vector<int32_t> stage;
    return S_test_row_against_filters(s, st_shape, nullptr, &stage, results);
  }
  if (db_stream_fetches_st_shapes(s)) {
    // An ST_Geometry layer's row carries its shape; filters are tested on it here.
    COMPRESSED_FEATURE* st_shape = values ? static_cast<COMPRESSED_FEATURE*>(values[c]) : nullptr;
    if (!st_shape) return 0;
    const int32_t rc = db_stgeom_copy_feature_row(s, st_shape);
    if (rc == 1) {
      if (indicators) indicators[c] = DB_IND_NULL;
      return filters ? -1 : 0;
    }
    if (rc) return rc;
    if (indicators) indicators[c] = DB_IND_VALUE;
    if (!filters) return 0;
    std::vector<int32_t> stage;
    return S_test_row_against_filters(s, st_shape, nullptr, &stage, results);
  }
  if (db_stream_fetches_sdo_shapes(s)) {
    // An SDO_GEOMETRY layer's row carries its shape as an object; its id is the row's.
    // The shape a re-query appended goes into the stream's own record, not the caller's.
    OraSearchState* st = s->sql_text.search;
    const bool own = st && st->requery_shape_column >= 0 && c < 0;
    COMPRESSED_FEATURE* sdo_shape = own ? &st->hidden : values ? static_cast<COMPRESSED_FEATURE*>(values[c]) : nullptr;
    const int64_t fid = db_array_row_id(s);
    const int32_t rc = S_copy_sqltype_feature(s, fid > 0 ? fid : 0, sdo_shape);
    if (rc) return rc;
    if (s->sdo->fetched_null) {
      if (indicators && !own) indicators[c] = DB_IND_NULL;
      return filters ? -1 : 0;
    }
    if (indicators && !own) indicators[c] = DB_IND_VALUE;
    if (!filters || !sdo_shape) return 0;
    std::vector<int32_t> stage;
    return S_test_row_against_filters(s, sdo_shape, nullptr, &stage, results);
  }
  if (!db_stream_fetches_features(s)) return 0;
  const int64_t fid = db_fetch_column_id(*fetch, c, fetch->batch_row);
  COMPRESSED_FEATURE* shape = values ? static_cast<COMPRESSED_FEATURE*>(values[c]) : nullptr;
  auto no_shape = [&] {
    if (indicators) indicators[c] = DB_IND_NULL;
    return filters ? -1 : 0;
  };
  if (fid <= 0 || !shape) return fid <= 0 ? no_shape() : 0;
  const int32_t rc = S_copy_listed_feature(s, c, fid, shape);
  if (rc == 1) return no_shape();
  if (rc) return rc;
  if (indicators) indicators[c] = DB_IND_VALUE;
  if (!filters) return 0;
  std::vector<int32_t> stage;
  return S_test_row_against_filters(s, shape, nullptr, &stage, results);
}

int32_t db_stream_search_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  try {
    return S_fetch_next_layer_row(s, values, indicators, results);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

constexpr int32_t kSearchNoData = 1403;
constexpr int32_t kSearchSqlCopied = 4095;

// The layer's table as the query names it, for the id list's condition.
std::u16string fid_list_qualifier(DB_STREAM* s, const OraSearchState& st) {
  const QO_LAYER* l = s->common.layer;
  DB_INSTANCE* inst = s->common.instance;
  for (const std::u16string& table : st.tables) {
    const std::u16string bare = table.substr(0, table.find(u' '));
    if (db_equal_table_names(inst, bare, l->owner, l->table_name)) return db_query_table_qualifier(inst, l, table.c_str());
  }
  return db_query_layer_qualifier(l);
}

// The query's own statement for the list: the layer table's index hint, the client's
// columns and the rows' feature id, the query's tables and conditions, the list, and
// the order. In a state's read the feature id is the layer table's derived table's.
int32_t S_fid_list_query_text(DB_STREAM* s, const OraSearchState& st, bool with_list, std::u16string* out) {
  const QO_LAYER* l = s->common.layer;
  const std::u16string qualifier = fid_list_qualifier(s, st);
  std::u16string column = qualifier + u"." + l->spatial_column;
  if (int32_t rc = db_stream_versioned_qualify(s, &column)) return rc;
  const std::u16string index = vyr::core::widen(std::to_string(l->layer_id));
  std::u16string sql = u"SELECT /*+ INDEX(" + std::u16string(l->table_name) + u" A" + index + u"_IX1) */ " +
                       (st.select_text.size() > 7 ? st.select_text.substr(7) : std::u16string()) + u", " + column +
                       st.fid_list_from;
  if (with_list) {
    sql += st.fid_list_where ? u" and " : u" where ";
    sql += column + u" in (";
    for (size_t k = 0; k < st.fid_list.size(); ++k)
      sql += (k ? u", :fid" : u" :fid") + vyr::core::widen(std::to_string(k));
    sql += u")";
  }
  *out = sql + st.fid_list_tail;
  return 0;
}

// The query's statement prepared again with the list (or, when the road is left,
// without it); the feature id defined behind the client's columns once.
int32_t S_prepare_fid_list_query(DB_STREAM* s, OraSearchState& st, bool with_list) {
  OraSqlFetch* fetch = s->sql_text.fetch;
  s->fetch.current = &s->fetch.query[0];
  std::u16string sql;
  if (int32_t rc = S_fid_list_query_text(s, st, with_list, &sql)) return rc;
  const int32_t added = st.fid_list_id_column >= 0 ? 0 : 1;
  if (int32_t rc = db_stream_reprepare_query(s, sql.c_str(), int32_t(fetch->columns.size()) + added,
                                             with_list ? int32_t(st.fid_list.size()) : 0))
    return rc > 0 ? QO_DB_IO_ERROR : rc;
  if (st.fid_list_id_column < 0) {
    DB_COLUMN_DEF id{};
    vyr::core::wcopy(id.name, DB_COLUMN_NAME_LEN, s->common.layer->spatial_column);
    id.type = DB_CT_INT64;
    id.size = 8;
    const int32_t at = db_stream_fetch_append_column(s, id, SQLT_INT, 8);
    if (at < 0) return at;
    st.fid_list_id_column = at;
  }
  DB_VYA* vya = db_stream_query_statement(s);
  if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
  if (int32_t rc = db_stream_bind_query_ids(s, vya)) return rc;
  if (with_list) {
    // By address: a later list only rewrites the array.
    for (size_t k = 0; k < st.fid_list.size(); ++k) {
      const std::string name = ":fid" + std::to_string(k);
      if (db_vya_bind_by_name(vya, name.c_str(), &st.fid_list[k], 8, SQLT_INT, nullptr, nullptr) != 0)
        return define_failure(s, vya, "S_requery_by_fid_list OCI Bind Error (%d).\n");
    }
  }
  return db_execute_sql(s);
}

// The list's rows are read from the first again: the statement runs with the list.
void S_requery_by_fid_list(DB_STREAM* s, OraSearchState& st) {
  OraSqlFetch* f = s->sql_text.fetch;
  f->restart();
  st.fid_list_requeried = true;
}

// The search statement: prepared in the stream's spatial statement, its cells and
// window bound, its columns on the feature arrays.
int32_t S_prepare_fid_list_search(DB_STREAM* s, OraSearchState& st) {
  DB_VYA* vya = &s->filters.spatial_index[0];
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  vya->bind_count = 16 + db_stream_versioned_bind_count(s);
  vya->define_count = kSearchColumns + 1;
  if (int32_t rc = db_stream_prepare_stmt(s, vya, st.sql.c_str())) return rc > 0 ? QO_DB_IO_ERROR : rc;
  // A state's search binds its lineage as the query's own statement does.
  if (int32_t rc = S_bind_state_select(s, vya)) return rc;
  if (int32_t rc = S_bind_spatial_query_columns(s, vya, st, st.fid_list_kind, s->sql_text.features->sizes.rows, 0))
    return rc;
  st.search_run = false;
  st.search_batch_rows = st.search_row = 0;
  st.search_rows_total = 0;
  st.search_last = 0;
  return 0;
}

// A failed search fetch as the list answers it: the DBMS error on the stream, the
// search text logged and kept in the extended error; -37 for a missing table, -409 as
// it comes, else -51.
int32_t fid_list_fetch_failure(DB_STREAM* s, OraSearchState& st, DB_VYA* vya, int32_t rc) {
  DB_INSTANCE* inst = s->common.instance;
  int32_t code = rc;
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
    code = QO_DB_IO_ERROR;
  } else {
    s->common.xerr = inst->common.xerr;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_get_spix_fidlist Fetch Error\n\n");
  if (!st.sql.empty()) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Expression:\n << %U >>\n\n", st.sql.c_str());
    const size_t n = std::min<size_t>(st.sql.size(), kSearchSqlCopied);
    std::copy(st.sql.begin(), st.sql.begin() + std::ptrdiff_t(n), s->common.xerr.text);
    s->common.xerr.text[n] = 0;
  }
  db_vya_free(vya);
  db_vya_init(inst, vya);
  st.search_last = QO_NO_MORE_ROWS;
  return code == QO_DB_CONNECTION_LOST ? code : QO_DB_IO_ERROR;
}

// The next batch of the search; its first runs the statement, once more on a statement
// prepared again when the server no longer knows the cursor.
int32_t db_array_fetch_spix_recs(DB_STREAM* s, OraSearchState& st) {
  OraFeatureArrays* f = s->sql_text.features;
  DB_VYA* vya = &s->filters.spatial_index[0];
  const int32_t rows = f->sizes.rows;
  int32_t rc;
  if (!st.search_run) {
    rc = db_vya_execute_stmt(vya, rows, kExecDefault);
    if (rc < 0 && stale_cursor(s->common.instance->common.xerr)) {
      vyr_xerr_clear(&s->common.instance->common.xerr);
      if (int32_t prc = S_prepare_fid_list_search(s, st)) return prc;
      rc = db_vya_execute_stmt(vya, rows, kExecDefault);
    }
    st.search_run = true;
  } else {
    rc = db_vya_fetch(vya, rows);
  }
  if (rc != 0 && rc != kSearchNoData) return fid_list_fetch_failure(s, st, vya, rc);
  st.search_batch_rows = int32_t(vya->row_count - st.search_rows_total);
  st.search_rows_total = vya->row_count;
  st.search_row = 0;
  st.search_last = rc == kSearchNoData ? kSearchNoData : 0;
  f->batch_rows = f->rows_left = st.search_batch_rows;
  return 0;
}

// The exact tests on the list's fetched shapes: an id whose shape fails every filter
// becomes -1; the ids that pass are written into the bound list, zeros behind them.
// Returns the number that pass, or a code.
int32_t S_test_fetched_shapes(DB_STREAM* s, OraSearchState& st) {
  int32_t passed = 0;
  for (OraSearchState::FidListEntry& e : st.entries) {
    int32_t rc = points_kind(st.fid_list_kind) ? S_copy_point_feature(s, e.fid, e.envelope, &st.hidden)
                                               : db_copy_feature_row(s, e.row, &st.hidden);
    if (rc == 1) {
      e.fid = -1;  // no shape: no filter holds
      continue;
    }
    if (rc) return rc;
    rc = S_test_row_against_filters(s, &st.hidden, e.envelope, &e.results, nullptr);
    if (rc == -1) {
      e.fid = -1;
      continue;
    }
    if (rc) return rc;
    st.fid_list[size_t(passed++)] = e.fid;
  }
  std::fill(st.fid_list.begin() + passed, st.fid_list.end(), 0);
  return passed;
}

// The list's entry of a query row's id: its filters' results, and, when the query
// selects the shape, its feature from the search's batch into the caller's shape record.
// The entry is looked for from the last one found, then from the top once, so rows in
// the query's own order and rows sharing an id (joins) find theirs. -4 when the list
// does not hold the id (or it failed the shape test): the row does not come.
int32_t S_next_fid_list_feature(DB_STREAM* s, int64_t id, void** values, int16_t* indicators, int32_t* results) {
  OraSearchState& st = *s->sql_text.search;
  const size_t count = st.entries.size();
  if (id <= 0 || count == 0) return QO_NO_MORE_ROWS;
  const size_t from = st.fid_list_read < count ? st.fid_list_read : 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = (from + k) % count;
    OraSearchState::FidListEntry& e = st.entries[at];
    if (e.fid != id) continue;
    st.fid_list_read = at;
    if (db_stream_fetches_features(s)) {
      const int16_t c = s->query.shape_column;
      if (COMPRESSED_FEATURE* shape = values ? static_cast<COMPRESSED_FEATURE*>(values[c]) : nullptr) {
        // The batch the list came from is still in the feature arrays: the list never
        // spans two batches, and the query's rows are read before the next is fetched.
        const int32_t rc = points_kind(st.fid_list_kind) ? S_copy_point_feature(s, e.fid, e.envelope, shape)
                                                         : db_copy_feature_row(s, e.row, shape);
        if (rc == 1) return QO_NO_MORE_ROWS;  // it passed with a shape; none now is no row
        if (rc) return rc;
      }
      if (indicators) indicators[c] = DB_IND_VALUE;
    }
    const int16_t n = s->filters.group.count;
    if (results && n > 0) std::copy(e.results.begin(), e.results.begin() + n, results);
    return 0;
  }
  return QO_NO_MORE_ROWS;
}

// The query's next row whose feature id is one of the list's that passed, with the
// filters' results of that id (and its shape); a new list when these rows are used up.
int32_t S_fetch_attribute_row_for_fid(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  OraSearchState& st = *s->sql_text.search;
  for (;;) {
    if (st.fid_list_requeried) {
      const int32_t rc = db_fetch_attr_row(s, values, indicators);
      if (rc == 0) {
        // The row's feature is one of the list's: its filters' results go with it.
        const int64_t id = db_array_row_id(s);
        const int32_t frc = S_next_fid_list_feature(s, id, values, indicators, results);
        if (frc == QO_NO_MORE_ROWS) continue;
        return frc;
      }
      if (rc != QO_NO_MORE_ROWS) return rc;
      st.fid_list_requeried = false;
    }
    if (int32_t rc = db_get_spix_fidlist(s)) return rc;
    const int32_t passed = S_test_fetched_shapes(s, st);
    if (passed < 0) return passed;
    if (passed == 0) continue;
    st.fid_list_read = 0;
    S_requery_by_fid_list(s, st);
  }
}

}  // namespace

bool db_stream_searches_fid_list(DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  if (!l || l->layer_id == -1 || !st || st->fid_list_from.empty() || !s->filters.search_pending ||
      s->filters.group.count <= 0 || !valid_window(s) || !s->sql_text.fetch)
    return false;
  if (!db_feature_storage_kind(l->eflags) || (l->eflags & kLayerWithoutGrid) || l->gsize1 <= 0) return false;
  // The list's search reads an annotation layer's text past, so shapes handed out from
  // it would lose their text: such a query's rows are tested with their own features.
  if (db_stream_fetches_features(s) && (l->eflags & kLayerAnnotationText)) return false;
  // A state's rows are searched where its read of the layer's table joins the grid
  // candidates.
  return !s->sql_text.versioned || db_stream_versioned_searches(s);
}

int32_t db_stream_fid_list_search(DB_STREAM* s) {
  OraSearchState& st = *s->sql_text.search;
  const QO_LAYER* l = s->common.layer;
  if (int32_t rc = db_init_feature_array(s)) return rc;
  try {
    // A points-only layer's index rows are its features, unless the query itself reads
    // the feature table.
    st.fid_list_kind = (l->eflags & kNotPointsOnly) || s->fetch.feature_table_joined ? kKindIds : kKindIdPoints;
    OraSearchQuery q;
    q.layer = l;
    q.storage = l->eflags;
    q.fetch_kind = st.fid_list_kind;
    const SPATIAL_FILTER_GROUP& g = s->filters.group;
    for (int16_t k = 0; k < g.count; ++k)
      q.envelope_order = q.envelope_order || (g.filters[k].method == kEnvelopeOrderMethod && !points_kind(q.fetch_kind));
    if (s->sql_text.versioned) {
      // The layer's table read in the state, its branches joined to the window's cells:
      // the list's ids are the state's features in the window. The query's other
      // tables and conditions restrict the re-query, which reads the state as well.
      OraGridJoin grid;
      grid.fetch_kind = q.fetch_kind;
      grid.envelope_order = q.envelope_order;
      std::vector<std::u16string> from, aliases;
      if (int32_t rc = S_add_versioned_tables(s, &grid, &from, &q.layer_alias, &aliases)) return rc;
      const int32_t at = s->sql_text.versioned->layer_index;
      if (at < 0 || size_t(at) >= from.size()) return QO_OPERATION_NOT_AVAILABLE;
      q.versioned = true;
      q.versioned_from = {from[size_t(at)]};
      q.versioned_aliases = {q.layer_alias};
    }
    int32_t markers = 0;
    if (int rc = db_spatial_search_build_sql(q, &st.sql, &markers)) return rc;
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "Search SQL: << %U >>\n\n", st.sql.c_str());
    if (int32_t rc = S_prepare_fid_list_search(s, st)) return rc;
    st.fid_list.assign(size_t(s->sql_text.features->sizes.rows), 0);
    st.entries.clear();
    st.fid_list_requeried = false;
    if (int32_t rc = S_prepare_fid_list_query(s, st, true)) return rc;
    st.fid_list_active = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

bool db_stream_scans_feature_ids(DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  return l && l->layer_id != -1 && db_feature_storage_kind(l->eflags) && st && !st->fid_list_from.empty() &&
         s->filters.group.count > 0 && s->sql_text.fetch && !db_stream_fetches_features(s) &&
         !db_stream_searches_fid_list(s);
}

int32_t db_stream_feature_id_scan(DB_STREAM* s) {
  OraSearchState& st = *s->sql_text.search;
  if (int32_t rc = db_init_feature_array(s)) return rc;
  st.fid_list_active = false;
  st.fid_list_requeried = false;
  try {
    if (int32_t rc = S_prepare_fid_list_query(s, st, false)) return rc;
    st.fid_scan_active = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_feature_id_scan_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  OraSearchState& st = *s->sql_text.search;
  try {
    for (;;) {
      if (int32_t rc = db_fetch_attr_row(s, values, indicators)) return rc;
      const int64_t fid = db_array_row_id(s);
      if (fid <= 0) continue;  // no shape: no filter holds
      int32_t rc = S_copy_listed_feature(s, st.fid_list_id_column, fid, &st.hidden);
      if (rc == 1) continue;
      if (rc) return rc;
      std::vector<int32_t> stage;
      if ((rc = S_test_row_against_filters(s, &st.hidden, nullptr, &stage, results)) == -1) continue;
      return rc;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_fid_list_leave(DB_STREAM* s) {
  OraSearchState* st = s->sql_text.search;
  if (!st || !st->fid_list_active) return 0;
  st->fid_list_active = false;
  st->fid_list_requeried = false;
  DB_VYA* vya = &s->filters.spatial_index[0];
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  try {
    return S_prepare_fid_list_query(s, *st, false);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_get_spix_fidlist(DB_STREAM* s) {
  vyr_xerr_clear(&s->common.xerr);
  OraSearchState& st = *s->sql_text.search;
  if (st.search_last == QO_NO_MORE_ROWS) return QO_NO_MORE_ROWS;
  st.entries.clear();
  try {
    for (;;) {
      if (st.search_row >= st.search_batch_rows) {
        if (!st.entries.empty()) return 0;
        if (st.search_last == kSearchNoData) {
          st.search_last = QO_NO_MORE_ROWS;
          return QO_NO_MORE_ROWS;
        }
        if (int32_t rc = db_array_fetch_spix_recs(s, st)) return rc;
        continue;
      }
      const int32_t row = st.search_row++;
      OraSearchState::FidListEntry e;
      if (!row_envelope(st, st.fid_list_kind, s->sql_text.features->sizes.rows, row, e.envelope))
        return QO_INVALID_DATA_TYPE;
      e.fid = s->sql_text.features->ids[size_t(row)];
      e.row = row;
      // The envelope alone rejects most candidates: their shapes are not looked at.
      const int32_t rc = envelope_stage(s, e.fid, e.envelope, &e.results);
      if (rc == -1) continue;
      if (rc) return rc;
      st.entries.push_back(std::move(e));
      if (st.entries.size() >= st.fid_list.size()) return 0;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

bool db_stream_reads_features_only(DB_STREAM* s, int32_t log_descriptor) {
  const QO_LAYER* l = s->common.layer;
  const OraSearchState* st = s->sql_text.search;
  const OraSqlFetch* fetch = s->sql_text.fetch;
  // An annotation layer's text is not among the feature query's columns.
  if (!l || l->layer_id == -1 || !db_feature_storage_kind(l->eflags) || (l->eflags & kLayerAnnotationText) ||
      s->filters.group.count <= 0 || !st ||
      !st->plain || st->tables.size() != 1 || !st->where_text.empty() || !st->order_text.empty() || !fetch)
    return false;
  // The shape alone: no other column, nothing the rows would be logged or locked by.
  if (fetch->columns.size() != 1 || s->query.shape_column != 0 || !db_stream_fetches_features(s)) return false;
  if (s->sql_text.versioned || s->fetch.long_columns || log_descriptor > 0 || s->archive.auto_log > 0) return false;
  return !(s->row_locks && s->row_locks->enabled);
}

int32_t db_fetch_array_feature_row(DB_STREAM* s, int64_t* row_id, int16_t* indicators, void** values,
                                   int32_t* results) {
  if (row_id) *row_id = -1;
  OraFeatureArrays* f = s->sql_text.features;
  auto* shape = values ? static_cast<COMPRESSED_FEATURE*>(values[0]) : nullptr;
  if (!f || !f->features_only || !shape) return QO_INVALID_POINTER;
  try {
    for (;;) {
      if (f->rows_left == 0) {
        const int32_t rc = db_array_fetch_features(s);
        if (rc == 1403) return QO_NO_MORE_ROWS;
        if (rc) return rc;
        if (f->rows_left == 0) return QO_NO_MORE_ROWS;
      }
      int32_t rc = db_copy_feature_row(s, -1, shape);
      if (rc == 1) continue;  // no shape: no filter holds
      if (rc) return rc;
      std::vector<int32_t> stage;
      if ((rc = S_test_row_against_filters(s, shape, nullptr, &stage, results)) == -1) continue;
      if (rc) return rc;
      if (indicators) indicators[0] = DB_IND_VALUE;
      if (row_id) *row_id = shape->fid;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t S_alloc_filter_results(int16_t count, QO_FILTER* filters, SPATIAL_SEARCH_RECORD** records) {
  *records = nullptr;
  if (int32_t rc = db_spatial_filters_make(count, filters, records)) {
    db_spatial_filters_free(count, filters, *records);
    *records = nullptr;
    return rc;
  }
  return 0;
}

int32_t db_stream_fid_list_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* results) {
  try {
    return S_fetch_attribute_row_for_fid(s, values, indicators, results);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                                      int32_t option) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_PARAM_VALUE;
  if (int32_t rc = S_resolve_filter_layers(stream, count, filters)) return rc;  // the old filters stay
  SPATIAL_SEARCH_RECORD* records = nullptr;
  if (int32_t rc = S_alloc_filter_results(count, filters, &records)) return rc;
  // The old filters stay until the new ones are made.
  SPATIAL_FILTER_GROUP& g = stream->filters.group;
  if (g.records) db_spatial_filters_free(g.count, g.filters, g.records);
  g = SPATIAL_FILTER_GROUP{count, count > 0 ? filters : nullptr, option == 1 ? 1 : 0, records};
  OraStreamFilterSet& f = stream->filters;
  if (envelope && envelope[0] <= envelope[2] && envelope[1] <= envelope[3]) {
    f.min_x = envelope[0], f.min_y = envelope[1], f.max_x = envelope[2], f.max_y = envelope[3];
    f.search_pending = count > 0 ? 1 : 0;
  } else {
    f.min_x = f.min_y = INT64_MAX;
    f.max_x = f.max_y = 0;
    f.search_pending = 0;
  }
  return 0;
}

}  // extern "C"
