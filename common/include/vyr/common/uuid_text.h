// Text of a new UUID for global-id columns.
#pragma once

#include <vyr/types.h>

typedef struct MUB_UUID_GENERATOR MUB_UUID_GENERATOR;

// Generates `count` UUIDs and writes the text of the first one (38 UTF-16 units and the
// terminator) to `out`. 0, -13 (no memory or the generator ran out of it), or the core
// library's code; `out` is untouched on failure.
int32_t db_uuid_generate_string(MUB_UUID_GENERATOR* generator, int32_t count, void* state, VYRWCHAR* out);
