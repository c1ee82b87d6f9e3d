// Workers of the raster and band requests. A worker that sends its own code reads its
// arguments and does its work inside one catch, sends the code, and writes its results
// only after a 0. Rasters and bands of external columns (GeoRaster, ST_Raster) keep no
// definition rows of the engine's own.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include <vyr/core/raster_tile.h>
#include <vyr/errors.h>

#include "raster/svr_raster.h"

namespace {

// Stored objects of kinds 5-9 carry a 4-byte length in front that the client never sees.
constexpr int32_t kFirstPrefixedKind = 5, kLastPrefixedKind = 9;

// The storage kind is a two-bit value, so at or above 2 means exactly 2 (GeoRaster) or 3
// (ST_Raster); 0 and 1 are the engine's block tables.
bool raster_external(const QO_RASTERCOLUMN& c) { return raster_storage_kind(c) >= kRasterStorageGeoRaster; }

}  // namespace

// Callback that raster_new_id hands to the id generator together with the instance, hence the cast
// of `user`. The single return value carries either the highest id or the back-end's code, so a
// caller must tell the two apart.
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

// The generator gets raster_highest_id as the way to find its start in the back-end. A zero or
// negative id is refused even when the generator reports success, so callers can use the result as
// a key without checking it.
int32_t raster_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column) {
  int32_t id = 0;
  if (int32_t rc = SM_raster_get_id(h->sm_handle, &column, raster_highest_id, h->instance, &id)) throw int(rc);
  if (id <= 0) throw int(QO_RASTER_ID_INVALID);
  return id;
}

// Same scheme as raster_new_id with the band's own generator. The result must be positive because
// create stores its negative as the mark of a band without a raster.
int32_t rasterband_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column) {
  int32_t id = 0;
  if (int32_t rc = SM_rasterband_get_id(h->sm_handle, &column, rasterband_highest_id, h->instance, &id)) throw int(rc);
  if (id <= 0) throw int(QO_RASTERBAND_ID_INVALID);
  return id;
}

namespace {

// Band flags that say which objects a band has, and the object kinds.
constexpr int32_t kHasStatistics = 0x8000, kHasColormap = QO_RASTERBAND_HAS_COLORMAP, kHasXform = 0x1000,
                  kHasKind5 = 0x400, kHasKind7 = 0x1000000, kHasKind8 = 0x2000000, kHasKind9 = 0x4000000;
// These three kinds have typed objects in the record and are stored without the extra 4-byte
// length that the kinds in kOpaque get.
constexpr int32_t kStatisticsKind = 2, kColormapKind = 3, kXformKind = 4;
// The opaque objects: their slot in the record, kind and flag (kind 6 goes with the
// compression, not a flag).
struct OpaqueObject {
  // Index into the band record's `objects` array.
  int slot;
  int32_t kind;
  // Band flag that announces the object; 0 means that band_has_quality decides instead.
  int32_t flag;
};
// Kinds 7 and 8 are not listed: band_objects_load handles them itself, since kind 7 takes
// precedence over the transform.
constexpr OpaqueObject kOpaque[] = {{3, 9, kHasKind9}, {0, 5, kHasKind5}, {4, 6, 0}};
constexpr int32_t kStatisticsStoredAsGiven = 4;  // statistics mask bit 2

// Decides whether a band is expected to have a kind-6 object, judging by the compression because
// no flag announces it.
bool band_has_quality(const QO_RASTERBAND& band) {
  const int32_t kind = RasterCodec::compressionOf(band);
  return kind == 2 || kind == 3;
}

}  // namespace

// ---- rasters ----

void svrRaster::create() {
  // Declared outside the work because the id is written after the code has been sent.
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

// Does not go through raster_answer, which would rethrow: a failure is sent to the client and ends
// here. Reading the arguments is inside the try as well, so a failed read is answered in the same
// way.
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
    // Reading needs the select privilege only and makes no read-only check, unlike the requests
    // that write.
    checkPrivilege(column, QO_PRIV_SELECT);
    fail(DB_raster_get_info_by_id(instance, nullptr, column_id, raster_id, &raster));
  });
  writeRaster(raster);
}

