// Workers of the raster and band requests. A worker that sends its own code reads its
// arguments and does its work inside one catch, sends the code, and writes its results
// only after a 0. Rasters and bands of external columns (GeoRaster, ST_Raster) keep no
// definition rows of the engine's own.
#include <cstdlib>
#include <cstring>
#include <thread>

#include <vyr/errors.h>

#include "svr_raster.h"

namespace {

// Stored objects of kinds 5-9 carry a 4-byte length in front that the client never sees.
constexpr int32_t kFirstPrefixedKind = 5, kLastPrefixedKind = 9;

bool raster_external(const QO_RASTERCOLUMN& c) { return raster_storage_kind(c) >= kRasterStorageGeoRaster; }

}  // namespace

int32_t raster_highest_id(void* user, const QO_RASTERCOLUMN* column) {
  int32_t id = 0;
  int rc = DB_raster_get_max_id(static_cast<DB_INSTANCE*>(user), column->rastercolumn_id, &id);
  return rc != 0 ? rc : id;
}

int32_t rasterband_highest_id(void* user, const QO_RASTERCOLUMN* column) {
  int32_t id = 0;
  int rc = DB_rasterband_get_max_id(static_cast<DB_INSTANCE*>(user), column->rastercolumn_id, &id);
  return rc != 0 ? rc : id;
}

int32_t raster_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column) {
  int32_t id = 0;
  if (int32_t rc = SM_raster_get_id(h->sm_handle, &column, raster_highest_id, h->instance, &id)) throw int(rc);
  if (id <= 0) throw int(QO_RASTER_ID_INVALID);
  return id;
}

int32_t rasterband_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column) {
  int32_t id = 0;
  if (int32_t rc = SM_rasterband_get_id(h->sm_handle, &column, rasterband_highest_id, h->instance, &id)) throw int(rc);
  if (id <= 0) throw int(QO_RASTERBAND_ID_INVALID);
  return id;
}

namespace {

int32_t raster_le32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

// ---- rasters ----

void svrRaster::create() {
  QO_RASTER raster{};
  raster_answer(*this, [&] {
    readRaster(&raster);
    QO_RASTERCOLUMN column;
    writableColumn(raster.rastercolumn_id, &column);
    raster.raster_id = raster_new_id(server, column);
    raster.rastercolumn_id = column.rastercolumn_id;
    if (raster_external(column)) return;  // the id is reserved, no row is written
    RasterWrite write(server);
    fail(DB_raster_def_insert(instance, &raster));
    raster_must(write.commit());
  });
  writeLong(raster.raster_id);
}

void svrRaster::remove() {
  // The client has the code; the request loop goes on whatever it was.
  int32_t code = 0;
  try {
    int32_t column_id = readLong();
    int32_t raster_id = readLong();
    svr_object_check_readonly();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    svr_raster_check_table(column);
    fail(DB_raster_def_delete(instance, column_id, raster_id, 1));
  } catch (int c) {
    code = c;
  }
  sendCode(code);
}

void svrRaster::getInfo() {
  QO_RASTER raster{};
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t raster_id = readLong();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    fail(DB_raster_get_info_by_id(instance, nullptr, column_id, raster_id, &raster));
  });
  writeRaster(raster);
}

void svrRaster::attach(bool detach) {
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t band_id = readLong();
    int32_t raster_id = readLong();
    svr_object_check_readonly();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    if (raster_external(column)) return;
    svr_raster_check_table(column);
    QO_RASTERBAND band{};
    QO_RASTER raster{};
    if (int32_t rc = DB_rasterband_get_info_by_id(instance, column_id, band_id, &band)) throw int(rc);
    if (int32_t rc = DB_raster_get_info_by_id(instance, nullptr, column_id, raster_id, &raster)) throw int(rc);
    if (band.rasterband_id != band_id) throw int(QO_RASTERBAND_NOT_OF_RASTER);  // no such band
    if (!detach) {
      band.raster_id = raster_id;
    } else {
      if (band.raster_id != raster_id) throw int(QO_RASTERBAND_NOT_OF_RASTER);
      band.raster_id = -band_id;
    }
    RasterWrite write(server);
    fail(DB_rasterband_def_update(instance, &band));
    raster_must(write.commit());
  });
}

// ---- bands ----

