// Compression of stored documents over zlib. A call compresses or restores one whole
// document; a stream is reused from document to document. The payload is one zlib
// stream (docs/core-formats.md).
#pragma once

#include <cstdint>

#include "vyr/types.h"

typedef struct MUB_ZSTREAM MUB_ZSTREAM;

extern "C" {

// 0 with *out set; QO_CORE_OUT_OF_MEMORY when the stream cannot be made.
VYR_EXPORT int32_t MUB_deflate_init(MUB_ZSTREAM** out);
// Compresses in_len bytes into out (out_capacity bytes); *out_len gets the compressed
// size. A capacity of floor((in_len + 13) * 1.01) is always enough. QO_INTEGRITY_VIOLATION
// when the output does not fit, QO_INVALID_POINTER for missing arguments or an inflate
// stream, QO_INVALID_PARAM_VALUE for negative sizes.
VYR_EXPORT int32_t MUB_deflate(MUB_ZSTREAM* s, const uint8_t* in, int64_t in_len, uint8_t* out,
                               int64_t out_capacity, int64_t* out_len);
VYR_EXPORT void MUB_deflate_end(MUB_ZSTREAM* s);

VYR_EXPORT int32_t MUB_inflate_init(MUB_ZSTREAM** out);
// Restores one compressed document of in_len bytes into out. Never writes more than
// out_capacity bytes: a document that would be longer gives QO_INTEGRITY_VIOLATION.
// A damaged, truncated stream or bytes after its end give QO_INVALID_PARAM_VALUE.
// *out_len gets the restored size.
VYR_EXPORT int32_t MUB_inflate(MUB_ZSTREAM* s, const uint8_t* in, int64_t in_len, uint8_t* out,
                               int64_t out_capacity, int64_t* out_len);
VYR_EXPORT void MUB_inflate_end(MUB_ZSTREAM* s);

}  // extern "C"
