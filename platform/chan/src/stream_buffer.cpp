// Stream buffers. Contents: a run of entries, each starting with a 32-bit tag:
//   1 row:   column count, then per column its indicator and, for a value that travels
//            in the row, the value in the channel encoding;
//   2 piece: column, kind (2 more / 3 last), byte count, bytes;
//   3 coordinate reference of the next row: shape flags, the reference;
//   4 per-filter results of the row before it: count, one value per filter.
// On the wire: flags (1 last, 2 out of band), error code, row count, byte count, bytes.
#include <vyr/chan/stream_buffer.h>

#include <new>
#include <string>
#include <vector>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "coordref_codec.h"

using namespace vyr::chan;

namespace {

constexpr int32_t kTagRow = 1;
constexpr int32_t kTagPiece = 2;
constexpr int32_t kTagCoordRef = 3;
constexpr int32_t kTagFilterResults = 4;
constexpr int32_t kFlagLast = 1;
constexpr int32_t kFlagOutOfBand = 2;
constexpr int32_t kMaxColumns = 4096;

enum class Carry { Int16, Int32, Float, Double, Wide, Date, Int64, Bytes, Long, Invalid };

Carry carry_of(int32_t type) {
  switch (type) {
    case 1: return Carry::Int16;
    case 2: return Carry::Int32;
    case 3: return Carry::Float;
    case 4: return Carry::Double;
    case 5: case 12: case 14: return Carry::Wide;
    case 7: return Carry::Date;
    case 11: return Carry::Int64;
    case 6: case 13: case 15: return Carry::Long;
    case 8: case 9: case 10: return Carry::Bytes;
    default: return type >= 20 && type <= 31 ? Carry::Bytes : Carry::Invalid;
  }
}

}  // namespace

// A long value of the row being read, gathered piece by piece. Named outside the
// anonymous namespace: the buffer's record, which has external linkage, holds a list of them.
namespace vyr::chan {
struct Piece {
  int32_t column;
  std::vector<uint8_t> bytes;
  bool complete = false;
};
}  // namespace vyr::chan
using vyr::chan::Piece;

struct SB_BUFFER {
  int32_t type = SB_TYPE_TO_CLIENT;
  int32_t min_size = 16384, max_size = 65536, max_objects = 512;
  int32_t channel_type = 0;
  VYR_CHANNEL* ch = nullptr;
  std::vector<uint8_t> bytes;
  int32_t objects = 0;
  int32_t error = 0;
  bool last = false, out_of_band = false;
  // Receiving side.
  size_t cursor = 0;
  std::vector<std::vector<uint8_t>> row_values;  // decoded values of the current row
  std::vector<Piece> row_longs;                  // long values of the current row
  std::vector<bool> row_long_given;              // column holds a non-null long value
  std::vector<std::pair<size_t, size_t>> row_refs;  // coordinate references before the row
  // Filling side: where the references put for the coming row begin, if any.
  size_t refs_start = SIZE_MAX;

  void reset() {
    bytes.clear();
    objects = 0;
    error = 0;
    last = out_of_band = false;
    cursor = 0;
    row_values.clear();
    row_longs.clear();
    row_long_given.clear();
    row_refs.clear();
    refs_start = SIZE_MAX;
  }
  // A row that did not fit takes the references put for it out again.
  void drop_pending_refs() {
    if (refs_start != SIZE_MAX) bytes.resize(refs_start);
    refs_start = SIZE_MAX;
  }
};

// Nothing is staged in a raster buffer: only its size is kept. Room of that size, zeroed
// when each session's first stream took it (50 pages at the default), was never used.
struct RB_BUFFER {
  int32_t size = 0;
  int32_t used = 0;
  VYR_CHANNEL* ch = nullptr;
  void* errlog = nullptr;
};

