// The whole grid index of a binary layer: its rebuild from the feature table (by
// envelopes, or by shapes with the layer mask's shape-exact bit), the grid sizes proposed
// for a layer, and the statistics of how the index is filled.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "stream/mss_grid_index.h"
#include "vyr/common/feature_points.h"
#include "vyr/common/grid_stats.h"
#include "vyr/common/layer_point_grid.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "connection/mss_exec.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/layer.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kWkbPoints = 0x2000000;
// One number sets the reader's rowset, the batch limit and the insert array. SpixInserter flushes
// when its buffered count reaches it, so the array size and the flush limit must stay equal.
constexpr int32_t kRebuildRows = kSpixArrayRows;
constexpr int32_t kRebuildProgressEvery = 500;
constexpr int32_t kRebuildCommitEvery = 10000;
constexpr int32_t kStatsRows = 100;
constexpr int32_t kNoGridSize = -1;


// The value is narrowed to int because the formats print it with %d; a format without a conversion
// ignores it. The flush makes each message appear while the rebuild is still running.
void progress(int silent, const char* format, int64_t value = 0) {
  if (silent) return;
  std::printf(format, static_cast<int>(value));
  std::fflush(stdout);
}

// A layer coordinate in system units; an empty envelope keeps its values unconverted.
int64_t to_system(double value, double origin, double units) {
  // Adding 0.5 before the cast rounds an offset at or above the origin to the nearest unit: value
  // 12.5, origin 10 and 3 units give 7.5, then 8.0, stored as 8.
  return static_cast<int64_t>((value - origin) * units + 0.5);
}

// The envelope is ordered min x, min y, max x, max y. points is filled only for the sparse read;
// otherwise the statement does not select it and it stays 0.
struct FeatureRow {
  int64_t fid;
  int32_t points;
  int64_t envelope[4];
};

// One batch of f<n> rows from the reader; the reader's first row is current on entry.
int read_batch(vyr::odbc::CliCursor& reader, const QO_LAYER* layer, bool sparse, std::vector<FeatureRow>* batch, bool* more) {
  batch->clear();
  const KxCoordRef* ref = layer->coordref;
  // Without a coordinate reference the origin is 0 and the scale 1, so coordinates are only
  // rounded.
  const double fx = ref ? ref->falsex : 0, fy = ref ? ref->falsey : 0, units = ref ? ref->xyunits : 1;
  // The sparse statement places numofpts and entity between fid and the envelope, which moves the
  // envelope from column 2 to column 4. Changing either select list in generate_spix means
  // changing this too.
  const int16_t first_env = sparse ? 4 : 2;
  while (*more && batch->size() < size_t(kRebuildRows)) {
    FeatureRow row{};
    int null = 0;
    int rc = reader.getInt64(1, &null, &row.fid);
    if (rc == 0 && sparse) rc = reader.getInt(2, &null, &row.points);
    double e[4] = {};
    for (int16_t i = 0; i < 4 && rc == 0; ++i) rc = reader.getDouble(int16_t(first_env + i), &null, &e[i]);
    if (rc != 0) return rc;
    // The x pair alone decides that an envelope is empty, the same test generate_spix makes before
    // it asks for cells.
    if (e[2] < e[0]) {
      for (int i = 0; i < 4; ++i) row.envelope[i] = static_cast<int64_t>(e[i]);
    } else {
      row.envelope[0] = to_system(e[0], fx, units), row.envelope[1] = to_system(e[1], fy, units);
      row.envelope[2] = to_system(e[2], fx, units), row.envelope[3] = to_system(e[3], fy, units);
    }
    batch->push_back(row);
    // Fetching after the row is stored leaves the next unread row current for the following call.
    // The end of the table is reported through *more, so a last, shorter batch still returns 0.
    rc = reader.fetch();
    if (rc == QO_NO_MORE_ROWS) *more = false;
    else if (rc != 0) return rc;
  }
  return 0;
}

