// Value buffers for the described columns of a statement: one buffer per column, of the
// form DB_stream_fetch_row fills for the column's type.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/types.h"

extern "C" {

// values gets count pointers: int16_t, int32_t, float, double, VYRWCHAR[size + 1],
// DB_BLOB_VALUE with a buffer of one long-value piece (60,000 bytes), DB_DATE_VALUE,
// COMPRESSED_FEATURE, QO_RASTERATTR (the raster value: its id and, where the storage
// keeps them in the value, its bands; a band array of malloc), int64_t, by column type. 0, QO_INVALID_POINTER
// without an output, QO_OUT_OF_MEMORY (nothing is left allocated).
VYR_EXPORT int32_t MUB_allocate_row_pointers(int16_t count, const DB_COLUMN_DEF* defs, void*** values);
// Frees what MUB_allocate_row_pointers made (shape arrays included); null is accepted.
VYR_EXPORT void MUB_free_row_pointers(int16_t count, const DB_COLUMN_DEF* defs, void** values);

}  // extern "C"