// Both directions rewrite the raster id in the band's definition row. Attaching band 12 to raster
// 5 stores 5; detaching it stores -12, the same value a newly created band gets. For external
// columns the request succeeds without doing anything, as there is no definition row to change.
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
    // The raster's record is not used afterwards; the lookup is made for its code, which stops the
    // request before the band is changed.
    if (int32_t rc = DB_raster_get_info_by_id(instance, nullptr, column_id, raster_id, &raster)) throw int(rc);
    // The record started zeroed, so a lookup that returns 0 without filling it shows up here as a
    // differing id.
    if (band.rasterband_id != band_id) throw int(QO_RASTERBAND_NOT_OF_RASTER);  // no such band
    if (!detach) {
      band.raster_id = raster_id;
    } else {
      // A detach must name the raster the band is on now; otherwise a stale request could take the
      // band away from another raster.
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
  // The standard library may answer 0 when it cannot tell the number of processors; one worker is
  // then used for the statistics.
  unsigned n = std::thread::hardware_concurrency();
  processorCount = n > 0 ? int32_t(n) : 1;
}

svrRasterBand::~svrRasterBand() = default;

void svrRasterBand::band_object_store(const QO_RASTERBAND& band, int32_t kind, const unsigned char* data, int32_t length) {
  fail(DB_rasterband_set_serialized_object(instance, band.rastercolumn_id, band.raster_id, band.rasterband_id, kind,
                                           data, length, 0));
}

// For a prefixed kind this builds a copy with a little-endian length in front that counts its own
// 4 bytes: 10 bytes of data are stored as 14, starting with 14, 0, 0, 0. band_object_fetch relies
// on that total when it checks the header.
void svrRasterBand::band_object_store(const QO_RASTERBAND& band, int32_t kind, const SerializedObject& object,
                                      bool prefixed) {
  if (!prefixed) return band_object_store(band, kind, object.getObject(), object.getObjectLength());
  // Loading drops this length again, so what the client sent comes back as it was.
  const int32_t length = object.getObjectLength();
  // The stored size is passed on as an int32_t, so the 4 extra bytes must still fit.
  if (length > INT32_MAX - 4) throw int(QO_INVALID_PARAM_VALUE);
  std::vector<unsigned char> stored(size_t(length) + 4);
  const uint32_t total = uint32_t(length) + 4;
  for (int i = 0; i < 4; ++i) stored[size_t(i)] = static_cast<unsigned char>(total >> (8 * i));
  // An empty object may have a null pointer, which memcpy must not be given even for zero bytes.
  if (length > 0) std::memcpy(stored.data() + 4, object.getObject(), size_t(length));
  band_object_store(band, kind, stored.data(), int32_t(stored.size()));
}

// Copies the back-end's buffer into a vector and frees the buffer here, so callers own nothing but
// the result. The prefix of kinds 5-9 is still in it; band_object_load and getSerializedObject
// take it off.
std::vector<unsigned char> svrRasterBand::band_object_fetch(int32_t rastercolumn_id, int32_t raster_id,
                                                            int32_t rasterband_id, int32_t kind) {
  unsigned char* data = nullptr;
  int32_t length = 0;
  fail(DB_rasterband_get_serialized_object(instance, rastercolumn_id, raster_id, rasterband_id, kind, &data, &length));
  std::vector<unsigned char> object;
  // The header decides how much is kept: with 20 bytes stored and a header of 14, the first 14 are
  // returned; with a header of 24 the result is empty.
  const int32_t own = Serialize::getSerializedLength(data, length);
  // A header that claims more than was stored (or less than itself) is no object.
  if (length > 0 && own >= 4 && own <= length) object.assign(data, data + own);
  std::free(data);
  return object;
}

// Returns false and leaves the target untouched when there is no usable object. The loaders below
// ignore that result, so a band whose flag is set but whose object is missing ends up with an
// empty object, not an error.
bool svrRasterBand::band_object_load(const QO_RASTERBAND& band, int32_t kind, SerializedObject* target,
                                     bool drop_prefix) {
  std::vector<unsigned char> object =
      band_object_fetch(band.rastercolumn_id, band.raster_id, band.rasterband_id, kind);
  if (object.empty()) return false;
  // With a prefix, 14 stored bytes give the target the last 10.
  size_t from = drop_prefix && object.size() > 4 ? 4 : 0;
  if (target->setObject(object.data() + from, int32_t(object.size() - from)) != 0) throw int(QO_OUT_OF_MEMORY);
  return true;
}