// The rebuild's inserter: "INSERT INTO s<n> VALUES (...)" with a parameter array.
class SpixInserter {
 public:
  // Only borrows the instance and the layer, which must outlive it. The statement is prepared at
  // the first add, so a layer with nothing to index never prepares one.
  SpixInserter(DB_INSTANCE* inst, const QO_LAYER* layer) : inst_(inst), layer_(layer) {}
  int add(const MssGridCell& c) {
    if (!prepared_) {
      // The feature id is bound as 8 or 4 bytes by the layer's mask, while the other six values
      // are 64-bit. wide_fid_ must record the same choice, since db_spix_add_row picks the setter
      // by it.
      const bool wide_fid = (layer_->layer_mask & kLayerMaskInt64Ids) != 0;
      const int32_t pairs[14] = {wide_fid ? DB_CT_INT64 : DB_CT_INTEGER, wide_fid ? 8 : 4, DB_CT_INT64, 8,
                                 DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
      // No column list is given, so the values rely on the table's own column order: feature id,
      // gx, gy, then the envelope, as db_spix_add_row sets them.
      const Name sql = u"INSERT INTO " + db_make_spix_table_name_for_layer(layer_, true) +
                       u" VALUES ( ?, ?, ?, ?, ?, ?, ? )";
      if (int rc = cursor_.prepareParamsKind(inst_, nullptr, sql, 7, pairs, false, kCursorPrimary)) return rc;
      if (int rc = cursor_.setArraySize(kRebuildRows)) return rc;
      prepared_ = true;
      wide_fid_ = wide_fid;
    }
    if (int rc = db_spix_add_row(cursor_, wide_fid_, c, &buffered_)) return rc;
    return buffered_ >= kRebuildRows ? flush() : 0;
  }
  // Must be called after the last add: add sends only full arrays, and no destructor sends the
  // remainder.
  int flush() { return db_spix_flush_rows(cursor_, &buffered_); }

 private:
  DB_INSTANCE* inst_;
  const QO_LAYER* layer_;
  vyr::odbc::CliCursor cursor_;
  bool prepared_ = false, wide_fid_ = false;
  int32_t buffered_ = 0;
};

// S_read_feature_points: a feature's shape from f<n>.points, kept between features.
class FeaturePoints {
 public:
  FeaturePoints(DB_INSTANCE* inst, const QO_LAYER* layer) : inst_(inst), layer_(layer), points_(*layer) {}
  int read(int64_t fid, int32_t points, const COMPRESSED_FEATURE** shape) {
    try {
      if (!prepared_) {
        // The id is bound as 64-bit here whatever the layer's id width, unlike in SpixInserter.
        const int32_t pair[2] = {DB_CT_INT64, 8};
        const Name sql = u"SELECT points from " + db_make_feature_table_name_for_layer(layer_, true) +
                         u" WHERE fid = ?";
        if (int rc = cursor_.prepareParamsKind(inst_, nullptr, sql, 1, pair, true, kCursorAutocommit)) return rc;
        prepared_ = true;
      }
      if (int rc = cursor_.setInt64(1, 0, fid)) return rc;
      if (cursor_.execute() != 0) return QO_DB_IO_ERROR;
      const int64_t flags = layer_->eflags;
      // Reserves 16 bytes a point, 8 more for each of z and m, and 8 on top. Ten points with z
      // need 24 * 10 + 8 = 248; the annotation flag doubles that to 496, and the CAD flag as well
      // triples it to 1488. The int64_t cast keeps the product out of 32-bit arithmetic.
      int64_t want = (16 + ((flags & KX_TYPE_Z_FLAG) ? 8 : 0) + ((flags & KX_TYPE_M_FLAG) ? 8 : 0)) * int64_t(points) + 8;
      if (flags & KX_TYPE_ANNO_FLAG) want *= 2;
      if (flags & KX_TYPE_CAD_FLAG) want *= 3;
      points_.reserve(want);
      return points_.read(cursor_, 1, (flags & kWkbPoints) != 0, shape);
    } catch (const std::bad_alloc&) {
      // Becomes a code here so that generate_spix sees an ordinary failure and runs its undo,
      // which an exception would bypass.
      return QO_OUT_OF_MEMORY;
    }
  }

 private:
  DB_INSTANCE* inst_;
  const QO_LAYER* layer_;
  vyr::odbc::CliCursor cursor_;
  bool prepared_ = false;
  vyr::common::FeaturePointsBuffer points_;
};

// Truncates the whole table instead of deleting by feature. A missing index table is reported as a
// missing layer, and the log carries the DBMS code, not the returned one.
int S_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const Name table = db_make_spix_table_name_for_layer(layer, true);
  const int rc = DB_table_truncate(inst, table.c_str());
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_delete_all_spix_recs(%d) Error (%d)\n", layer->layer_id,
                   inst->common.xerr.dbms_code);
  return rc == QO_TABLE_NOEXIST ? int(QO_LAYER_NOEXIST) : rc;
}

