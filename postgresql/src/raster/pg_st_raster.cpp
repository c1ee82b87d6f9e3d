/*
 * Converts an ST_RASTER_VALUE to and from one flat byte string of big-endian fields: a 40-byte
 * header, the property count and entries, the band count and a zero word, the bands, then the
 * length-prefixed data. The writing side checks the counts, builds the bytes in a scratch vector
 * through Writer and copies them to the caller's buffer at the end. The reading side walks the
 * bytes with Reader, checking that enough are left before each group of reads, and hands over the
 * value only when all of it parsed. Writer and Reader must stay mirror images, field for field,
 * and the sizes below must match what they move.
 */
#include "raster/pg_st_raster.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "vyr/errors.h"

namespace vyr::pg {

namespace {

constexpr size_t kStRasterHeader = 4 + 4 + 4 * 8;                  // id, kind, extent
// Two bytes a character: 512 + 4 + 4096 = 4612 bytes.
constexpr size_t kProperty = 2 * ST_RASTER_PROPERTY_NAME_LEN + 4 + 2 * ST_RASTER_PROPERTY_TEXT_LEN;
constexpr size_t kBand = 88;

// Appends fields with the most significant byte first, whatever the host's order: 0x01020304
// becomes 01 02 03 04. Growing the vector can throw, which the caller turns into an out-of-memory
// answer.
struct Writer {
  std::vector<unsigned char>& out;
  void u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  }
  void wide(const VYRWCHAR* w, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      out.push_back(static_cast<unsigned char>(w[i] >> 8));
      out.push_back(static_cast<unsigned char>(w[i]));
    }
  }
};

// Takes fields off the front of the bytes. Only has() looks at the remaining length; the reads do
// not, so a caller must have checked for their bytes beforehand or p runs past the end and left
// wraps around.
struct Reader {
  const unsigned char* p;
  size_t left;
  bool has(size_t n) const { return left >= n; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | p[i];
    p += 4, left -= 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    p += 8, left -= 8;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  void wide(VYRWCHAR* w, int32_t n) {
    for (int32_t i = 0; i < n; ++i) w[i] = static_cast<VYRWCHAR>((p[2 * i] << 8) | p[2 * i + 1]);
    p += 2 * size_t(n), left -= 2 * size_t(n);
  }
};

// A count read from the bytes is believed only when that many entries are there.
bool count_fits(int32_t count, size_t entry, size_t left) {
  // Dividing keeps the test free of overflow, where count * entry might wrap. With 200 bytes left
  // and 88-byte bands, 200 / 88 = 2, so a count of 3 is refused.
  return count >= 0 && size_t(count) <= left / entry;
}

}  // namespace

int db_st_raster_to_binary(const ST_RASTER_VALUE* v, char** buffer, int32_t* capacity, int32_t* size) {
  if (!v || !buffer || !capacity || !size) return QO_INVALID_POINTER;
  *size = 0;
  // A null list is accepted as long as its count is zero.
  if (v->property_count < 0 || v->band_count < 0 || v->data_length < 0 ||
      (v->property_count && !v->properties) || (v->band_count && !v->bands) ||
      (v->data_length && !v->data))
    return QO_INVALID_PARAM_VALUE;
  // The exact size of what the Writer emits below; an empty value takes 40 + 4 + 8 + 4 = 56 bytes,
  // and one band makes it 144.
  size_t total = kStRasterHeader + 4 + size_t(v->property_count) * kProperty + 8 +
                 size_t(v->band_count) * kBand + 4 + size_t(v->data_length);
  // Size and capacity are reported as int32_t, so a longer form could not be described to the
  // caller.
  if (total > size_t(std::numeric_limits<int32_t>::max())) return QO_INVALID_PARAM_VALUE;
  std::vector<unsigned char> out;
  try {
    out.reserve(total);
    Writer w{out};
    w.i32(v->raster_id);
    w.i32(v->kind);
    w.f64(v->xmin), w.f64(v->ymin), w.f64(v->xmax), w.f64(v->ymax);
    w.i32(v->property_count);
    for (int32_t i = 0; i < v->property_count; ++i) {
      const ST_RASTER_PROPERTY& p = v->properties[i];
      w.wide(p.name, ST_RASTER_PROPERTY_NAME_LEN);
      w.i32(p.value);
      w.wide(p.text, ST_RASTER_PROPERTY_TEXT_LEN);
    }
    w.i32(v->band_count);
    // A zero word follows the band count; the reader skips it, and the total above counts it in
    // the 8.
    w.i32(0);
    for (int32_t i = 0; i < v->band_count; ++i) {
      const ST_RASTER_BAND_ENTRY& b = v->bands[i];
      w.i32(b.rasterband_id), w.i32(b.sequence), w.i32(b.band_types), w.i32(b.band_width);
      w.i32(b.band_height), w.i32(0);
      w.f64(b.eminx), w.f64(b.eminy), w.f64(b.emaxx), w.f64(b.emaxy);
      w.f64(b.block_origin_x), w.f64(b.block_origin_y);
      w.i32(b.block_width), w.i32(b.block_height), w.i32(b.band_flags), w.i32(0);
    }
    w.i32(v->data_length);
    out.insert(out.end(), v->data, v->data + v->data_length);
  } catch (...) {
    // The caller's buffer goes even though only the scratch vector failed, so that running out of
    // memory always leaves a null buffer of capacity 0.
    std::free(*buffer);
    *buffer = nullptr;
    *capacity = 0;
    return QO_OUT_OF_MEMORY;
  }
  if (!*buffer || size_t(*capacity) < out.size()) {
    char* grown = static_cast<char*>(std::realloc(*buffer, out.size()));
    // A failed realloc leaves the old block allocated, hence the explicit free.
    if (!grown) {
      std::free(*buffer);
      *buffer = nullptr;
      *capacity = 0;
      return QO_OUT_OF_MEMORY;
    }
    *buffer = grown;
    *capacity = int32_t(out.size());
  }
  std::memcpy(*buffer, out.data(), out.size());
  *size = int32_t(out.size());
  return 0;
}

