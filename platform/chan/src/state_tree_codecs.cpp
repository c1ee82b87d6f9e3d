// The compress-log entry codec.
#include <vyr/chan/state_tree_codecs.h>

#include <cstring>
#include <vector>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "codec.h"

using namespace vyr::chan;

extern "C" {

// Writes and reads one compress log entry as three 32-bit integers, four 64-bit ones and the
// status text, in an order that both functions must share.
int32_t CH_write_statecompressinfo(VYR_CHANNEL* ch, const DB_COMPRESS_LOG_INFO* info) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!info) return ch->fail();
  size_t n = wnlen(info->status, DB_COMPRESS_STATUS_LEN);
  // No terminator was found within the array, so the text would leave no room for one in the
  // reader's field of the same length.
  if (n == DB_COMPRESS_STATUS_LEN) return QO_INVALID_PARAM_VALUE;
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    s.i32(info->connection_id);
    s.i32(info->server_id);
    s.i32(info->direct_connect);
    s.i64(info->start_state_count);
    s.i64(info->end_state_count);
    s.i64(info->start_time);
    s.i64(info->end_time);
    s.wstr(info->status, n);
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

int32_t CH_read_statecompressinfo(VYR_CHANNEL* ch, DB_COMPRESS_LOG_INFO* info) {
  if (!usable(ch) || !info) return ch ? ch->fail() : QO_NET_FAILURE;
  // Clearing first means that a read failing midway leaves zeros in the fields it did not reach,
  // and the caller's earlier contents are gone.
  std::memset(info, 0, sizeof *info);
  bool ok = get_i32(*ch, info->connection_id) && get_i32(*ch, info->server_id) &&
            get_i32(*ch, info->direct_connect) && get_i64(*ch, info->start_state_count) &&
            get_i64(*ch, info->end_state_count) && get_i64(*ch, info->start_time) && get_i64(*ch, info->end_time) &&
            get_wstr_fixed(*ch, info->status, DB_COMPRESS_STATUS_LEN);
  if (!ok) return ch->fail();
  // The tag is not sent, so the reader sets it once all fields are in.
  std::memcpy(info->tag, "ScP", 4);
  return 0;
}

}  // extern "C"