// The cells of one rebuilt feature by the layer's method.
int rebuild_cells(const MssGridRule& rule, const FeatureRow& f, bool sparse, FeaturePoints* points,
                  std::vector<MssGridCell>* cells) {
  // The caller reuses one vector for all features, so the last feature's cells must go first.
  cells->clear();
  if (!sparse) return db_spix_feature_cells(rule, f.fid, f.envelope, cells);
  // Without a first grid size there is nothing to divide by. If the rule allows overflow, the
  // feature gets a single row in the overflow cell with its full envelope; otherwise the rebuild
  // fails.
  if (rule.grid[0] <= 0) {
    if (!rule.overflow_allowed) return QO_GRID_SIZE_TOO_SMALL;
    cells->push_back({f.fid, kGridOverflowCell, kGridOverflowCell, f.envelope[0], f.envelope[1], f.envelope[2],
                      f.envelope[3]});
    return 0;
  }
  // Whole division turns the envelope into first-level cell numbers: with a size of 100, the
  // envelope (150, 20, 320, 80) covers cells 1 to 3 in x and 0 in y, three cells in all.
  const int64_t g = rule.grid[0];
  const MssCellRange r{f.envelope[0] / g, f.envelope[1] / g, f.envelope[2] / g, f.envelope[3] / g};
  // A shape reaches every side of its envelope, so a range of one or two cells has none the shape
  // misses. Only larger ranges are worth the extra query that fetches the shape.
  if (db_spix_range_cells(r) > 2) {
    const COMPRESSED_FEATURE* shape = nullptr;
    if (int rc = points->read(f.fid, f.points, &shape)) return rc;
    return S_calc_sparse_cells(rule, f.fid, f.envelope, shape, cells);
  }
  db_spix_range_rows(r, 0, f.fid, f.envelope, cells);
  return 0;
}

