// The raster update of a stream row (requests 62 and 63). The exchange is the insert's:
// the raster column id and the attribute, the band list, tile buffers. A row without a
// raster gets a new one; an attribute without a mosaic mode gives the row's raster new
// bands in place of its old ones; one with a mosaic mode writes its tiles over the
// stored raster (a new tile deletes the stored one at its position), growing it to the
// right and down when its extent reaches past the stored one, and the pyramid is
// rebuilt only above the tiles written (levels a grown raster adds are built whole).
// Nothing commits here: the row's update commits or rolls back the raster with it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <vyr/core/raster.h>
#include <vyr/errors.h>

#include "edit/raster_insert.h"
#include "edit/raster_update.h"
#include "edit/svr_edit.h"
#include "raster/svr_raster_operation.h"

namespace {

// The width of one cell of an extent n cells wide, as the mosaic compares them.
double cell_size(double low, double high, int32_t n) { return n > 1 ? (high - low) / (n - 1) : high - low; }

bool cell_size_equal(double a, double b, double magnitude) {
  const double scale = std::abs(magnitude) > 1 ? std::abs(magnitude) : 1;
  return std::abs(a - b) <= 1e-9 * scale;
}

// The level-0 tiles of a band.
IntEnvelope tile_extent(const QO_RASTERBAND& b) {
  IntEnvelope e;
  if (RasterBand(b).getBlockExtent(&e.xmin, &e.ymin, &e.xmax, &e.ymax) != 0) return IntEnvelope{};
  return e;
}

int32_t row_id_of_update(const SVR_STREAM* s) {
  const SVR_EDIT* e = s->edit;
  if (e->kind == EDIT_UPDATE_ROW && e->row_id > 0) return int32_t(e->row_id);
  const int16_t last = int16_t(e->column_count - 1);
  const void* v = e->exec[last];
  if (!v) return 0;
  return e->defs[last].type == DB_CT_INT64 ? int32_t(*static_cast<const int64_t*>(v)) : *static_cast<const int32_t*>(v);
}

}  // namespace