// Replaces any statistics the record already has, so the record must own its pointers. Without the
// flag nothing is touched.
void svrRasterBand::band_statistics_load(QO_RASTERBAND* band) {
  if (!(band->band_flags & kHasStatistics)) return;
  delete band->statistics;
  band->statistics = new QoStatistics();
  band_object_load(*band, kStatisticsKind, band->statistics->getSerializedObject(), false);
  band->statistics->setSerialized(true);
}

// Fills the record with newly allocated objects according to its flags, so it must belong to a
// QoRasterBand that frees them. The flags must have been read from the definition first.
void svrRasterBand::band_objects_load(QO_RASTERBAND* band) {
  // Each object goes into the record as soon as it exists: a failure further on leaves
  // it with its owner.
  auto serialized = [&](auto** slot, int32_t kind) {
    delete *slot;
    *slot = new std::remove_reference_t<decltype(**slot)>();
    band_object_load(*band, kind, (*slot)->getSerializedObject(), false);
    (*slot)->setSerialized(true);
  };
  // Counterpart for the untyped objects, which are stored with the length prefix and loaded
  // without it.
  auto opaque = [&](int slot, int32_t kind) {
    delete band->objects[slot];
    band->objects[slot] = new SerializedObject();
    band_object_load(*band, kind, band->objects[slot], true);
  };
  if (band->band_flags & kHasColormap) serialized(&band->colormap, kColormapKind);
  band_statistics_load(band);
  // Kind 7 and the transform exclude each other: a band with both flags gets kind 7 alone.
  // band_objects_store tests them in the same order.
  if (band->band_flags & kHasKind7)
    opaque(1, 7);
  else if (band->band_flags & kHasXform)
    serialized(&band->transform, kXformKind);
  if (band->band_flags & kHasKind8) opaque(2, 8);
  for (const OpaqueObject& o : kOpaque)
    if (o.flag ? (band->band_flags & o.flag) != 0 : band_has_quality(*band)) opaque(o.slot, o.kind);
}

// Writes what the record holds. Kinds 5 and 6 need just the object; the others need their flag as
// well, so an object without its flag is not stored.
void svrRasterBand::band_objects_store(const QO_RASTERBAND& band) {
  const int32_t flags = band.band_flags;
  if (band.objects[4]) band_object_store(band, 6, *band.objects[4], true);
  if (band.objects[0]) band_object_store(band, 5, *band.objects[0], true);
  if ((flags & kHasColormap) && band.colormap) band_object_store(band, kColormapKind, *band.colormap->getSerializedObject(), false);
  // Statistics from the client are stored only if the mask asks for it. With mask 1 the ones
  // band_statistics_compute has stored under the same kind are therefore left alone.
  if ((flags & kHasStatistics) && band.statistics && (band.statistics_mask & kStatisticsStoredAsGiven))
    band_object_store(band, kStatisticsKind, *band.statistics->getSerializedObject(), false);
  if ((flags & kHasKind7) && band.objects[1])
    band_object_store(band, 7, *band.objects[1], true);
  else if ((flags & kHasXform) && band.transform)
    band_object_store(band, kXformKind, *band.transform->getSerializedObject(), false);
  if ((flags & kHasKind8) && band.objects[2]) band_object_store(band, 8, *band.objects[2], true);
  if ((flags & kHasKind9) && band.objects[3]) band_object_store(band, 9, *band.objects[3], true);
}

// How much is written depends on the storage: GeoRaster nothing, ST_Raster a new id and the
// objects, block tables the definition row too. Statistics are not computed here, even if the mask
// asks for them; alter does that.
void svrRasterBand::create() {
  QoRasterBand owned;
  QO_RASTERBAND& band = owned.record;
  raster_answer(*this, [&] {
    readRasterBand(&band);
    QO_RASTERCOLUMN column;
    writableColumn(band.rastercolumn_id, &column);
    if (raster_storage_kind(column) == kRasterStorageGeoRaster) return;  // the client's id goes back
    const int32_t id = rasterband_new_id(server, column);
    // Set before the objects are stored, because they are filed under this id.
    band.rasterband_id = id;
    RasterWrite write(server);
    band_objects_store(band);
    if (raster_storage_kind(column) != kRasterStorageStRaster) {
      band.raster_id = -id;  // attached to no raster yet
      fail(DB_rasterband_def_insert(instance, &band));
    }
    raster_must(write.commit());
  });
  writeLong(band.rasterband_id);
}

