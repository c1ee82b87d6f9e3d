// State and version record codecs.
#include <vyr/chan/version_codecs.h>

#include <cstdlib>
#include <cstring>

#include <vyr/errors.h>

#include "channel_impl.h"

using namespace vyr::chan;

namespace {

// An ancestor list holds a 4-byte length and at most 10 bytes per id.
constexpr int32_t kMaxLineageCount = 1 << 20;
// Bounds a list by its id count: 3 ids allow at most 4 + 3 * 10 = 34 bytes.
constexpr size_t kLineageHeader = 4, kMaxIdBytes = 10;

// Decides by the peer's release whether state ids travel as 64 or 32 bits. Writer and reader both
// ask here, so the two directions agree on the width.
bool wide_states(const VYR_CHANNEL* ch) { return ch->release >= CH_RELEASE_64BIT_STATES; }
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The narrow form simply casts, so the encoders must have passed the id through fits32 first.
void put_state_id(Sink& s, bool wide, int64_t v) {
  if (wide)
    s.i64(v);
  else
    s.i32(int32_t(v));
}

template <class Src>
bool get_state_id(Src& src, bool wide, int64_t& v) {
  if (wide) return get_i64(src, v);
  int32_t n;
  if (!get_i32(src, n)) return false;
  // Widening keeps the sign, so a 32-bit -1 arrives as a 64-bit -1.
  v = n;
  return true;
}

bool put_wide(Sink& s, const VYRWCHAR* w, size_t cap) {
  size_t n = wnlen(w, cap);
  // A length equal to cap means no terminator was found within the field, so the text is refused
  // rather than cut short.
  if (n == cap) return false;
  s.wstr(w, n);
  return true;
}

size_t lineage_bytes(const DB_STATE_INFO& r) {
  // Gives the size of the whole list, header included: a header of 5, 0, 0, 0 means 5 bytes of ids
  // and a result of 9. A negative length counts as the header alone.
  if (!r.lineage_list) return 0;
  int32_t n = 0;
  // The length is the core library's varLONG: four bytes, low byte first.
  uint32_t u = r.lineage_list[0] | (uint32_t(r.lineage_list[1]) << 8) | (uint32_t(r.lineage_list[2]) << 16) |
               (uint32_t(r.lineage_list[3]) << 24);
  std::memcpy(&n, &u, 4);
  return n < 0 ? kLineageHeader : kLineageHeader + size_t(n);
}

// -410 when a state id does not fit an old peer, -66 for a text without terminator.
int32_t encode_state(Sink& s, const DB_STATE_INFO& r, bool wide) {
  // Only the two state ids are narrowed for an old peer; lineage_name and the times are sent as 64
  // bits to every peer.
  if (!wide && (!fits32(r.state_id) || !fits32(r.parent_state_id))) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  if (r.lineage_count < 0 || r.lineage_count > kMaxLineageCount) return QO_INVALID_PARAM_VALUE;
  put_state_id(s, wide, r.state_id);
  if (!put_wide(s, r.owner, DB_STATE_OWNER_LEN)) return QO_INVALID_PARAM_VALUE;
  s.i64(r.creation_time);
  s.i64(r.closing_time);
  s.i64(r.lineage_name);
  put_state_id(s, wide, r.parent_state_id);
  s.i32(r.lineage_count);
  // A missing list is sent as kNullCount, which keeps it distinct from an empty list of 4 header
  // bytes.
  if (!r.lineage_list) {
    s.u32(kNullCount);
    return 0;
  }
  size_t n = lineage_bytes(r);
  // The list's own header decides how many bytes are copied, so it is checked against
  // lineage_count first. With 2 ids the limit is 24; a header claiming 30 gives 34 and is refused.
  if (n > kLineageHeader + kMaxIdBytes * size_t(r.lineage_count)) return QO_INVALID_PARAM_VALUE;
  s.u32(uint32_t(n));
  s.bytes(r.lineage_list, n);
  return 0;
}

// Fills the record in the order encode_state wrote it. Whenever it returns false, lineage_list is
// null, which CH_read_state_list relies on when it frees only the earlier records.
bool decode_state(VYR_CHANNEL& ch, DB_STATE_INFO& r) {
  std::memset(&r, 0, sizeof r);
  bool wide = wide_states(&ch);
  uint32_t n = 0;
  if (!get_state_id(ch, wide, r.state_id) || !get_wstr_fixed(ch, r.owner, DB_STATE_OWNER_LEN) ||
      !get_i64(ch, r.creation_time) || !get_i64(ch, r.closing_time) || !get_i64(ch, r.lineage_name) ||
      !get_state_id(ch, wide, r.parent_state_id) || !get_i32(ch, r.lineage_count) || !get_u32(ch, n))
    return false;
  // The tag is not part of the wire record; it is set locally, and the fourth byte is the
  // terminator.
  std::memcpy(r.tag, "StA", 4);
  if (r.lineage_count < 0 || r.lineage_count > kMaxLineageCount) return false;
  if (n == kNullCount) return true;
  // Checked before the allocation, so together with kMaxLineageCount the largest request is
  // 10,485,764 bytes.
  if (n < kLineageHeader || n > kLineageHeader + kMaxIdBytes * size_t(r.lineage_count)) return false;
  r.lineage_list = static_cast<uint8_t*>(std::malloc(n));
  if (!r.lineage_list) return false;
  if (!ch.get(r.lineage_list, n)) {
    std::free(r.lineage_list);
    r.lineage_list = nullptr;
    return false;
  }
  return true;
}

// May return after some fields are already in the sink. That does no harm, since write_all
// discards the buffer when a record is refused.
int32_t encode_version(Sink& s, const DB_VERSION_INFO& v, bool wide) {
  if (!wide && !fits32(v.state_id)) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  if (!put_wide(s, v.name, DB_VERSION_NAME_LEN) || !put_wide(s, v.owner, DB_VERSION_OWNER_LEN))
    return QO_INVALID_PARAM_VALUE;
  s.i32(v.version_id);
  s.u32(v.status);
  put_state_id(s, wide, v.state_id);
  if (!put_wide(s, v.description, DB_VERSION_DESCRIPTION_LEN) || !put_wide(s, v.parent_name, DB_VERSION_NAME_LEN) ||
      !put_wide(s, v.parent_owner, DB_VERSION_OWNER_LEN))
    return QO_INVALID_PARAM_VALUE;
  s.i32(v.parent_version_id);
  s.i64(v.creation_time);
  return 0;
}

bool decode_version(VYR_CHANNEL& ch, DB_VERSION_INFO& v) {
  std::memset(&v, 0, sizeof v);
  // The order of the operands is the wire order, and && stops at the first field that cannot be
  // read. It has to match encode_version field by field.
  bool ok = get_wstr_fixed(ch, v.name, DB_VERSION_NAME_LEN) && get_wstr_fixed(ch, v.owner, DB_VERSION_OWNER_LEN) &&
            get_i32(ch, v.version_id) && get_u32(ch, v.status) && get_state_id(ch, wide_states(&ch), v.state_id) &&
            get_wstr_fixed(ch, v.description, DB_VERSION_DESCRIPTION_LEN) &&
            get_wstr_fixed(ch, v.parent_name, DB_VERSION_NAME_LEN) &&
            get_wstr_fixed(ch, v.parent_owner, DB_VERSION_OWNER_LEN) && get_i32(ch, v.parent_version_id) &&
            get_i64(ch, v.creation_time);
  if (ok) std::memcpy(v.tag, "VeR", 4);
  return ok;
}

// Encodes every record first, so a refused one leaves nothing on the channel.
template <class R, class Enc>
int32_t write_all(VYR_CHANNEL* ch, int32_t count, const R* list, Enc enc) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !list)) return ch->fail();
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    for (int32_t i = 0; i < count; ++i)
      if (int32_t rc = enc(s, list[i], wide_states(ch))) return rc;
    // All records go out in a single put, after the last one has been encoded.
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    // Growing the buffer can throw, and the exception must not travel out through the extern "C"
    // callers.
    return ch->fail();
  }
}

}  // namespace