namespace {

// Encodes a row; false with *rc set when a column cannot be carried.
bool encode_row(const SB_ROW& row, std::vector<uint8_t>& out, int32_t* rc, bool* has_long) {
  Sink s{out};
  s.i32(kTagRow);
  s.i32(row.column_count);
  *has_long = false;
  for (int i = 0; i < row.column_count; ++i) {
    Carry c = carry_of(row.columns[i].type);
    if (c == Carry::Invalid) {
      *rc = QO_INVALID_COLUMN_KIND;
      return false;
    }
    int16_t ind = row.indicators[i] == SB_IND_NULL ? SB_IND_NULL : SB_IND_VALUE;
    const void* v = row.values ? row.values[i] : nullptr;
    if (ind == SB_IND_VALUE && c != Carry::Long && !v) ind = SB_IND_NULL;
    s.i32(ind);
    if (ind == SB_IND_NULL) continue;
    switch (c) {
      case Carry::Int16: s.i16(*static_cast<const int16_t*>(v)); break;
      case Carry::Int32: s.i32(*static_cast<const int32_t*>(v)); break;
      case Carry::Float: s.f32(*static_cast<const float*>(v)); break;
      case Carry::Double: s.f64(*static_cast<const double*>(v)); break;
      case Carry::Int64: s.i64(*static_cast<const int64_t*>(v)); break;
      case Carry::Date: s.date(*static_cast<const struct tm*>(v)); break;
      case Carry::Wide: {
        const VYRWCHAR* w = static_cast<const VYRWCHAR*>(v);
        size_t n = std::char_traits<VYRWCHAR>::length(w);
        if (n > SB_MAX_BUFSIZE) {
          *rc = QO_ROW_TOO_LARGE;
          return false;
        }
        s.wstr(w, n);
        break;
      }
      case Carry::Bytes: {
        int32_t n = row.lengths ? row.lengths[i] : -1;
        if (n < 0 || n > SB_MAX_BUFSIZE) {
          *rc = QO_INVALID_PARAM_VALUE;
          return false;
        }
        s.nstr(static_cast<const char*>(v), size_t(n));
        break;
      }
      case Carry::Long: *has_long = true; break;
      case Carry::Invalid: break;
    }
  }
  if (row.filter_count > 0 && row.filter_results) {
    s.i32(kTagFilterResults);
    s.i32(row.filter_count);
    for (int16_t k = 0; k < row.filter_count; ++k) s.i32(row.filter_results[k]);
  }
  return true;
}

bool decode_value(SpanSource& src, Carry c, std::vector<uint8_t>& out, int32_t* length) {
  *length = 0;
  switch (c) {
    case Carry::Int16: { int16_t v; if (!get_i16(src, v)) return false; out.resize(2); std::memcpy(out.data(), &v, 2); *length = 2; return true; }
    case Carry::Int32: { int32_t v; if (!get_i32(src, v)) return false; out.resize(4); std::memcpy(out.data(), &v, 4); *length = 4; return true; }
    case Carry::Float: { float v; if (!get_f32(src, v)) return false; out.resize(4); std::memcpy(out.data(), &v, 4); *length = 4; return true; }
    case Carry::Double: { double v; if (!get_f64(src, v)) return false; out.resize(8); std::memcpy(out.data(), &v, 8); *length = 8; return true; }
    case Carry::Int64: { int64_t v; if (!get_i64(src, v)) return false; out.resize(8); std::memcpy(out.data(), &v, 8); *length = 8; return true; }
    case Carry::Date: {
      struct tm t;
      if (!get_date(src, t)) return false;
      out.resize(sizeof t);
      std::memcpy(out.data(), &t, sizeof t);
      *length = sizeof t;
      return true;
    }
    case Carry::Wide: {
      uint32_t n;
      // The count is checked against the bytes actually in the buffer before sizing.
      if (!get_u32(src, n) || n == kNullCount || size_t(n) * 2 > src.left) return false;
      out.resize((size_t(n) + 1) * 2);
      VYRWCHAR* w = reinterpret_cast<VYRWCHAR*>(out.data());
      if (!get_units(src, w, n)) return false;
      w[n] = 0;
      *length = int32_t(n * 2);
      return true;
    }
    case Carry::Bytes: {
      uint32_t n;
      if (!get_u32(src, n) || n == kNullCount || n > src.left) return false;
      out.resize(n ? n : 1);
      if (n == 0) out[0] = 0;  // an empty value's one byte, whatever the row before left
      if (!src.get(out.data(), n)) return false;
      *length = int32_t(n);
      return true;
    }
    default: return false;
  }
}

int32_t put_row(const SB_ROW& r, int32_t client_waiting, SB_BUFFER* buf, int32_t allow_out_of_band);

// A results entry after its tag: its values go into the caller's slots (as many as both
// have, 0 for the rest). False when it is malformed.
bool read_filter_results(SpanSource& src, int16_t slots, int32_t* results) {
  if (results)
    for (int16_t k = 0; k < slots; ++k) results[k] = 0;
  int32_t n = 0;
  if (!get_i32(src, n) || n < 0 || n > INT16_MAX || size_t(n) * 4 > src.left) return false;
  for (int32_t k = 0; k < n; ++k) {
    int32_t v = 0;
    if (!get_i32(src, v)) return false;
    if (results && k < slots) results[k] = v;
  }
  return true;
}

// Length of a coordinate-reference entry after its tag, or 0 when malformed.
size_t coordref_entry_length(SpanSource src) {
  size_t start = src.left;
  int32_t flags;
  KxCoordRef scratch;
  uint32_t n;
  if (!get_i32(src, flags) || !decode_fields(src, &scratch, sizeof scratch, kCoordRefFields) ||
      !get_u32(src, n) || (n != kNullCount && !src.skip(n)))
    return 0;
  return start - src.left;
}

}  // namespace