// Sends no code of its own: a failure is thrown to the entry, which turns it into the result. The
// column is checked before the write guard exists, so a refused request has nothing to roll back.
void svrRasterBand::alter() {
  QoRasterBand owned;
  QO_RASTERBAND& band = owned.record;
  readRasterBand(&band);
  QO_RASTERCOLUMN column;
  writableColumn(band.rastercolumn_id, &column);
  RasterWrite write(server);
  band_definition_update(band, column);
  raster_must(write.commit());
}

void svrRasterBand::band_definition_update(QO_RASTERBAND& band, const QO_RASTERCOLUMN& column) {
  // The band asks for statistics (flag 0x8000) computed here (mask bit 0); GeoRaster
  // columns compute them on the request thread.
  const bool wanted = (band.band_flags & kHasStatistics) && (band.statistics_mask & 1);
  // GeoRaster gets at most computed statistics and the colormap; no other object and no definition
  // row is written.
  if (raster_storage_kind(column) == kRasterStorageGeoRaster) {
    if (wanted) band_statistics_compute(band, 0, 1);
    if ((band.band_flags & kHasColormap) && band.colormap)
      band_object_store(band, kColormapKind, *band.colormap->getSerializedObject(), false);
  } else {
    // Must come before band_objects_store: both can write kind 2, and if mask bits 0 and 2 are
    // both set (mask 5) the client's statistics are written last and stay.
    if (wanted) band_statistics_compute(band, 0, processorCount);
    band_objects_store(band);
    if (raster_storage_kind(column) != kRasterStorageStRaster) fail(DB_rasterband_def_update(instance, &band));
  }
}

// Like alter, leaves the answer to the entry. The band's record is fetched first because the
// delete takes a whole record, not an id.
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
  // Owns the loaded objects until the answer is written, and frees them too when loading fails
  // halfway.
  QoRasterBand owned;
  QO_RASTERBAND& band = owned.record;
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t band_id = readLong();
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    fail(DB_rasterband_get_info_by_id(instance, column_id, band_id, &band));
    band_objects_load(&band);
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
    // An external column answers 0 and an empty list. The privilege check comes first, so a user
    // without select gets an error instead.
    if (raster_external(column)) return;
    QO_RASTERBAND* list = nullptr;
    int32_t count = 0;
    if (int32_t rc = DB_rasterband_get_info_list(instance, column_id, raster_id, &list, &count)) throw int(rc);
    // The back-end's records carry no objects: each is taken into a band that owns what
    // is loaded next.
    for (int32_t i = 0; list && i < count; ++i) {
      // The copy's object pointers are cleared before a QoRasterBand takes it over, as that would
      // otherwise delete pointers it never allocated.
      QO_RASTERBAND record = list[i];
      QoRasterBand::forgetObjects(&record);
      bandList.emplace_back(record);
    }
    // The records have been copied by now, so only the array itself is released.
    std::free(list);
    // The first band comes with all its objects, the others with their statistics.
    for (size_t i = 0; i < bandList.size(); ++i) {
      if (i == 0)
        band_objects_load(&bandList[i].record);
      else
        band_statistics_load(&bandList[i].record);
    }
  });
  writeLong(int32_t(bandList.size()));
  writeRasterBandList(bandList);
}

// Fetches by the ids and kind the client names, without reading the band's definition or flags. A
// missing object is not an error: it is answered with 0 and a block of length zero.
void svrRasterBand::getSerializedObject() {
  std::vector<unsigned char> object;
  int32_t kind = 0;
  raster_answer(*this, [&] {
    int32_t column_id = readLong();
    int32_t band_id = readLong();
    kind = readLong();
    const int32_t raster_id = readLong();  // names the row whose value holds the objects (GeoRaster)
    QO_RASTERCOLUMN column;
    columnById(column_id, &column);
    checkPrivilege(column, QO_PRIV_SELECT);
    object = band_object_fetch(column_id, raster_id, band_id, kind);
  });
  // Kinds 2-4 are sent with their header, because there the length belongs to the object itself.
  // For kinds 5-9, 14 fetched bytes go out as 10.
  size_t from = kind >= kFirstPrefixedKind && kind <= kLastPrefixedKind && object.size() > 4 ? 4 : 0;
  writeBlock(object.data() + from, int32_t(object.size() - from));
}