void svrRasterUpdate::run() {
  columnIndex = raster_operation_find_column();
  raster_operation_read_arguments();
  raster_must(DB_stream_set_rastercolumn_id(stream->db_stream, rasterColumn.rastercolumn_id));
  if (raster_storage_kind(rasterColumn) == kRasterStorageGeoRaster) throw int(QO_FUNCTION_NOT_SUPPORTED);

  const SVR_EDIT* e = stream->edit;
  DB_STATE_SELECT state;
  std::memset(&state, 0, sizeof state);
  state.state_id = e->state_id;
  state.lineage_name = e->lineage_name;
  const int64_t row = byId ? row_id_of_update(stream) : 0;
  // A value that keeps its bands (ST_Raster) answers them with the raster id.
  QO_RASTERBAND* list = nullptr;
  int32_t count = 0;
  int32_t rc = DB_stream_query_raster_id(stream->db_stream, &stream->registration, e->state_id ? &state : nullptr,
                                         nullptr, &row, byId ? 1 : 0, &rasterId, &count, &list);
  if (rc == 0 && list) oldBands.assign(list, list + count);
  std::free(list);
  list = nullptr;
  if (rc == QO_RASTER_NOEXIST) throw int(QO_NO_ROWS_UPDATED);
  if (rc != 0) throw int(rc);

  if (rasterId == 0) return newRaster();
  if (oldBands.empty() && !valueKeepsBands()) {
    count = 0;
    rc = DB_rasterband_get_info_list(server->instance, rasterColumn.rastercolumn_id, rasterId, &list, &count);
    if (rc == 0 && list) oldBands.assign(list, list + count);
    std::free(list);
    if (rc != 0) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  if (columnIndex < 0) return;
  if (attribute.mosaic_mode != 0) return mosaic();
  replaceBands();
}

void svrRasterUpdate::replaceBands() {
  checkOrigin();
  DB_INSTANCE* inst = server->instance;
  // Bands kept in the value have no definitions to detach or attach: the row's old
  // value keeps them until the row is updated.
  const bool in_value = valueKeepsBands();
  failureHook = [this, inst, in_value] {
    for (const QO_RASTERBAND& b : bands) DB_rasterband_def_delete(inst, &b);
    if (in_value) return;
    for (QO_RASTERBAND b : oldBands) {
      b.raster_id = rasterId;
      DB_rasterband_def_update(inst, &b);
    }
  };
  successHook = [this, inst] {
    for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_delete(inst, &b);
  };
  // The old bands leave the raster (detached, as a band of no raster is) until the row
  // is updated.
  for (QO_RASTERBAND b : oldBands) {
    if (in_value) break;
    b.raster_id = -b.rasterband_id;
    if (int32_t rc = DB_rasterband_def_update(inst, &b)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  createBands();
  setRowValue();
  if (bands.empty()) return;
  raster_operation_send_bands();
  receiveTiles();
  buildPyramids();
}

void svrRasterUpdate::newRaster() {
  checkOrigin();
  // The rollback takes the definition back as well; the hook covers a column whose
  // definitions are written apart from the row.
  failureHook = [this] {
    if (rasterId > 0) DB_raster_def_delete(server->instance, rasterColumn.rastercolumn_id, rasterId, 1);
  };
  createRaster();
  setRowValue();
  if (bands.empty()) return;
  raster_operation_send_bands();
  receiveTiles();
  buildPyramids();
}

void svrRasterUpdate::checkMosaic() {
  if (!rasterColumn.coordref) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "No spatial reference.");
  if (oldBands.empty() || int32_t(oldBands.size()) != attribute.band_count)
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Number of bands does not match.");
  const QO_RASTERBAND& stored = oldBands.front();
  if (stored.band_flags & QO_RASTERBAND_HAS_COLORMAP) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Colormap not allowed.");
  if (uint32_t(stored.band_types) >> 16 != uint32_t(attribute.pixel_type))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different pixel type.");
  const double stored_w = cell_size(stored.eminx, stored.emaxx, stored.band_width);
  const double stored_h = cell_size(stored.eminy, stored.emaxy, stored.band_height);
  const double new_w = cell_size(attribute.xmin, attribute.xmax, attribute.width);
  const double new_h = cell_size(attribute.ymin, attribute.ymax, attribute.height);
  if (!cell_size_equal(stored_w, new_w, stored.emaxx) || !cell_size_equal(stored_h, new_h, stored.emaxy))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different cell size.");
  if (bool(stored.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) != bool(attribute.flags & 1))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different pyramid skip level.");
  // Within half a cell of the stored extent counts as inside it.
  const double tx = stored_w / 2, ty = stored_h / 2;
  const bool inside = attribute.xmin >= stored.eminx - tx && attribute.xmax <= stored.emaxx + tx &&
                      attribute.ymin >= stored.eminy - ty && attribute.ymax <= stored.emaxy + ty;
  if (attribute.mosaic_mode == 2 && !inside) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
  // Tiles are numbered from the upper-left corner: a raster grows to the right and down,
  // never past that corner (every stored tile would change its place).
  if (attribute.xmin < stored.eminx - tx || attribute.ymax > stored.emaxy + ty || stored_w <= 0 || stored_h <= 0)
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
}

bool svrRasterUpdate::growBands() {
  const QO_RASTERBAND& stored = oldBands.front();
  const double cw = cell_size(stored.eminx, stored.emaxx, stored.band_width);
  const double ch = cell_size(stored.eminy, stored.emaxy, stored.band_height);
  if (attribute.xmax <= stored.emaxx + cw / 2 && attribute.ymin >= stored.eminy - ch / 2) return false;
  // The union of the two extents on the stored grid of cells.
  const double xmax = std::max(stored.emaxx, attribute.xmax), ymin = std::min(stored.eminy, attribute.ymin);
  const int32_t width = int32_t((xmax - stored.eminx) / cw + 0.5) + 1;
  const int32_t height = int32_t((stored.emaxy - ymin) / ch + 0.5) + 1;
  std::vector<QO_RASTERBAND> grown;
  for (const QO_RASTERBAND& old : oldBands) {
    QO_RASTERBAND b = old;
    b.band_width = width, b.band_height = height;
    b.emaxx = old.eminx + (width - 1) * cw;
    b.eminy = old.emaxy - (height - 1) * ch;
    const int32_t levels = (old.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    keptLevels.push_back(levels);
    // A band that takes as many levels as its size allows gets the new size's.
    if (old.band_flags & 0x200) {
      b.band_flags &= ~(QO_RASTERBAND_MAX_LEVEL_MASK << QO_RASTERBAND_MAX_LEVEL_SHIFT);
      b.band_flags |= raster_auto_levels(width, height, b.block_width, b.block_height) << QO_RASTERBAND_MAX_LEVEL_SHIFT;
    }
    b.mdate = int32_t(std::time(nullptr));
    if (int32_t rc = valueKeepsBands() ? 0 : DB_rasterband_def_update(server->instance, &b)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
    grown.push_back(b);
  }
  bands = std::move(grown);
  return true;
}

void svrRasterUpdate::mosaic() {
  channelState = 0;
  checkMosaic();
  // Inside the stored extent the bands keep their definitions and their pyramid levels.
  bands = oldBands;
  // The back-end may commit while it sets tiles aside, so a rollback cannot bring the
  // stored tiles back: the hooks do, or drop them once the row is updated.
  auto changed = std::make_shared<IntEnvelope>();
  failureHook = [this, changed] { settleSetAside(true, *changed); };
  successHook = [this, changed] { settleSetAside(false, *changed); };
  growBands();
  setRowValue();
  raster_operation_send_bands();
  receiveTiles(true, changed.get());
  buildPyramids(changed.get());
}

void svrRasterUpdate::settleSetAside(bool restore, const IntEnvelope& changed) {
  DB_INSTANCE* inst = server->instance;
  // A grown raster's bands take their stored size again.
  if (restore && !keptLevels.empty() && !valueKeepsBands())
    for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_update(inst, &b);
  for (size_t i = 0; i < bands.size(); ++i) {
    const QO_RASTERBAND& band = bands[i];
    const int32_t top = (band.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    const int32_t kept = std::min(top, storedLevels(i));
    // The levels a grown raster added go whole.
    if (restore && top > kept) {
      const IntEnvelope first_new = tile_extent(band).getByLevel(kept + 1);
      const QO_TILE_WINDOW all{first_new.xmin, first_new.ymin, first_new.xmax, first_new.ymax};
      DB_rasterband_delete_pyramid(inst, &band, &all, kept + 1, top, 1);
    }
    if (changed.xmin > changed.xmax) continue;
    const QO_TILE_WINDOW base{changed.xmin, changed.ymin, changed.xmax, changed.ymax};
    if (restore && i < oldBands.size() && !keptLevels.empty()) {
      // New tiles where the stored raster had none have no copy to give way to.
      const IntEnvelope was = tile_extent(oldBands[i]);
      const QO_TILE_WINDOW right{std::max(changed.xmin, was.xmax + 1), changed.ymin, changed.xmax, changed.ymax};
      const QO_TILE_WINDOW below{changed.xmin, std::max(changed.ymin, was.ymax + 1), std::min(changed.xmax, was.xmax),
                                 changed.ymax};
      for (const QO_TILE_WINDOW& w : {right, below})
        if (w.min_col <= w.max_col && w.min_row <= w.max_row) DB_rasterband_delete_pyramid(inst, &band, &w, 0, 0, 1);
    }
    if (restore) DB_rasterband_restore_tiles(inst, &band, &base);
    else DB_rasterband_delete_pyramid(inst, &band, &base, 0, 0, 0);
    const int32_t first = band.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE ? 2 : 1;
    if (first > kept || int32_t(i) >= pyramidsSetAside) continue;
    const IntEnvelope above = changed.getByLevel(first);
    const QO_TILE_WINDOW window{above.xmin, above.ymin, above.xmax, above.ymax};
    if (restore) {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, kept, 1);
      DB_rasterband_restore_pyramid(inst, &band, &window, first, kept);
    } else {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, kept, 0);
    }
  }
  // After the rollback: what was put back stays so.
  if (restore && !server->user_trans_open) DB_trans_def_commit(inst);
}

void svrRasterUpdate::undo() {
  if (failureHook && raster_storage_kind(rasterColumn) != kRasterStorageGeoRaster) failureHook();
}

void svrRasterUpdate::finish() {
  if (successHook && raster_storage_kind(rasterColumn) != kRasterStorageGeoRaster) successHook();
}

namespace {

int32_t update_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update, bool by_id) {
  if (no_row_update) *no_row_update = 0;
  svrRasterUpdate* update = new (std::nothrow) svrRasterUpdate(s, by_id);
  const int32_t rc = raster_operation_begin(update, op);
  if (rc == 0 && *op && no_row_update) *no_row_update = update->noRowUpdate ? 1 : 0;
  return rc;
}

}  // namespace

extern "C" {

int32_t raster_update_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update) {
  return update_begin(s, op, no_row_update, false);
}

int32_t raster_update_by_id_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update) {
  return update_begin(s, op, no_row_update, true);
}

void raster_update_done(svrRasterOperation* op) {
  if (!op) return;
  try {
    op->finish();
  } catch (int) {
  }
  delete op;
}

void raster_update_fail(svrRasterOperation* op) { raster_insert_fail(op); }

}  // extern "C"