// The rebuild by either method: the read and the cells differ.
int generate_spix(DB_INSTANCE* inst, const QO_LAYER* layer, int silent, bool sparse) {
  vyr_xerr_clear(&inst->common.xerr);
  progress(silent, "Removing Old Spatial Index Records . . .\n");
  // The old rows, then the key and the second index, go before anything is read, and the commit
  // below makes that final. A later failure therefore cannot bring the old index back; it leaves
  // an empty one. The key and index are not created again in this function.
  if (int rc = S_delete_all_spix_recs(inst, layer)) return rc;
  if (int rc = db_layer_disable_spix_indices(inst, layer)) return rc;
  if (int rc = db_trans_commit_or_restart(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), committing spix delete and drop index\n", rc);
    S_delete_all_spix_recs(inst, layer);
    return rc;
  }
  int32_t kind = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  if (int rc = MUB_layerinfo_get_spatial_index(layer, &kind, &p1, &p2, &p3)) return rc;
  // A layer without a grid ends here successfully, with its old rows already removed.
  if (kind == kNoGridSize) return 0;
  MssGridRule rule{};
  if (int rc = db_spix_rule(inst, layer, &rule)) return rc;

  const Name feature = db_make_feature_table_name_for_layer(layer, true);
  const Name read = sparse ? u"SELECT fid, numofpts, entity, eminx, eminy, emaxx, emaxy from " + feature
                           : u"SELECT fid, eminx, eminy, emaxx, emaxy from " + feature;
  vyr::odbc::CliCursor reader;
  int rc = reader.prepareAndExecuteRowset(inst, nullptr, read, kCursorDefault, kRebuildRows);
  // An empty feature table is a success: the emptied index is already right and committed.
  // Otherwise the first row is now current, as read_batch expects.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;

  SpixInserter inserter(inst, layer);
  // Used by the sparse method alone; for the envelope method its statement is never prepared.
  FeaturePoints points(inst, layer);
  std::vector<FeatureRow> batch;
  std::vector<MssGridCell> cells;
  int64_t total = 0;
  bool more = true;
  // Every failure once rows may be in s<n> empties the index again: a half-built index
  // would hide the features it lacks from every grid search. The emptying clears the
  // instance's error, so the failure's error goes back after it.
  auto undo = [&](int code) {
    const DB_XERR kept = inst->common.xerr;
    S_delete_all_spix_recs(inst, layer);
    inst->common.xerr = kept;
    return code;
  };
  auto writer_failed = [&](int code) {
    // Too small a grid size gets a message of its own, since it comes from the layer's settings
    // and not from the insert. Both branches log before undo runs and return the code unchanged.
    if (code == QO_GRID_SIZE_TOO_SMALL) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Spatial Index grid size is too small\n", code);
      if (!sparse)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Inserting Spatial Index Records for layer %d\n",
                         layer->layer_id);
    } else {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Inserting Spatial Index Records for layer %d\n",
                       code, layer->layer_id);
    }
    return undo(code);
  };
  while (more) {
    // Tested once per batch, so a message appears only when a batch ends on a multiple of 500.
    if (total != 0 && total % kRebuildProgressEvery == 0)
      progress(silent, "Generated Spatial Index for %d feature(s)\n", total);
    if ((rc = read_batch(reader, layer, sparse, &batch, &more)) != 0) return undo(rc);
    for (const FeatureRow& f : batch) {
      // A feature with an empty envelope gets no index rows but still counts in the total.
      if (f.envelope[2] >= f.envelope[0]) {
        rc = rebuild_cells(rule, f, sparse, &points, &cells);
        for (size_t i = 0; rc == 0 && i < cells.size(); ++i) rc = inserter.add(cells[i]);
        if (rc != 0) return writer_failed(rc);
      }
      // Commits after features 10000, 20000 and so on. Rows still waiting in the inserter's array
      // are not part of that commit and go in with a later one. Because earlier rows are already
      // committed, undo has to truncate; a rollback would not remove them.
      if (++total % kRebuildCommitEvery == 0 && (rc = db_trans_commit_or_restart(inst)) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing incremental commit\n", rc);
        return undo(rc);
      }
    }
  }
  // The last partial array has to be sent before the final commit, or the last features would lack
  // their rows.
  if ((rc = inserter.flush()) != 0) return writer_failed(rc);
  if ((rc = db_trans_commit_or_restart(inst)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing commit\n", rc);
    return undo(rc);
  }
  progress(silent, "Generated Spatial Index for %d feature(s)\n", total);
  return 0;
}

// Takes cells from envelopes alone and never reads a shape. A non-zero silent stops the console
// progress, not the error log.
int S_layer_generate_spix(DB_INSTANCE* inst, const QO_LAYER* layer, int silent) {
  return generate_spix(inst, layer, silent, false);
}

// Reads a shape only for features whose envelope covers more than two first-level cells.
int S_layer_generate_sparse_spix(DB_INSTANCE* inst, const QO_LAYER* layer, int silent) {
  return generate_spix(inst, layer, silent, true);
}

// A points layer whose features spread evenly: one level sized to hold about one
// feature per cell. 0 with *g1 set, 0 with *g1 0 (use the estimator), or an error.
int point_layer_grid(DB_INSTANCE* inst, const QO_LAYER* layer, double* g1) {
  // The row count is passed as a callback, so the count query runs only if the shared calculation
  // asks for it.
  return vyr::common::db_layer_point_grid(inst, layer, [&](int64_t* rows) {
    int32_t count = 0;
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecuteDefault(
        inst, nullptr, u"select count(*) from " + db_make_feature_table_name_for_layer(layer, true));
    int null = 0;
    if (rc == 0) rc = cursor.getInt(1, &null, &count);
    *rows = count;
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }, g1);
}