extern "C" {

int32_t SB_init(int32_t type, int32_t min_size, int32_t max_size, int32_t max_objects,
                int32_t channel_type, VYR_CHANNEL* ch, SB_BUFFER** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  SB_BUFFER* b = new (std::nothrow) SB_BUFFER;
  if (!b) return QO_CORE_OUT_OF_MEMORY;
  b->type = type;
  if (min_size > 0 && min_size <= SB_MAX_BUFSIZE) b->min_size = min_size;
  if (max_size > 0 && max_size <= SB_MAX_BUFSIZE) b->max_size = max_size;
  if (b->max_size < b->min_size) b->max_size = b->min_size;
  if (max_objects > 0) b->max_objects = max_objects;
  b->channel_type = channel_type;
  b->ch = ch;
  try {
    b->bytes.reserve(size_t(b->min_size));
  } catch (...) {
    delete b;
    return QO_CORE_OUT_OF_MEMORY;
  }
  *out = b;
  return 0;
}

void SB_free(SB_BUFFER* buf) { delete buf; }

int32_t SB_reset(SB_BUFFER* buf) {
  if (!buf) return QO_INVALID_POINTER;
  buf->reset();
  return 0;
}

int32_t SB_set_type(SB_BUFFER* buf, int32_t type) {
  if (!buf) return QO_INVALID_POINTER;
  buf->type = type;
  return 0;
}

int32_t SB_info(const SB_BUFFER* buf, int32_t* min_size, int32_t* max_size, int32_t* max_objects) {
  if (!buf) return QO_INVALID_POINTER;
  if (min_size) *min_size = buf->min_size;
  if (max_size) *max_size = buf->max_size;
  if (max_objects) *max_objects = buf->max_objects;
  return 0;
}

int32_t SB_put_row(const SB_ROW* row, int32_t client_waiting, SB_BUFFER* buf,
                   int32_t allow_out_of_band) {
  if (!row || !buf || row->column_count < 0 || (row->column_count > 0 && (!row->columns || !row->indicators)))
    return QO_INVALID_POINTER;
  int32_t rc = put_row(*row, client_waiting, buf, allow_out_of_band);
  if (rc == 0 || rc == SB_ROW_BLOBS_FOLLOW) buf->refs_start = SIZE_MAX;
  else buf->drop_pending_refs();
  return rc;
}

int32_t SB_put_coordref(const SB_ROW* row, int32_t flags, const KxCoordRef* ref,
                        int32_t client_waiting, SB_BUFFER* buf) {
  if (!row || !ref || !buf) return QO_INVALID_POINTER;
  if (buf->objects >= buf->max_objects ||
      (client_waiting && buf->objects > 0 && buf->bytes.size() >= size_t(buf->min_size)))
    return SB_BUFFER_FULL;
  try {
    std::vector<uint8_t> enc;
    Sink s{enc};
    s.i32(kTagCoordRef);
    s.i32(flags);
    size_t n = ref->description ? std::strlen(ref->description) : 0;
    if (n > SB_MAX_BUFSIZE) return QO_INVALID_PARAM_VALUE;
    encode_coordref(s, *ref, n);
    if (buf->bytes.size() + enc.size() > size_t(buf->max_size)) return SB_BUFFER_FULL;
    if (buf->refs_start == SIZE_MAX) buf->refs_start = buf->bytes.size();
    buf->bytes.insert(buf->bytes.end(), enc.begin(), enc.end());
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t SB_get_coordref(SB_BUFFER* buf, int32_t index, int32_t* flags, KxCoordRef* ref,
                        int32_t description_cap) {
  if (!buf || !flags || !ref) return QO_INVALID_POINTER;
  if (index < 0 || size_t(index) >= buf->row_refs.size()) return QO_NO_MORE_ROWS;
  auto [at, len] = buf->row_refs[size_t(index)];
  SpanSource src{buf->bytes.data() + at, len};
  int32_t f;
  if (!get_i32(src, f) || !decode_coordref(src, ref, description_cap)) return QO_NET_FAILURE;
  *flags = f;
  return 0;
}

}  // extern "C"

namespace {
// Takes a row that did not go in off the end again; a row far larger than the buffer
// (one that travels out of band) does not leave its memory behind.
void take_back(SB_BUFFER* buf, size_t before) {
  buf->bytes.resize(before);
  if (buf->bytes.capacity() > 2 * size_t(buf->max_size)) {
    try {
      buf->bytes.shrink_to_fit();
    } catch (...) {
    }
  }
}

int32_t put_row(const SB_ROW& r, int32_t client_waiting, SB_BUFFER* buf, int32_t allow_out_of_band) {
  const SB_ROW* row = &r;
  if (buf->objects >= buf->max_objects) return SB_BUFFER_FULL;
  // A waiting client gets what is there once the buffer holds its minimum.
  if (client_waiting && buf->objects > 0 && buf->refs_start == SIZE_MAX &&
      buf->bytes.size() >= size_t(buf->min_size))
    return SB_BUFFER_FULL;
  // The row is encoded in place, after the rows before it, and taken off again when it
  // does not fit: no copy of each row on its way in.
  const size_t before = buf->bytes.size();
  try {
    int32_t rc = 0;
    bool has_long = false;
    if (!encode_row(*row, buf->bytes, &rc, &has_long)) {
      take_back(buf, before);
      return rc;
    }
    if (buf->bytes.size() > size_t(buf->max_size)) {
      take_back(buf, before);
      if (buf->objects > 0) return SB_BUFFER_FULL;
      if (!allow_out_of_band) return QO_ROW_TOO_LARGE;
      buf->out_of_band = true;
      return SB_BUFFER_FULL;
    }
    buf->objects++;
    return has_long ? SB_ROW_BLOBS_FOLLOW : 0;
  } catch (...) {
    take_back(buf, before);
    return QO_CORE_OUT_OF_MEMORY;
  }
}
}  // namespace

extern "C" {

int32_t SB_put_blob(int32_t length, const void* data, int32_t column, int32_t kind, SB_BUFFER* buf) {
  if (!buf || length < 0 || length > CH_BLOB_SEGMENT_MAX || (length > 0 && !data) || column < 0 ||
      (kind != SB_PIECE_MORE && kind != SB_PIECE_LAST))
    return QO_INVALID_PARAM_VALUE;
  if (buf->objects == 0) return QO_INVALID_PARAM_VALUE;  // a piece belongs to a row
  if (buf->bytes.size() + 16 + size_t(length) > size_t(buf->max_size)) return SB_PUT_BLOB_FULL;
  try {
    Sink s{buf->bytes};
    s.i32(kTagPiece);
    s.i32(column);
    s.i32(kind);
    s.u32(uint32_t(length));
    if (length > 0) s.bytes(data, size_t(length));
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t SB_put_out_of_band_results(SB_BUFFER* buf, int16_t count, const int32_t* results) {
  if (!buf || count < 0 || (count > 0 && !results)) return QO_INVALID_POINTER;
  if (!buf->out_of_band || buf->objects != 0) return QO_INVALID_PARAM_VALUE;
  if (buf->bytes.size() + 8 + 4 * size_t(count) > size_t(buf->max_size)) return SB_BUFFER_FULL;
  try {
    Sink s{buf->bytes};
    s.i32(kTagFilterResults);
    s.i32(count);
    for (int16_t k = 0; k < count; ++k) s.i32(results[k]);
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t SB_get_out_of_band_results(SB_BUFFER* buf, int16_t count, int32_t* results) {
  if (!buf || count < 0 || (count > 0 && !results)) return QO_INVALID_POINTER;
  for (int16_t k = 0; k < count; ++k) results[k] = 0;
  if (!buf->out_of_band || buf->objects != 0) return QO_INVALID_PARAM_VALUE;
  SpanSource src{buf->bytes.data(), buf->bytes.size()};
  while (src.left > 0) {
    int32_t tag = 0;
    if (!get_i32(src, tag)) return QO_NET_FAILURE;
    if (tag == kTagFilterResults) return read_filter_results(src, count, results) ? 0 : QO_NET_FAILURE;
    size_t len = tag == kTagCoordRef ? coordref_entry_length(src) : 0;
    if (len == 0) return QO_NET_FAILURE;
    src.skip(len);
  }
  return 0;
}

int32_t SB_send_buffer(VYR_CHANNEL* ch, SB_BUFFER* buf) {
  if (!buf) return QO_INVALID_POINTER;
  int32_t rc = write_encoded(ch, [&](Sink& s) {
    s.i32((buf->last ? kFlagLast : 0) | (buf->out_of_band ? kFlagOutOfBand : 0));
    s.i32(buf->error);
    s.i32(buf->objects);
    s.i32(int32_t(buf->bytes.size()));
  });
  if (rc) return rc;
  if (!ch->put(buf->bytes.data(), buf->bytes.size())) return ch->fail();
  return CH_flush(ch);
}

int32_t SB_receive_buffer(VYR_CHANNEL* ch, SB_BUFFER* buf) {
  if (!buf) return QO_INVALID_POINTER;
  if (!usable(ch)) return QO_NET_FAILURE;
  buf->reset();
  int32_t flags, error, objects, size;
  if (!get_i32(*ch, flags) || !get_i32(*ch, error) || !get_i32(*ch, objects) || !get_i32(*ch, size))
    return ch->fail();
  if ((flags & ~(kFlagLast | kFlagOutOfBand)) != 0 || objects < 0 || objects > buf->max_objects ||
      size < 0 || size > buf->max_size)
    return ch->fail();
  try {
    buf->bytes.resize(size_t(size));
  } catch (...) {
    return ch->fail();
  }
  if (!ch->get(buf->bytes.data(), size_t(size))) return ch->fail();
  buf->last = flags & kFlagLast;
  buf->out_of_band = flags & kFlagOutOfBand;
  buf->error = error;
  buf->objects = objects;
  return 0;
}

int32_t SB_get_row(SB_BUFFER* buf, SB_ROW* row) {
  if (!buf || !row || row->column_count < 0 ||
      (row->column_count > 0 && (!row->columns || !row->values || !row->lengths || !row->indicators)))
    return QO_INVALID_POINTER;
  // The values' arrays stay from row to row (each is sized anew as its value is read):
  // a buffer's rows are read without an allocation per value.
  buf->row_longs.clear();
  buf->row_long_given.clear();
  buf->row_refs.clear();
  SpanSource src{buf->bytes.data() + buf->cursor, buf->bytes.size() - buf->cursor};
  int32_t tag, count;
  // Coordinate references of the row come first; the results of a row that travels out
  // of band are no row of the buffer.
  for (;;) {
    if (src.left == 0) return QO_NO_MORE_ROWS;
    if (!get_i32(src, tag)) return QO_NET_FAILURE;
    if (tag == kTagFilterResults && buf->out_of_band && buf->objects == 0) {
      if (!read_filter_results(src, 0, nullptr)) return QO_NET_FAILURE;
      continue;
    }
    if (tag != kTagCoordRef) break;
    size_t len = coordref_entry_length(src);
    if (len == 0) return QO_NET_FAILURE;
    try {
      buf->row_refs.emplace_back(buf->bytes.size() - src.left, len);
    } catch (...) {
      return QO_CORE_OUT_OF_MEMORY;
    }
    src.skip(len);
  }
  if (tag != kTagRow || !get_i32(src, count) || count != row->column_count || count > kMaxColumns)
    return QO_NET_FAILURE;
  try {
    buf->row_values.resize(size_t(count));
    buf->row_long_given.assign(size_t(count), false);
    for (int i = 0; i < count; ++i) {
      Carry c = carry_of(row->columns[i].type);
      int32_t ind;
      if (c == Carry::Invalid || !get_i32(src, ind) || (ind != SB_IND_NULL && ind != SB_IND_VALUE))
        return QO_NET_FAILURE;
      row->indicators[i] = int16_t(ind);
      row->values[i] = nullptr;
      row->lengths[i] = 0;
      if (c == Carry::Long) buf->row_long_given[size_t(i)] = ind == SB_IND_VALUE;
      if (ind == SB_IND_NULL || c == Carry::Long) continue;
      if (!decode_value(src, c, buf->row_values[i], &row->lengths[i])) return QO_NET_FAILURE;
      row->values[i] = buf->row_values[i].data();
    }
    if (row->filter_results)
      for (int16_t k = 0; k < row->filter_count; ++k) row->filter_results[k] = 0;
    SpanSource results = src;
    int32_t t = 0;
    if (get_i32(results, t) && t == kTagFilterResults) {
      if (!read_filter_results(results, row->filter_count, row->filter_results)) return QO_NET_FAILURE;
      src = results;
    }
    // The row's long-value pieces follow it, until the next row or the end.
    for (;;) {
      SpanSource peek = src;
      int32_t t;
      if (!get_i32(peek, t) || t != kTagPiece) break;
      int32_t column, kind;
      uint32_t n;
      if (!get_i32(peek, column) || !get_i32(peek, kind) || !get_u32(peek, n) || column < 0 ||
          column >= count || !buf->row_long_given[size_t(column)] ||
          (kind != SB_PIECE_MORE && kind != SB_PIECE_LAST) || n > CH_BLOB_SEGMENT_MAX ||
          n > peek.left)
        return QO_NET_FAILURE;
      Piece* p = nullptr;
      for (Piece& q : buf->row_longs)
        if (q.column == column) p = &q;
      if (!p) {
        buf->row_longs.push_back(Piece{column, {}, false});
        p = &buf->row_longs.back();
      }
      if (p->complete) return QO_NET_FAILURE;  // a piece after the last one
      p->bytes.insert(p->bytes.end(), peek.p, peek.p + n);
      peek.skip(n);
      p->complete = kind == SB_PIECE_LAST;
      src = peek;
    }
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
  buf->cursor = buf->bytes.size() - src.left;
  return 0;
}

int32_t SB_get_blob(SB_BUFFER* buf, int32_t column, const void** data, int64_t* length) {
  if (!buf || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  if (column < 0 || size_t(column) >= buf->row_long_given.size() || !buf->row_long_given[size_t(column)])
    return QO_INVALID_PARAM_VALUE;
  for (const Piece& p : buf->row_longs) {
    if (p.column != column) continue;
    *data = p.bytes.data();
    *length = int64_t(p.bytes.size());
    return p.complete ? 0 : SB_BLOBS_OUT_OF_BAND;
  }
  return SB_BLOBS_OUT_OF_BAND;
}

int32_t SB_set_error(SB_BUFFER* buf, int32_t code) {
  if (!buf) return QO_INVALID_POINTER;
  buf->error = code;
  return 0;
}

int32_t SB_get_error(const SB_BUFFER* buf) { return buf ? buf->error : QO_INVALID_POINTER; }

int32_t SB_set_last_buffer(SB_BUFFER* buf) {
  if (!buf) return QO_INVALID_POINTER;
  buf->last = true;
  return 0;
}

int32_t SB_is_empty(const SB_BUFFER* buf) { return !buf || buf->bytes.empty() ? 1 : 0; }
int32_t SB_is_last(const SB_BUFFER* buf) { return buf && buf->last ? 1 : 0; }
int32_t SB_is_out_of_band(const SB_BUFFER* buf) { return buf && buf->out_of_band ? 1 : 0; }
int32_t SB_get_object_count(const SB_BUFFER* buf) { return buf ? buf->objects : 0; }
int32_t SB_get_bytes_used(const SB_BUFFER* buf) { return buf ? int32_t(buf->bytes.size()) : 0; }

int32_t RB_init(RB_BUFFER** out, int32_t size, VYR_CHANNEL* ch, void* errlog) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (size <= 0 || size > SB_MAX_BUFSIZE) return QO_INVALID_PARAM_VALUE;
  RB_BUFFER* b = new (std::nothrow) RB_BUFFER;
  if (!b) return QO_CORE_OUT_OF_MEMORY;
  b->size = size;
  b->ch = ch;
  b->errlog = errlog;
  *out = b;
  return 0;
}

void RB_free(RB_BUFFER* buf) { delete buf; }

int32_t RB_reset(RB_BUFFER* buf) {
  if (!buf) return QO_INVALID_POINTER;
  buf->used = 0;
  return 0;
}

int32_t RB_get_buffer_size(const RB_BUFFER* buf) { return buf ? buf->size : 0; }

}  // extern "C"
