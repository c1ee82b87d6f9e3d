/*
 * Turns extent requests into integer grid cells and back, and reads one table through a work
 * stream of its own. db_extent_grid lays out the bounds with zeroed counters, and
 * db_extent_grid_cells later pairs those counters with bounds in plane units.
 * ExtentWorkStream::run opens the work stream, builds and executes a query, passes each row to a
 * callback and closes the stream again.
 */
#include "vyr/common/extent_work.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vyr/common/column_numbers.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/row_pointers.h"

namespace vyr::common {

// A NULL column counts as 0 and its value buffer isn't read.
int64_t db_extent_int(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : db_column_int_value(d.type, v);
}

double db_extent_real(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : db_column_real_value(d.type, v);
}

int db_extent_grid(const std::vector<const QO_LAYER*>& layers, int32_t count, const DB_EXTENT_REQUEST* extents,
                   ExtentGrid* grid) {
  // Starts inverted, so the first layer's bounds replace it and later layers can only widen it.
  double overall[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, -DB_ENVELOPE_EMPTY_MIN, -DB_ENVELOPE_EMPTY_MIN};
  for (const QO_LAYER* l : layers) {
    overall[0] = std::min(overall[0], l->minx), overall[1] = std::min(overall[1], l->miny);
    overall[2] = std::max(overall[2], l->maxx), overall[3] = std::max(overall[3], l->maxy);
  }
  // Needs at least one layer. The first layer's coordinate reference serves all requests and the
  // conversion back, so grid->ref must outlive the grid's use.
  const KxCoordRef* ref = layers.front()->coordref;
  if (!ref) return QO_INVALID_PARAM_VALUE;
  grid->ref = ref;
  grid->sys.assign(size_t(count), {});
  grid->bounds.clear();
  grid->first.assign(size_t(count), 0);
  for (int32_t k = 0; k < count; ++k) {
    double env[4] = {extents[k].minx, extents[k].miny, extents[k].maxx, extents[k].maxy};
    // A whole-layer request takes the joined extent of the layers in place of its own numbers.
    if (db_extent_request_is_whole(extents[k])) std::memcpy(env, overall, sizeof env);
    if (int32_t rc = KxsEnvelopeToSystem(ref, env, grid->sys[size_t(k)].data())) return MUB_map_shape_error_to_vyr(rc);
    // Records where this request's cells begin in the flat list: a 2 by 2 request followed by a 1
    // by 1 one gives first values 0 and 4, with five bounds.
    grid->first[size_t(k)] = grid->bounds.size();
    for (const ExtentCell& c : db_extent_cells(grid->sys[size_t(k)].data(), extents[k].nx, extents[k].ny))
      grid->bounds.push_back(c);
  }
  // Sized after the last request, so both counters run parallel to bounds and share its index.
  grid->features.assign(grid->bounds.size(), 0);
  grid->points.assign(grid->bounds.size(), 0);
  return 0;
}

int db_extent_grid_cells(const ExtentGrid& grid, std::vector<DB_EXTENT_CELL>* out) {
  out->assign(grid.bounds.size(), DB_EXTENT_CELL{});
  for (size_t c = 0; c < grid.bounds.size(); ++c) {
    double p[4];
    if (int32_t rc = KxsEnvelopeToPlane(grid.ref, grid.bounds[c].data(), p))
      return MUB_map_shape_error_to_vyr(rc);
    (*out)[c] = {p[0], p[1], p[2], p[3], grid.features[c], grid.points[c]};
  }
  return 0;
}

ExtentWorkStream::ExtentWorkStream(DB_STREAM* caller, std::function<int(DB_STREAM** out)> open, bool plain_select)
    : caller_(caller), open_(std::move(open)), plain_select_(plain_select) {}

ExtentWorkStream::~ExtentWorkStream() { close(); }

// Runs one SELECT over one table and calls row for each fetched row. The pointers given to the
// callback are reused by the next fetch and freed at the end, so it must copy what it wants to
// keep.
int ExtentWorkStream::run(const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, const ExtentTableRead& t,
                          const std::vector<std::u16string>& columns, const int64_t* envelope,
                          const ExtentRowFn& row) {
  close();
  if (int rc = open_(&work_)) return rc;
  // Remembered so that close can tell this borrowed layer from one the stream came to hold
  // otherwise.
  layer_ = t.layer;
  ::common_state(work_)->layer = t.layer;
  std::vector<const VYRWCHAR*> cols;
  for (const std::u16string& c : columns) cols.push_back(c.c_str());
  const VYRWCHAR* table = t.written.c_str();
  DB_QUERYINFO info = *query;
  // The copied query is narrowed to this table and these columns. The names are borrowed from t
  // and columns, which must live until the stream is closed.
  info.table_count = 1, info.tables = &table;
  info.column_count = int16_t(cols.size()), info.columns = cols.data();
  if (plain_select_) {
    info.order = nullptr, info.prefix = nullptr, info.postfix = nullptr;
    info.join_count = 0, info.joins = nullptr, info.paginate = 0;
  }
  DB_STATE_SELECT one{};
  // Works on a copy, so the caller's table entry keeps its own column list.
  DB_STATE_SELECT_TABLE entry = t.entry;
  if (ss && t.versioned) {
    one = *ss;
    entry.column_count = int16_t(t.entry_columns.size());
    entry.columns = t.entry_columns.data();
    one.table_count = 1, one.tables = &entry;
  }
  // The primary filter goes into the statement as it is built; the grid search of a
  // binary layer is asked for once the query has its layer.
  int rc = 0;
  if (envelope) rc = DB_stream_set_spatial_constraints(work_, 0, nullptr, envelope, 0);
  if (rc == 0) rc = DB_stream_init_query_layer(work_, &info, ss && t.versioned ? &one : nullptr, nullptr, t.layer);
  if (rc == 0 && envelope) rc = DB_stream_set_spatial_constraints(work_, 0, nullptr, envelope, 0);
  if (rc == 0) rc = DB_stream_describe_sql(work_, nullptr, &count_, &defs_, nullptr, nullptr);
  // The callback finds values by position, so a description with another number of columns is
  // refused.
  if (rc == 0 && count_ != int16_t(columns.size())) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) {
    // Row buffers are laid out from the described columns, so this has to follow the describe and
    // precede the execute, which receives them.
    const int32_t made = MUB_allocate_row_pointers(count_, defs_, &values_);
    if (made != 0) rc = made == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : made;
  }
  std::vector<int16_t> ind(size_t(count_ > 0 ? count_ : 1), DB_IND_NULL);
  if (rc == 0) rc = DB_stream_execute_query(work_, 0, 0, nullptr, values_);
  while (rc == 0) {
    if ((rc = DB_stream_fetch_row(work_, 0, values_, ind.data(), nullptr, nullptr)) != 0) break;
    row(defs_, values_, ind.data());
  }
  // Running out of rows is the normal end of the loop, not a failure.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The error details live in the work stream's state, so they are copied to the caller before
  // close frees it.
  if (rc != 0) ::common_state(caller_)->xerr = ::common_state(work_)->xerr;
  // The work stream points into this call's records: it goes before they do.
  close();
  return rc;
}

// May be called repeatedly, since each pointer is nulled once released. The row values go first
// because freeing them needs count_ and defs_.
void ExtentWorkStream::close() {
  if (values_) MUB_free_row_pointers(count_, defs_, values_);
  values_ = nullptr;
  std::free(defs_);
  defs_ = nullptr;
  count_ = 0;
  if (work_) {
    // The table's layer is the layer cache's record.
    if (::common_state(work_)->layer == layer_) ::common_state(work_)->layer = nullptr;
    DB_stream_free(work_);
    std::free(work_);
    work_ = nullptr;
  }
  layer_ = nullptr;
}

}  // namespace vyr::common
