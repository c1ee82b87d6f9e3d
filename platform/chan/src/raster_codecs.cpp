// Field tables and the read and write calls of the raster records.
#include <vyr/chan/raster_codecs.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/core/raster.h>
#include <vyr/core/raster_tile.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>
#include <vyr/spatial_ref_record.h>

#include "channel_impl.h"
#include "coordref_codec.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

// Moves raster, band, attribute and raster column records over a channel. The plain members go
// through one field table per record, and what a record holds by pointer follows as
// length-prefixed objects or a flagged coordinate reference. Writers collect the whole record in a
// local byte vector and put it in one call, so a refused record sends nothing. Readers decode
// straight from the channel and must take the items in the order the writers put them.
#define F(f) VYR_FIELD(QO_RASTER, f)
const std::initializer_list<Field> kRasterFields = {F(raster_id), F(rastercolumn_id), F(description)};
#undef F

#define F(f) VYR_FIELD(QO_RASTERBAND, f)
// The same list drives writing and reading, so adding, dropping or moving an entry changes the
// wire form for both ends. The pointers to statistics, colormap, transform and objects are left
// out; CH_write_raster_band sends those contents after these fields.
const std::initializer_list<Field> kBandFields = {
    F(rasterband_id),  F(sequence_nbr),   F(cdate),       F(mdate),       F(band_flags),
    F(band_types),     F(band_width),     F(band_height), F(block_width), F(block_height),
    F(block_origin_x), F(block_origin_y), F(raster_id),   F(rastercolumn_id), F(eminx),
    F(eminy),          F(emaxx),          F(emaxy),       F(name),        F(statistics_mask)};
#undef F

#define F(f) VYR_FIELD(QO_RASTERATTRIBUTE, f)
// The object mask, objects and statistics are not listed because they travel only when the peer's
// release is at least CH_RELEASE_BAND_OBJECTS.
const std::initializer_list<Field> kAttributeFields = {
    F(width),         F(height),        F(block_width), F(block_height), F(band_count), F(pixel_type),
    F(compression),   F(flags),         F(pyramid_level), F(interpolation), F(placement), F(origin_set),
    F(xmin),          F(ymin),          F(xmax),        F(ymax),         F(origin_x),   F(origin_y),
    F(mosaic_mode),   F(pyramid_option), F(band_definitions)};
#undef F

#define F(f) VYR_FIELD(QO_RASTERCOLUMN, f)
const std::initializer_list<Field> kRasterColumnFields = {
    F(rastercolumn_id), F(description), F(database_name),        F(owner),
    F(table_name),      F(column_name), F(cdate),                F(permissions),
    F(config_keyword),  F(minimum_id),  F(base_rastercolumn_id), F(rastercolumn_mask)};
#undef F

// The tag is the caller's; everything else comes from the channel.
template <class R>
int32_t read_keeping_tag(VYR_CHANNEL* ch, R* rec, std::initializer_list<Field> fields) {
  if (!usable(ch) || !rec) return ch ? ch->fail() : QO_NET_FAILURE;
  char tag[4];
  // The tag is set aside and put back even when decoding fails, so the caller's four bytes survive
  // whatever decode_fields does to the record.
  std::memcpy(tag, rec->tag, 4);
  bool ok = decode_fields(*ch, rec, sizeof *rec, fields);
  std::memcpy(rec->tag, tag, 4);
  return ok ? 0 : ch->fail();
}

// `more` appends what follows the fields.
template <class R, class More>
int32_t write_fields(VYR_CHANNEL* ch, const R* rec, std::initializer_list<Field> fields, More more) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!rec) return QO_INVALID_POINTER;
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    // Nothing has reached the channel yet, so refusing the record here leaves no partial record on
    // the wire.
    if (!encode_fields(s, rec, fields)) return QO_INVALID_PARAM_VALUE;
    more(s);
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}
template <class R>
int32_t write_fields(VYR_CHANNEL* ch, const R* rec, std::initializer_list<Field> fields) {
  return write_fields(ch, rec, fields, [](Sink&) {});
}

