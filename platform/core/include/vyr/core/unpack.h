// The password a parent process hands to a server it starts travels packed with the
// server's release number (format in docs/core-formats.md, "Password packing").
#pragma once

#include <cstdint>

#include "vyr/types.h"

extern "C" {

// Unpacks packed (narrow text) for the given release into out (capacity bytes, the
// password as UTF-8 text, NUL-terminated). 0; QO_INVALID_USER (-9) when the text is not a
// packed password of this release (wrong release, damaged text); QO_ICU_CAPACITY (-393)
// when out is too small; QO_INVALID_POINTER (-65) for null arguments.
VYR_EXPORT int32_t MUB_string_unpack(const char* packed, int32_t release, char* out, int32_t capacity);
// Packs a password (UTF-8, at most 255 bytes) for the given release into out (capacity
// bytes); the result is printable text. 0, -393, -65, or QO_INVALID_PARAM_VALUE (-66)
// for an over-long password. The packed text is at most MUB_PACKED_MAX bytes with its end.
VYR_EXPORT int32_t MUB_string_pack(const char* password, int32_t release, char* out, int32_t capacity);

}  // extern "C"

// Longest packed text of a 255-byte password, terminator included.
#define MUB_PACKED_MAX 368