// Feeds every feature's envelope to a grid accumulator and takes the three sizes from it, so it
// reads the whole feature table.
int estimated_grid(DB_INSTANCE* inst, const QO_LAYER* layer, double* g1, double* g2, double* g3) {
  MUB_LAYER_GRID* grid = nullptr;
  if (int32_t rc = MUB_LayerGrid_create_from_coordref(layer->coordref, &grid))
    return rc == -999 || rc == QO_CORE_OUT_OF_MEMORY ? int(QO_OUT_OF_MEMORY) : rc;
  // Releases the accumulator on each return below, and also when building the statement throws.
  struct Free {
    MUB_LAYER_GRID* g;
    ~Free() { MUB_LayerGrid_free(g); }
  } release{grid};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT  eminx, eminy, emaxx, emaxy from " + db_make_feature_table_name_for_layer(layer, true),
      kCursorDefault, kStatsRows);
  // A table without rows gives the same code as an estimate whose first size comes out as 0.
  if (rc == QO_NO_MORE_ROWS) return QO_NO_SPATIAL_COLUMN;
  if (rc != 0) return rc;
  // The first row is already current, so each pass reads, applies and only then fetches. A failing
  // step skips the rest of its pass, and only the end of the rows leaves the loop normally.
  for (;;) {
    double e[4] = {};
    int null = 0;
    for (int16_t i = 0; i < 4 && rc == 0; ++i) rc = cursor.getDouble(int16_t(i + 1), &null, &e[i]);
    if (rc == 0) rc = MUB_LayerGrid_apply_envelope(grid, e[0], e[1], e[2], e[3]);
    if (rc == 0) rc = cursor.fetch();
    if (rc == QO_NO_MORE_ROWS) break;
    // The log gets the precise code, while the caller gets an I/O error for any failure in the
    // loop.
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_calculate_grid_sizes Error (%d)\n",
                       rc == -999 ? int(QO_OUT_OF_MEMORY) : rc);
      return QO_DB_IO_ERROR;
    }
  }
  if ((rc = MUB_LayerGrid_get_grid_sizes(grid, g1, g2, g3)) != 0) return rc;
  return *g1 == 0 ? int(QO_NO_SPATIAL_COLUMN) : 0;
}

// Cuts the text to capacity - 1 characters and always terminates it: with a capacity of 4,
// "abcdef" becomes "abc". The capacity must be at least 1, as 0 would wrap around.
void copy_text(VYRWCHAR* to, size_t capacity, const std::u16string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  from.copy(to, n);
  to[n] = 0;
}

}  // namespace

int db_spix_add_row(vyr::odbc::CliCursor& cursor, bool wide_fid, const MssGridCell& c, int32_t* buffered) {
  // An id outside 32 bits is refused, because the cast below would turn it into another number.
  if (!wide_fid && (c.fid > INT32_MAX || c.fid < INT32_MIN)) return QO_INVALID_PARAM_VALUE;
  // The cursor already stands on the first row of an empty array, so it moves on only before the
  // second and later rows. The count grows once all seven values are set. This function never
  // flushes; its callers watch the count.
  if (*buffered > 0) {
    if (int rc = cursor.nextParamRow()) return rc;
  }
  int rc = wide_fid ? cursor.setInt64(1, 0, c.fid) : cursor.setInt(1, 0, int32_t(c.fid));
  const int64_t values[6] = {c.gx, c.gy, c.eminx, c.eminy, c.emaxx, c.emaxy};
  for (int16_t i = 0; i < 6 && rc == 0; ++i) rc = cursor.setInt64(int16_t(i + 2), 0, values[i]);
  if (rc == 0) ++*buffered;
  return rc;
}

// Does nothing for an empty array, and clears the count only when the execute succeeds.
int db_spix_flush_rows(vyr::odbc::CliCursor& cursor, int32_t* buffered) {
  if (*buffered <= 0) return 0;
  int rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) *buffered = 0;
  return rc;
}