// A band's objects on the wire: statistics, colormap, transform, then kinds 5, 7, 8, 9
// and 6, each a length (-1 none) and its bytes.
constexpr int kBandObjectSlots = 8;
constexpr int32_t kMaxBandObjectBytes = 64 << 20;

// The slot number is the position on the wire, and band_object_make must keep the same order: 0 to
// 2 are the typed objects, 3 to 7 are objects[0] to objects[4]. A null entry is sent as a length
// of -1.
std::array<const SerializedObject*, kBandObjectSlots> band_object_slots(const QO_RASTERBAND& b) {
  return {b.statistics ? b.statistics->getSerializedObject() : nullptr,
          b.colormap ? b.colormap->getSerializedObject() : nullptr,
          b.transform ? b.transform->getSerializedObject() : nullptr,
          b.objects[0], b.objects[1], b.objects[2], b.objects[3], b.objects[4]};
}

// A new object in the slot; the record owns it. Those read are in serialized form.
SerializedObject* band_object_make(QO_RASTERBAND* b, int slot) {
  auto serialized = [](auto* object) {
    object->setSerialized(true);
    return object->getSerializedObject();
  };
  switch (slot) {
    case 0: return serialized(b->statistics = new QoStatistics());
    case 1: return serialized(b->colormap = new RasterColormap());
    case 2: return serialized(b->transform = new RasterXform());
    default: return b->objects[slot - 3] = new SerializedObject();
  }
}

// An attribute carries statistics for at most as many bands as a raster may have.
constexpr int32_t kMaxAttributeStatistics = 256;

bool attribute_has_objects(const QO_RASTERATTRIBUTE& a) {
  for (const SerializedObject* o : a.objects)
    if (o) return true;
  // A positive count is enough even if the pointers in the statistics array are null, since the
  // count itself would have to travel.
  return a.statistics_count > 0;
}

// Absent and empty stay distinct: a null pointer is sent as -1 with no bytes, an object of length
// 0 as 0.
void put_object(Sink& s, const SerializedObject* o) {
  if (!o) {
    s.i32(-1);
    return;
  }
  s.i32(o->getObjectLength());
  s.bytes(o->getObject(), size_t(o->getObjectLength()));
}

// One object as put_object writes it; false when the channel failed or the length is bad.
bool get_object(VYR_CHANNEL& ch, SerializedObject* out, bool* present) {
  int32_t length = 0;
  *present = false;
  if (!get_i32(ch, length) || length < -1 || length > kMaxBandObjectBytes) return false;
  // An absent object is still a successful read: the result is true, *present stays false and out
  // is untouched.
  if (length < 0) return true;
  std::vector<uint8_t> content(static_cast<size_t>(length));
  if (length > 0 && !ch.get(content.data(), content.size())) return false;
  *present = true;
  return out->setObject(content.data(), length) == 0;
}

}  // namespace

