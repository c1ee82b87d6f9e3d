// The raster update of a stream row (requests 62 and 63). The exchange is the insert's:
// the raster column id and the attribute, the band list, tile buffers. A row without a
// raster gets a new one; an attribute with a mosaic mode writes its tiles over the stored
// raster (a new tile deletes the stored one at its position) and the pyramid is rebuilt
// only above the tiles written. Nothing commits here: the row's update commits or rolls
// back the raster with it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <vyr/errors.h>

#include "svr_edit.h"
#include "svr_raster_operation.h"

namespace {

// The width of one cell of an extent n cells wide, as the mosaic compares them.
double cell_size(double low, double high, int32_t n) { return n > 1 ? (high - low) / (n - 1) : high - low; }

bool cell_size_equal(double a, double b, double magnitude) {
  const double scale = std::abs(magnitude) > 1 ? std::abs(magnitude) : 1;
  return std::abs(a - b) <= 1e-9 * scale;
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
  if (raster_storage_kind(rasterColumn) >= kRasterStorageGeoRaster) throw int(QO_FUNCTION_NOT_SUPPORTED);

  const SVR_EDIT* e = stream->edit;
  DB_STATE_SELECT state;
  std::memset(&state, 0, sizeof state);
  state.state_id = e->state_id;
  state.lineage_name = e->lineage_name;
  const int64_t row = byId ? row_id_of_update(stream) : 0;
  int32_t rc = DB_stream_query_raster_id(stream->db_stream, &stream->registration, e->state_id ? &state : nullptr,
                                         nullptr, &row, byId ? 1 : 0, &rasterId, nullptr, nullptr);
  if (rc == QO_RASTER_NOEXIST) throw int(QO_NO_ROWS_UPDATED);
  if (rc != 0) throw int(rc);

  if (rasterId == 0) return newRaster();
  QO_RASTERBAND* list = nullptr;
  int32_t count = 0;
  rc = DB_rasterband_get_info_list(server->instance, rasterColumn.rastercolumn_id, rasterId, &list, &count);
  if (rc == 0 && list) oldBands.assign(list, list + count);
  std::free(list);
  if (rc != 0) {
    last_xerr_from_instance(server);
    throw int(rc);
  }
  if (columnIndex < 0) return;
  if (attribute.mosaic_mode != 0) return mosaic();
  // Replacing the bands, new band definitions or objects and a pyramid alone are not
  // offered on this road.
  throw int(QO_FUNCTION_NOT_SUPPORTED);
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
  if (int32_t(oldBands.size()) != attribute.band_count)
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
  // The raster does not grow on this road: new tiles stay inside the stored extent.
  const bool inside = attribute.xmin >= stored.eminx && attribute.xmax <= stored.emaxx &&
                      attribute.ymin >= stored.eminy && attribute.ymax <= stored.emaxy;
  if (!inside) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
}

void svrRasterUpdate::mosaic() {
  channelState = 0;
  checkMosaic();
  // Inside the stored extent the bands keep their definitions and their pyramid levels.
  bands = oldBands;
  setRowValue();
  // The back-end may commit while it sets tiles aside, so a rollback cannot bring the
  // stored tiles back: the hooks do, or drop them once the row is updated.
  auto changed = std::make_shared<IntEnvelope>();
  failureHook = [this, changed] { settleSetAside(true, *changed); };
  successHook = [this, changed] { settleSetAside(false, *changed); };
  raster_operation_send_bands();
  receiveTiles(true, changed.get());
  buildPyramids(changed.get());
}

void svrRasterUpdate::settleSetAside(bool restore, const IntEnvelope& changed) {
  if (changed.xmin > changed.xmax) return;
  DB_INSTANCE* inst = server->instance;
  for (size_t i = 0; i < bands.size(); ++i) {
    const QO_RASTERBAND& band = bands[i];
    const QO_TILE_WINDOW base{changed.xmin, changed.ymin, changed.xmax, changed.ymax};
    if (restore) DB_rasterband_restore_tiles(inst, &band, &base);
    else DB_rasterband_delete_pyramid(inst, &band, &base, 0, 0, 0);
    const int32_t top = (band.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    const int32_t first = band.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE ? 2 : 1;
    if (first > top || int32_t(i) >= pyramidsSetAside) continue;
    const IntEnvelope above = changed.getByLevel(first);
    const QO_TILE_WINDOW window{above.xmin, above.ymin, above.xmax, above.ymax};
    if (restore) {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, top, 1);
      DB_rasterband_restore_pyramid(inst, &band, &window, first, top);
    } else {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, top, 0);
    }
  }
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