int db_layer_disable_spix_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const int32_t layer_id = layer->layer_id;
  const Name table = db_make_spix_table_name_for_layer(layer, true);
  std::u16string id = u"s";
  // Builds the name stem from the layer id: layer 12 gives s12, hence s12_pk and s12_ix2. The
  // digits are plain ASCII, so widening them one by one is enough.
  for (char ch : std::to_string(layer_id)) id += char16_t(ch);
  const Name drops[2] = {u"ALTER TABLE " + table + u" DROP CONSTRAINT " + id + u"_pk",
                         u"DROP INDEX " + id + u"_ix2 ON " + table};
  for (const Name& sql : drops) {
    int rc = db_execute_immediate(inst, sql, false, 0);
    // A key or index already gone is what this asks for.
    const int32_t native = inst->common.xerr.dbms_code;
    if (rc == QO_DB_IO_ERROR && (native == 3701 || native == 3728)) rc = 0;
    if (rc == QO_INDEX_NOEXIST) rc = 0;
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_layer_generate_spix(DB_STREAM* stream, QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  // Tested before the stream, so a layer with native storage succeeds without any work, even with
  // a null stream.
  if (layer->eflags & kLayerNativeStorage) return 0;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    // db_insert_feature_spix chooses its method by the same mask bit. The two must agree, or
    // rebuilt rows and rows written by edits would follow different rules.
    return (layer->layer_mask & kLayerMaskShapeExactGrid) ? S_layer_generate_sparse_spix(inst, layer, 0)
                                                          : S_layer_generate_spix(inst, layer, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_calculate_grid_sizes(DB_STREAM* stream, QO_LAYER* layer, double* grid1, double* grid2, double* grid3) {
  // Once these pointers pass, the sizes are zeroed, so the early errors that follow leave zeros in
  // them. The points path sets only the first size.
  if (!layer || !grid1 || !grid2 || !grid3) return QO_INVALID_POINTER;
  *grid1 = *grid2 = *grid3 = 0;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (layer->eflags & kLayerNativeStorage) return QO_NO_SPATIAL_COLUMN;
    constexpr int32_t kNotPoints = KX_TYPE_LINE_FLAG | KX_TYPE_SIMPLE_LINE_FLAG | KX_TYPE_AREA_FLAG |
                                   KX_TYPE_MULTIPART_FLAG;
    // A layer counts as points when it has none of the line, area and multipart flags. A point
    // grid of 0 means no even spread was found, and the estimator takes over.
    if (!(layer->eflags & kNotPoints)) {
      if (int rc = point_layer_grid(inst, layer, grid1)) return rc;
      if (*grid1 != 0) return 0;
    }
    return estimated_grid(inst, layer, grid1, grid2, grid3);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_sp_stats(DB_INSTANCE* inst, QO_LAYER* layer, void* out) {
  if (!layer || !out) return QO_INVALID_POINTER;
  // out must point to a QO_SI_STATS. It is cleared before the remaining checks, so their errors
  // leave it zeroed.
  auto* stats = static_cast<QO_SI_STATS*>(out);
  std::memset(stats, 0, sizeof *stats);
  if (layer->eflags & kLayerNativeStorage) return QO_OPERATION_NOT_AVAILABLE;
  if (!inst) return QO_INVALID_POINTER;
  try {
    int64_t grid[kGridLevels] = {};
    if (int rc = db_spix_grid_to_system(layer, grid)) return rc;
    vyr::odbc::CliCursor cursor;
    // The order by cell matters: rows of one cell arrive together, so a single running cell is
    // enough to count them without remembering earlier ones.
    int rc = cursor.prepareAndExecuteRowset(
        inst, nullptr,
        u"SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM " + db_make_spix_table_name_for_layer(layer, true) +
            u" ORDER BY gx,gy",
        kCursorDefault, kStatsRows);
    // Before the first row the cell is (-1, -1) at level 1: overflow rows, which sort
    // first, continue it rather than open one.
    vyr::common::GridStatsRun cell;
    cell.started = true, cell.gx = cell.gy = -1;
    while (rc == 0) {
      int64_t r[6] = {};
      int null = 0;
      for (int16_t i = 0; i < 6 && rc == 0; ++i) rc = cursor.getInt64(int16_t(i + 1), &null, &r[i]);
      if (rc != 0) return rc;
      // Every row's level by its gx alone: SQL Server counts three levels.
      vyr::common::db_spix_stats_count_row(stats, grid, kGridLevels, r, &cell);
      rc = cursor.fetch();
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
    // The last cell is still open when the rows run out and has to be closed separately.
    vyr::common::db_spix_stats_close(stats, cell);
    copy_text(stats->table, QO_SI_STATS_TABLE_LEN,
              db_make_three_part_name(vyr::core::wstr(layer->database_name), vyr::core::wstr(layer->owner),
                                      vyr::core::wstr(layer->table_name)));
    copy_text(stats->column, QO_SI_STATS_COLUMN_LEN, vyr::core::wstr(layer->spatial_column));
    // Counts the first level plus each further non-zero size: sizes 100, 1000 and 0 give 2.
    stats->levels = 1 + (layer->gsize2 != 0) + (layer->gsize3 != 0);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