extern "C" {

int32_t CH_write_raster(VYR_CHANNEL* ch, const QO_RASTER* raster) { return write_fields(ch, raster, kRasterFields); }
int32_t CH_read_raster(VYR_CHANNEL* ch, QO_RASTER* raster) { return read_keeping_tag(ch, raster, kRasterFields); }

int32_t CH_write_raster_band(VYR_CHANNEL* ch, const QO_RASTERBAND* band) {
  return write_fields(ch, band, kBandFields, [band](Sink& s) {
    for (const SerializedObject* o : band_object_slots(*band)) {
      if (!o) {
        s.i32(-1);
        continue;
      }
      s.i32(o->getObjectLength());
      s.bytes(o->getObject(), size_t(o->getObjectLength()));
    }
  });
}

int32_t CH_read_raster_band(VYR_CHANNEL* ch, QO_RASTERBAND* band) {
  // Object pointers that band held before the call are dropped here, so the caller must have dealt
  // with them already.
  if (band) QoRasterBand::forgetObjects(band);
  if (int32_t rc = read_keeping_tag(ch, band, kBandFields)) return rc;
  try {
    // What is read so far goes with the record when a later object fails.
    QoRasterBand owner(*band);
    // From here only owner holds the record's objects, so an early return or an exception does not
    // leave band pointing at objects that go away with owner.
    QoRasterBand::forgetObjects(band);
    for (int slot = 0; slot < kBandObjectSlots; ++slot) {
      int32_t length = 0;
      if (!get_i32(*ch, length) || length < -1 || length > kMaxBandObjectBytes) return ch->fail();
      if (length < 0) continue;
      std::vector<uint8_t> content(static_cast<size_t>(length));
      if (length > 0 && !ch->get(content.data(), content.size())) return ch->fail();
      // The new object is stored in owner's record before it is filled, so it has an owner even if
      // setObject fails.
      SerializedObject* target = band_object_make(&owner.record, slot);
      if (target->setObject(content.data(), length) != 0) return ch->fail();
    }
    *band = owner.record;
    // band holds the objects now; owner must let go of them before its destructor runs, or both
    // would claim the same ones.
    QoRasterBand::forgetObjects(&owner.record);
    return 0;
  } catch (...) {
    return ch->fail();
  }
}

int32_t CH_write_raster_attribute(VYR_CHANNEL* ch, const QO_RASTERATTRIBUTE* attribute) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!attribute) return QO_INVALID_POINTER;
  const QO_RASTERATTRIBUTE& a = *attribute;
  if (a.statistics_count < 0 || a.statistics_count > kMaxAttributeStatistics || (a.statistics_count && !a.statistics))
    return QO_INVALID_PARAM_VALUE;
  // A peer of an earlier release reads no objects: an attribute that needs them cannot go.
  if (CH_get_release(ch) < CH_RELEASE_BAND_OBJECTS)
    return attribute_has_objects(a) || a.object_mask ? QO_INVALID_PARAM_VALUE : write_fields(ch, attribute, kAttributeFields);
  // CH_read_raster_attribute takes these in the same order: mask, object slots, count, then one
  // entry per statistics pointer, with -1 for a null one.
  return write_fields(ch, attribute, kAttributeFields, [&a](Sink& s) {
    s.i32(a.object_mask);
    for (const SerializedObject* o : a.objects) put_object(s, o);
    s.i32(a.statistics_count);
    for (int32_t i = 0; i < a.statistics_count; ++i)
      put_object(s, a.statistics[i] ? a.statistics[i]->getSerializedObject() : nullptr);
  });
}

int32_t CH_read_raster_attribute(VYR_CHANNEL* ch, QO_RASTERATTRIBUTE* attribute) {
  if (int32_t rc = read_keeping_tag(ch, attribute, kAttributeFields)) return rc;
  // A peer of such a release sends nothing after the fields, so reading on would consume whatever
  // comes next on the channel.
  if (CH_get_release(ch) < CH_RELEASE_BAND_OBJECTS) return 0;
  try {
    // What is read so far goes with the record when a later object fails.
    auto failed = [&] {
      CH_raster_attribute_free_objects(attribute);
      return ch->fail();
    };
    int32_t mask = 0, count = 0;
    if (!get_i32(*ch, mask)) return failed();
    attribute->object_mask = mask;
    for (SerializedObject*& slot : attribute->objects) {
      SerializedObject fresh;
      bool present = false;
      if (!get_object(*ch, &fresh, &present)) return failed();
      if (!present) continue;
      // The slot takes the object before it is filled, so failed() frees it when setObject fails.
      slot = new SerializedObject();
      if (slot->setObject(fresh.getObject(), fresh.getObjectLength()) != 0) return failed();
    }
    if (!get_i32(*ch, count) || count < 0 || count > kMaxAttributeStatistics) return failed();
    if (count == 0) return 0;
    // The parentheses zero the pointers, so the array can be freed when only partly filled: with a
    // count of 3 and a failed read at index 1, the cleanup deletes entry 0 and two nulls. The
    // count is set before the loop because the cleanup walks that many entries.
    attribute->statistics = new QoStatistics*[size_t(count)]();
    attribute->statistics_count = count;
    for (int32_t i = 0; i < count; ++i) {
      SerializedObject fresh;
      bool present = false;
      if (!get_object(*ch, &fresh, &present)) return failed();
      if (!present) continue;
      QoStatistics* st = attribute->statistics[i] = new QoStatistics();
      st->setSerialized(true);
      if (st->getSerializedObject()->setObject(fresh.getObject(), fresh.getObjectLength()) != 0) return failed();
    }
    return 0;
  } catch (...) {
    CH_raster_attribute_free_objects(attribute);
    return ch->fail();
  }
}

