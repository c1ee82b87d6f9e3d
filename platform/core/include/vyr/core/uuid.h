// Random (version 4) UUIDs from the operating system's random source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

typedef struct MUB_UUID_GENERATOR MUB_UUID_GENERATOR;

#define MUB_UUID_SIZE 16
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator.
#define MUB_UUID_STRING_LEN 38
#define MUB_UUID_STRING_SIZE 39

extern "C" {

// 0 with *out set; QO_CORE_OUT_OF_MEMORY (-999) when it cannot be made.
VYR_EXPORT int32_t MUB_UUID_create_generator(MUB_UUID_GENERATOR** out);
// Writes `count` UUIDs of 16 bytes each (RFC 4122 byte order) to `out`. `state` is
// reserved and may be null. 0, QO_INVALID_POINTER, QO_INVALID_PARAM_VALUE for a count
// below 1, or QO_FAILURE when the random source fails.
VYR_EXPORT int32_t MUB_UUID_generate(MUB_UUID_GENERATOR* gen, int32_t count, uint8_t* out,
                                     void* state);
// Text form in braces with upper-case hex digits (38 characters); out needs
// MUB_UUID_STRING_SIZE bytes. 0, QO_INVALID_POINTER or QO_ICU_CAPACITY.
VYR_EXPORT int32_t MUB_UUID_to_string(const uint8_t* uuid, char* out, size_t capacity);
VYR_EXPORT void MUB_UUID_free_generator(MUB_UUID_GENERATOR* gen);

}  // extern "C"