svrRasterBand::svrRasterBand(SVR_HANDLE* h) : svrObject(h) {
  unsigned n = std::thread::hardware_concurrency();
  processorCount = n > 0 ? int32_t(n) : 1;
}

svrRasterBand::~svrRasterBand() { std::free(bandList); }

void svrRasterBand::band_object_store(const QO_RASTERBAND& band, int32_t kind, const unsigned char* data, int32_t length) {
  fail(DB_rasterband_set_serialized_object(instance, band.rastercolumn_id, nullptr, band.rasterband_id, kind, data,
                                           length, 0));
}

void svrRasterBand::create() {
  QO_RASTERBAND band{};
  raster_answer(*this, [&] {
    readRasterBand(&band);
    QO_RASTERCOLUMN column;
    writableColumn(band.rastercolumn_id, &column);
    if (raster_storage_kind(column) == kRasterStorageGeoRaster) return;  // the client's id goes back
    const int32_t id = rasterband_new_id(server, column);
    band.rasterband_id = id;
    if (raster_storage_kind(column) == kRasterStorageStRaster) return;
    band.raster_id = -id;  // attached to no raster yet
    RasterWrite write(server);
    fail(DB_rasterband_def_insert(instance, &band));
    raster_must(write.commit());
  });
  writeLong(band.rasterband_id);
}

void svrRasterBand::alter() {
  QO_RASTERBAND band{};
  readRasterBand(&band);
  QO_RASTERCOLUMN column;
  writableColumn(band.rastercolumn_id, &column);
  // The band asks for statistics (flag 0x8000) computed here (mask bit 0); GeoRaster
  // columns compute them on the request thread.
  const bool wanted = (band.band_flags & 0x8000) && (band.statistics_mask & 1);
  RasterWrite write(server);
  if (raster_storage_kind(column) == kRasterStorageGeoRaster) {
    if (wanted) band_statistics_compute(band, 0, 1);
  } else {
    if (wanted) band_statistics_compute(band, 0, processorCount);
    if (raster_storage_kind(column) != kRasterStorageStRaster) fail(DB_rasterband_def_update(instance, &band));
  }
  raster_must(write.commit());
}

void svrRasterBand::remove() {
  int32_t column_id = readLong();
  int32_t band_id = readLong();
  svr_object_check_readonly();
  QO_RASTERCOLUMN column;
  columnById(column_id, &column);
  svr_raster_check_table(column);
  QO_RASTERBAND band{};
  fail(DB_rasterband_get_info_by_id(instance, column_id, band_id, &band));
  RasterWrite write(server);
  fail(DB_rasterband_def_delete(instance, &band));
  raster_must(write.commit());
}

void svrRasterBand::getInfo() {
  QO_RASTERBAND band{};
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t band_id = readLong();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    fail(DB_rasterband_get_info_by_id(instance, column_id, band_id, &band));
  });
  writeRasterBand(band);
}

void svrRasterBand::getList() {
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t raster_id = readLong();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    if (raster_external(column)) return;
    if (int32_t rc = DB_rasterband_get_info_list(instance, column_id, raster_id, &bandList, &bandListCount))
      throw int(rc);
    if (!bandList) bandListCount = 0;
  });
  writeLong(bandListCount);
  writeRasterBandList(bandList, bandListCount);
}

void svrRasterBand::getSerializedObject() {
  unsigned char* data = nullptr;
  int32_t length = 0;
  int32_t kind = 0;
  struct Free {
    unsigned char*& p;
    ~Free() { std::free(p); }
  } release{data};
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t band_id = readLong();
    kind = readLong();
    readLong();  // the raster id: the band alone names its objects here
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    fail(DB_rasterband_get_serialized_object(instance, column_id, nullptr, band_id, kind, &data, &length));
    // The object's own header gives its length; one that claims more than was stored is
    // no object.
    int32_t own = length >= 4 && data ? raster_le32(data) : 0;
    if (length <= 0 || own < 4 || own > length) {
      std::free(data);
      data = nullptr;
      length = 0;
    } else {
      length = own;
    }
  });
  const unsigned char* from = data;
  if (kind >= kFirstPrefixedKind && kind <= kLastPrefixedKind && length > 4) {
    from += 4;
    length -= 4;
  }
  writeBlock(from, length);
}