// Releases the objects and statistics, then leaves null pointers and a zero count, so a second
// call finds nothing to delete. object_mask keeps its value.
void CH_raster_attribute_free_objects(QO_RASTERATTRIBUTE* attribute) {
  if (!attribute) return;
  for (SerializedObject*& o : attribute->objects) {
    delete o;
    o = nullptr;
  }
  for (int32_t i = 0; attribute->statistics && i < attribute->statistics_count; ++i) delete attribute->statistics[i];
  delete[] attribute->statistics;
  attribute->statistics = nullptr;
  attribute->statistics_count = 0;
}

// The steps of write_fields are spelled out here because an overlong description has to return an
// error from the middle, which a callback returning nothing cannot do.
int32_t CH_write_rastercolumn(VYR_CHANNEL* ch, const QO_RASTERCOLUMN* column) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!column) return QO_INVALID_POINTER;
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    if (!encode_fields(s, column, kRasterColumnFields)) return QO_INVALID_PARAM_VALUE;
    s.i32(column->coordref ? 1 : 0);
    if (column->coordref) {
      const KxCoordRef& c = *column->coordref;
      size_t n = c.description ? std::strlen(c.description) : 0;
      // The reader's buffer is DB_SREFINFO_SRTEXT_BYTES long with the terminator included, so the
      // text itself must be shorter than that.
      if (n >= DB_SREFINFO_SRTEXT_BYTES) return QO_INVALID_PARAM_VALUE;
      encode_coordref(s, c, n);
    }
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

// When a reference was present, the caller owns it after success and releases it with
// CH_rastercolumn_free_coordref, whose free() matches the calloc used here for the description.
int32_t CH_read_rastercolumn(VYR_CHANNEL* ch, QO_RASTERCOLUMN* column) {
  if (column) column->coordref = nullptr;
  if (int32_t rc = read_keeping_tag(ch, column, kRasterColumnFields)) return rc;
  column->coordref = nullptr;
  int32_t present = 0;
  if (!get_i32(*ch, present) || (present != 0 && present != 1)) return ch->fail();
  if (!present) return 0;
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0 || !ref) return ch->fail();
  ref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
  // Attached before the description is checked, so that a failed calloc and a failed decode both
  // take the cleanup path below.
  column->coordref = ref;
  if (ref->description && decode_coordref(*ch, ref, DB_SREFINFO_SRTEXT_BYTES)) return 0;
  CH_rastercolumn_free_coordref(column);
  return ch->fail();
}

void CH_rastercolumn_free_coordref(QO_RASTERCOLUMN* column) {
  if (!column || !column->coordref) return;
  std::free(column->coordref->description);
  // Cleared so that KxCoordRefFree does not see a pointer that free() has already released.
  column->coordref->description = nullptr;
  KxCoordRefFree(column->coordref);
  column->coordref = nullptr;
}

}  // extern "C"
