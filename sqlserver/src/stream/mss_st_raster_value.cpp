/*
 * Writes and parses the byte form of a raster value. Both directions go through small helpers that
 * assemble numbers byte by byte, lowest first, so the result doesn't depend on the machine's byte
 * order. The writer emits a header, one property with the raster-column id, the bands and an end
 * mark; the reader walks the same order with a cursor that checks the remaining length. Field
 * order and sizes must therefore be changed on both sides together.
 */
#include "stream/mss_st_raster_value.h"

#include <cstring>
#include <new>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int kBadValue = QO_ST_RASTER_VALUE_INVALID;
// Five 4-byte numbers, six doubles and three 4-byte numbers: 20 + 48 + 12 = 80. The reader's
// length check relies on this sum, so a new band field must change it.
constexpr size_t kBandBytes = 80;
constexpr size_t kNameLimit = 1024;  // names and texts are shorter
constexpr const char kColumnProperty[] = "rastercolumnID";

void put32(std::vector<uint8_t>* o, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) o->push_back(uint8_t(u >> (8 * i)));
}
// The double's bits are copied into an integer first, since shifting works only on integers.
void put64(std::vector<uint8_t>* o, double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) o->push_back(uint8_t(u >> (8 * i)));
}
// Seven bits a byte, the high bit meaning that more follow: 300 becomes AC 02. The loop tests at
// its end so that 0 still writes one byte.
void put_varint(std::vector<uint8_t>* o, uint32_t v) {
  do {
    const uint8_t b = v & 0x7f;
    v >>= 7;
    o->push_back(v ? uint8_t(b | 0x80) : b);
  } while (v);
}

// A cursor over bytes it does not own. It keeps at <= n, so n - at can't wrap around; a failed
// number read leaves the position where it was.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool i32(int32_t* v) {
    if (n - at < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[at + size_t(i)]) << (8 * i);
    *v = int32_t(u);
    at += 4;
    return true;
  }
  bool f64(double* d) {
    if (n - at < 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(p[at + size_t(i)]) << (8 * i);
    std::memcpy(d, &u, 8);
    at += 8;
    return true;
  }
  // A length-prefixed narrow text, as wide text.
  int text(std::u16string* out) {
    uint32_t len = 0;
    if (int rc = db_st_raster_read_varint(p, n, &at, &len)) return rc;
    // The length is checked before any byte is touched: 1023 is the longest text taken, and it
    // must fit in what is left.
    if (len >= kNameLimit || n - at < len) return kBadValue;
    out->assign(reinterpret_cast<const char*>(p + at), reinterpret_cast<const char*>(p + at + len));
    at += len;
    return 0;
  }
};

}  // namespace

int db_st_raster_read_varint(const uint8_t* bytes, size_t length, size_t* at, uint32_t* value) {
  uint32_t v = 0;
  // Five bytes carry 35 bits, enough for a 32-bit number. *value is written only on success, while
  // *at has moved past the bytes read even on failure.
  for (int i = 0; i < 5; ++i) {
    if (*at >= length) return kBadValue;
    const uint8_t b = bytes[(*at)++];
    v |= uint32_t(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) {
      *value = v;
      return 0;
    }
  }
  return kBadValue;
}

int db_st_raster_write_value(const QO_RASTERBAND* bands, int32_t count, bool state_update,
                             std::vector<uint8_t>* out) {
  // The header takes the raster's ids from the first band: a raster without bands has none.
  if (!bands || count <= 0) return QO_INVALID_PARAM_VALUE;
  out->clear();
  // 48 is everything but the bands: 16 for ids and extent, 4 for the property count, 15 for the
  // name with its length, 4 for its value, 1 for the empty text, 4 for the band count and 4 for
  // the end mark.
  out->reserve(48 + kBandBytes * size_t(count));
  put32(out, bands[0].raster_id);
  put32(out, state_update ? 0 : -1);
  // A first extent value that is not above 0 tells the reader that no three others follow.
  put64(out, -1.0);
  put32(out, 1);
  put_varint(out, uint32_t(sizeof kColumnProperty - 1));
  out->insert(out->end(), kColumnProperty, kColumnProperty + sizeof kColumnProperty - 1);
  put32(out, bands[0].rastercolumn_id);
  put_varint(out, 0);
  put32(out, count);
  for (int32_t i = 0; i < count; ++i) {
    const QO_RASTERBAND& b = bands[i];
    // These three loops fix the band layout; the reader's loops must name the same fields in the
    // same order.
    for (int32_t v : {b.rasterband_id, b.sequence_nbr, b.band_types, b.band_width, b.band_height}) put32(out, v);
    for (double d : {b.emaxx, b.emaxy, b.eminx, b.eminy, b.block_origin_x, b.block_origin_y}) put64(out, d);
    for (int32_t v : {b.block_width, b.block_height, b.band_flags}) put32(out, v);
  }
  put32(out, -1);
  return 0;
}

int db_st_raster_write_value(const QO_RASTERATTR* value, bool state_update, std::vector<uint8_t>* out) {
  if (!value || !out) return QO_INVALID_POINTER;
  // A null array with a count of 0 passes this test and gets the band writer's -66 instead.
  if (value->band_count > 0 && !value->bands) return QO_INVALID_POINTER;
  try {
    return db_st_raster_write_value(value->bands, value->band_count, state_update, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// *out is reset first, but a value that fails midway can leave the fields read so far, so callers
// should use it only after 0.
int db_st_raster_read_value(const uint8_t* bytes, size_t length, int32_t rastercolumn_id, StRasterValue* out) {
  *out = StRasterValue{};
  if (!bytes) return QO_INVALID_POINTER;
  Reader r{bytes, length};
  int32_t mark = 0, count = 0;
  double first = 0, rest = 0;
  if (!r.i32(&out->raster_id) || !r.i32(&mark) || !r.f64(&first)) return kBadValue;
  // A first extent value above 0 starts four of them.
  if (first > 0)
    for (int i = 0; i < 3; ++i)
      if (!r.f64(&rest)) return kBadValue;
  if (!r.i32(&count) || count < 0) return kBadValue;
  for (int32_t i = 0; i < count; ++i) {
    StRasterProperty p;
    if (int rc = r.text(&p.name)) return rc;
    if (!r.i32(&p.value)) return kBadValue;
    if (int rc = r.text(&p.text)) return rc;
    out->properties.push_back(std::move(p));
  }
  // Dividing the remaining length avoids an overflowing product and rejects a huge count before
  // memory is taken for it: with 170 bytes left, at most 2 bands pass.
  if (!r.i32(&count) || count < 0 || size_t(count) > (length - r.at) / kBandBytes) return kBadValue;
  out->bands.resize(size_t(count));
  for (QO_RASTERBAND& b : out->bands) {
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.tag, "RbD", 4);
    // Results are not tested here because the count check above has already ensured 80 bytes for
    // each band.
    for (int32_t* v : {&b.rasterband_id, &b.sequence_nbr, &b.band_types, &b.band_width, &b.band_height}) r.i32(v);
    for (double* d : {&b.emaxx, &b.emaxy, &b.eminx, &b.eminy, &b.block_origin_x, &b.block_origin_y}) r.f64(d);
    for (int32_t* v : {&b.block_width, &b.block_height, &b.band_flags}) r.i32(v);
    b.cdate = 1;
    b.raster_id = out->raster_id;
    b.rastercolumn_id = rastercolumn_id;
  }
  return 0;
}

}  // namespace vyr::sqlserver