void db_st_raster_value_clear(ST_RASTER_VALUE* v) {
  if (!v) return;
  std::free(v->properties);
  std::free(v->bands);
  std::free(v->data);
  // With pointers and counts zeroed, a second clear has nothing left to free.
  std::memset(v, 0, sizeof *v);
}

int db_st_raster_from_binary(const unsigned char* bytes, int32_t length, ST_RASTER_VALUE* out) {
  if (!bytes || !out || length < 0) return QO_INVALID_POINTER;
  // Clears without freeing, so the value must not own any pieces on entry. From here on a failure
  // leaves it empty.
  std::memset(out, 0, sizeof *out);
  Reader r{bytes, size_t(length)};
  ST_RASTER_VALUE v{};
  // Covers the header and the property count, 44 bytes, so the reads down to that count need no
  // checks of their own.
  if (!r.has(kStRasterHeader + 4)) return QO_INVALID_PARAM_VALUE;
  v.raster_id = r.i32();
  v.kind = r.i32();
  v.xmin = r.f64(), v.ymin = r.f64(), v.xmax = r.f64(), v.ymax = r.f64();
  int rc = QO_INVALID_PARAM_VALUE;
  v.property_count = r.i32();
  // No piece has been allocated yet, so this return has nothing to release; the later ones clear v
  // first.
  if (!count_fits(v.property_count, kProperty, r.left)) return rc;
  if (v.property_count) {
    v.properties = static_cast<ST_RASTER_PROPERTY*>(std::calloc(size_t(v.property_count), sizeof(ST_RASTER_PROPERTY)));
    if (!v.properties) return QO_OUT_OF_MEMORY;
    for (int32_t i = 0; i < v.property_count; ++i) {
      r.wide(v.properties[i].name, ST_RASTER_PROPERTY_NAME_LEN);
      v.properties[i].value = r.i32();
      r.wide(v.properties[i].text, ST_RASTER_PROPERTY_TEXT_LEN);
      // The texts are terminated whatever the bytes said.
      v.properties[i].name[ST_RASTER_PROPERTY_NAME_LEN - 1] = 0;
      v.properties[i].text[ST_RASTER_PROPERTY_TEXT_LEN - 1] = 0;
    }
  }
  if (!r.has(8)) return db_st_raster_value_clear(&v), rc;
  v.band_count = r.i32();
  r.i32();
  if (!count_fits(v.band_count, kBand, r.left)) return db_st_raster_value_clear(&v), rc;
  if (v.band_count) {
    v.bands = static_cast<ST_RASTER_BAND_ENTRY*>(std::calloc(size_t(v.band_count), sizeof(ST_RASTER_BAND_ENTRY)));
    if (!v.bands) return db_st_raster_value_clear(&v), QO_OUT_OF_MEMORY;
    for (int32_t i = 0; i < v.band_count; ++i) {
      ST_RASTER_BAND_ENTRY& b = v.bands[i];
      b.rasterband_id = r.i32(), b.sequence = r.i32(), b.band_types = r.i32();
      b.band_width = r.i32(), b.band_height = r.i32();
      r.i32();
      b.eminx = r.f64(), b.eminy = r.f64(), b.emaxx = r.f64(), b.emaxy = r.f64();
      b.block_origin_x = r.f64(), b.block_origin_y = r.f64();
      b.block_width = r.i32(), b.block_height = r.i32(), b.band_flags = r.i32();
      r.i32();
    }
  }
  if (!r.has(4)) return db_st_raster_value_clear(&v), rc;
  v.data_length = r.i32();
  // The data must fill the rest exactly: missing bytes and trailing ones are both refused.
  if (v.data_length < 0 || size_t(v.data_length) != r.left) return db_st_raster_value_clear(&v), rc;
  if (v.data_length) {
    v.data = static_cast<unsigned char*>(std::malloc(size_t(v.data_length)));
    if (!v.data) return db_st_raster_value_clear(&v), QO_OUT_OF_MEMORY;
    std::memcpy(v.data, r.p, size_t(v.data_length));
  }
  *out = v;
  return 0;
}

}  // namespace vyr::pg
