// Long values of edited rows on the channel: the size, then the value in pieces of at
// most CH_BLOB_SEGMENT_MAX bytes, the last piece flagged (one empty piece for an empty
// value).
#pragma once

#include <vyr/chan/channel.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the size (32-bit) and the pieces. -66 for a negative length or missing data.
VYR_EXPORT int32_t MUB_write_direct_blob(VYR_CHANNEL* ch, const void* data, int32_t length);
// Reads the pieces of a value of `size` bytes announced before (the caller read the
// size): into `buf` (at least size bytes) when fd is -1, else appended to the open file
// fd; with `discard` 1 the pieces are read and dropped. *received counts the bytes.
// -10 when the channel fails or the pieces do not add up to the size; -79 when a write
// to the file fails (the remaining pieces are still read, so the channel stays in step).
VYR_EXPORT int32_t MUB_read_direct_blob(VYR_CHANNEL* ch, int32_t discard, int fd, uint8_t* buf, int64_t size,
                                        int64_t* received);

#ifdef __cplusplus
}
#endif
