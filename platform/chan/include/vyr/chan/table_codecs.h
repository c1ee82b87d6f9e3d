// Records of the table requests on the channel: index definitions and the DBMS-side
// column metadata. Each writer and its reader carry the same fields in the same order.
#pragma once

#include <cstdint>

#include <vyr/backend/layers.h>
#include <vyr/backend/tables.h>
#include <vyr/chan/channel.h>

extern "C" {

// Per index: name, unique flag, 16-bit column count, then per column its name and sort
// order. The count of indexes travels separately. The reader allocates column_names and
// sort_orders of each entry (malloc); CH_index_defs_free releases them.
VYR_EXPORT int32_t CH_write_index_def(VYR_CHANNEL* ch, int32_t count, const DB_INDEX_DESC* defs);
VYR_EXPORT int32_t CH_read_index_def(VYR_CHANNEL* ch, int32_t count, DB_INDEX_DESC* defs);
// The column arrays of every entry (the array itself stays the caller's).
VYR_EXPORT void CH_index_defs_free(int32_t count, DB_INDEX_DESC* defs);

// One column: name, the eleven 32-bit fields in record order, the default text (null
// when none) and the shape flags. The reader allocates the default text.
VYR_EXPORT int32_t CH_write_column_metadata(VYR_CHANNEL* ch, const DB_COLUMN_METADATA* column);
VYR_EXPORT int32_t CH_read_column_metadata(VYR_CHANNEL* ch, DB_COLUMN_METADATA* column);
// A 16-bit count, then the columns; the reader reads into count records the caller gives
// (a count on the wire other than the given one is a channel failure).
VYR_EXPORT int32_t CH_write_column_metadata_list(VYR_CHANNEL* ch, int16_t count, const DB_COLUMN_METADATA* columns);
VYR_EXPORT int32_t CH_read_column_metadata_list(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_METADATA* columns);
// The default texts of the columns (the array stays the caller's).
VYR_EXPORT void CH_column_metadata_free(int32_t count, DB_COLUMN_METADATA* columns);

// A spatial index: name, extent (minimum x, y, maximum x, y), dimension flags, the z and
// m ranges (minimum z, maximum z, minimum m, maximum m), three grid sizes, then the
// coordinate reference (CH_write_coordref; send it prepared for transmission). The
// reader reads the reference into info->coordref, which the caller made, its description
// buffer holding description_cap bytes.
VYR_EXPORT int32_t CH_write_spatial_indexinfo(VYR_CHANNEL* ch, const SPATIAL_INDEX_INFO* info);
VYR_EXPORT int32_t CH_read_spatial_indexinfo(VYR_CHANNEL* ch, SPATIAL_INDEX_INFO* info, int32_t description_cap);

}  // extern "C"
