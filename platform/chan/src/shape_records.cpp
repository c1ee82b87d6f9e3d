// Coordinate reference and compressed feature codecs.
#include <vyr/chan/shape_records.h>

#include <cstdlib>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "coordref_codec.h"

using namespace vyr::chan;


extern "C" {

// Carries coordinate references and compressed features over a channel; a feature goes as id, size
// and raw bytes, and its reader grows the caller's buffer in steps as those bytes arrive.
int32_t CH_write_coordref(VYR_CHANNEL* ch, const KxCoordRef* ref) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!ref) return ch->fail();
  size_t n = ref->description ? std::strlen(ref->description) : 0;
  if (n > CH_STRING_MAX) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& s) { encode_coordref(s, *ref, n); });
}

int32_t CH_read_coordref(VYR_CHANNEL* ch, KxCoordRef* ref, int32_t description_cap) {
  if (!usable(ch) || !ref) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, decode_coordref(*ch, ref, description_cap));
}

int32_t CH_write_compressed_feature(VYR_CHANNEL* ch, const COMPRESSED_FEATURE* f) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!f || f->data_size < 0 || (f->data_size > 0 && !f->data)) return ch->fail();
  if (f->data_size > CH_FEATURE_MAX_BYTES) return QO_INVALID_PARAM_VALUE;
  int32_t rc = write_encoded(ch, [&](Sink& s) {
    s.i64(f->fid);
    s.u32(uint32_t(f->data_size));
  });
  if (rc) return rc;
  // The data is put straight after its header, without first being copied into the encoded bytes.
  return ch->put(f->data, size_t(f->data_size)) ? 0 : ch->fail();
}

int32_t CH_read_compressed_feature(VYR_CHANNEL* ch, COMPRESSED_FEATURE* f) {
  if (!usable(ch) || !f || f->data_capacity < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  int64_t fid;
  uint32_t n;
  if (!get_i64(*ch, fid) || !get_u32(*ch, n) || n > CH_FEATURE_MAX_BYTES) return ch->fail();
  // Grow only with bytes that have arrived, so a false size cannot make us allocate.
  bool no_memory = false;
  for (size_t have = 0; have < n;) {
    size_t take = n - have < 65536 ? n - have : 65536;
    if (!no_memory && have + take > size_t(f->data_capacity)) {
      // Twice the capacity is raised to what is needed and capped at n: from capacity 0 with n =
      // 200000 the buffer grows to 65536, 131072 and then 200000, not 262144. The caller's data
      // must be null or come from malloc's family, because realloc takes it.
      size_t want = size_t(f->data_capacity) * 2;
      if (want < have + take) want = have + take;
      if (want > n) want = n;
      void* q = std::realloc(f->data, want);
      if (!q) {
        // The old block stays valid, and the remaining bytes are skipped so that the channel ends
        // up behind this feature.
        no_memory = true;
      } else {
        f->data = static_cast<uint8_t*>(q);
        f->data_capacity = int32_t(want);
      }
    }
    if (no_memory ? !ch->skip(take) : !ch->get(f->data + have, take)) return ch->fail();
    have += take;
  }
  if (no_memory) return QO_CORE_OUT_OF_MEMORY;
  // The id, size and flags change only once all bytes are in.
  f->fid = fid;
  f->data_size = int32_t(n);
  f->flags &= ~(KX_SF_ACTIVE | KX_SF_EXTENT_VALID);
  return 0;
}

}  // extern "C"
