// Integer codings of stored headers and lineage lists (byte forms in docs/core-formats.md;
// they are stored, so they never change without a version mark).
//
// varLONG: a signed 32-bit value in exactly MUB_VARLONG_SIZE bytes, so that fixed headers
// (shape transfer form, document header) keep one value per 4-byte slot.
// varINT64: a signed 64-bit value in 1 to 10 bytes (zig-zag, 7 bits per byte).
//
// Encoders write at `pos` and answer the position after the value, or null when the
// value does not fit before `end`. Decoders read at `pos` and answer the position after
// the value, or null when the bytes before `end` do not hold a whole, well-formed value
// (nothing is read at or past `end`; *value is then left unchanged).
#pragma once

#include <cstdint>

#include "vyr/types.h"

#define MUB_VARLONG_SIZE 4
#define MUB_VARINT64_MAX_SIZE 10

extern "C" {

VYR_EXPORT uint8_t* MUB_encode_varLONG(int32_t value, uint8_t* pos, const uint8_t* end);
VYR_EXPORT const uint8_t* MUB_decode_varLONG(const uint8_t* pos, const uint8_t* end,
                                             int32_t* value);
VYR_EXPORT uint8_t* MUB_encode_varINT64(int64_t value, uint8_t* pos, const uint8_t* end);
VYR_EXPORT const uint8_t* MUB_decode_varINT64(const uint8_t* pos, const uint8_t* end,
                                              int64_t* value);
// Bytes that the encoded values take together (0 for a null array or count <= 0).
VYR_EXPORT int64_t MUB_size_varLONG_array(const int32_t* values, int64_t count);
VYR_EXPORT int64_t MUB_size_varINT64_array(const int64_t* values, int64_t count);

}  // extern "C"
