#include "vyr/chan/edit_codecs.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "vyr/errors.h"

extern "C" {

int32_t MUB_write_direct_blob(VYR_CHANNEL* ch, const void* data, int32_t length) {
  if (length < 0 || (length > 0 && !data)) return QO_INVALID_PARAM_VALUE;
  if (int32_t rc = CH_write_long(ch, length)) return rc;
  const auto* p = static_cast<const uint8_t*>(data);
  int32_t sent = 0;
  do {
    int32_t n = length - sent > CH_BLOB_SEGMENT_MAX ? CH_BLOB_SEGMENT_MAX : length - sent;
    if (int32_t rc = CH_write_blob_seg(ch, p + sent, n, sent + n == length ? 1 : 0)) return rc;
    sent += n;
  } while (sent < length);
  return 0;
}

int32_t MUB_read_direct_blob(VYR_CHANNEL* ch, int32_t discard, int fd, uint8_t* buf, int64_t size,
                             int64_t* received) {
  if (!received || size < 0 || (!discard && fd < 0 && size > 0 && !buf)) return QO_INVALID_POINTER;
  *received = 0;
  std::vector<uint8_t> piece(CH_BLOB_SEGMENT_MAX);
  int32_t rc = 0;
  for (;;) {
    int32_t n = 0, last = 0, is_end = 0;
    int64_t total = 0;
    if (CH_read_blob_seg(ch, piece.data(), &n, &last, &is_end, &total) != 0 || is_end) return QO_NET_FAILURE;
    if (*received + n > size) return QO_NET_FAILURE;
    if (!discard && rc == 0) {
      if (fd >= 0) {
        if (write(fd, piece.data(), size_t(n)) != ssize_t(n)) rc = QO_TEMP_FILE_WRITE;
      } else if (n > 0) {
        std::memcpy(buf + *received, piece.data(), size_t(n));
      }
    }
    *received += n;
    if (last) break;
  }
  if (*received != size) return QO_NET_FAILURE;
  return rc;
}

}  // extern "C"