extern "C" {

int32_t CH_write_state(VYR_CHANNEL* ch, const DB_STATE_INFO* s) { return write_all(ch, 1, s, encode_state); }

int32_t CH_read_state(VYR_CHANNEL* ch, DB_STATE_INFO* s) { return CH_read_state_list(ch, 1, s); }

int32_t CH_write_state_list(VYR_CHANNEL* ch, int32_t count, const DB_STATE_INFO* list) {
  return write_all(ch, count, list, encode_state);
}

// On success each lineage_list is malloc'd and belongs to the caller, or is null if the peer sent
// none.
int32_t CH_read_state_list(VYR_CHANNEL* ch, int32_t count, DB_STATE_INFO* list) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return ch ? ch->fail() : QO_NET_FAILURE;
  for (int32_t i = 0; i < count; ++i)
    if (!decode_state(*ch, list[i])) {
      // Record i holds no list after its failure, so only the ones before it are released.
      for (int32_t k = 0; k < i; ++k) {
        std::free(list[k].lineage_list);
        list[k].lineage_list = nullptr;
      }
      return ch->fail();
    }
  return 0;
}

int32_t CH_write_version(VYR_CHANNEL* ch, const DB_VERSION_INFO* v) { return write_all(ch, 1, v, encode_version); }

int32_t CH_read_version(VYR_CHANNEL* ch, DB_VERSION_INFO* v) { return CH_read_version_list(ch, 1, v); }

int32_t CH_write_version_list(VYR_CHANNEL* ch, int32_t count, const DB_VERSION_INFO* list) {
  return write_all(ch, count, list, encode_version);
}

int32_t CH_read_version_list(VYR_CHANNEL* ch, int32_t count, DB_VERSION_INFO* list) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return ch ? ch->fail() : QO_NET_FAILURE;
  for (int32_t i = 0; i < count; ++i)
    if (!decode_version(*ch, list[i])) return ch->fail();
  return 0;
}

}  // extern "C"
