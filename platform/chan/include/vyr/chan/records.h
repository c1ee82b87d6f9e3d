// Records on the client channel. Each record has one field table that both the server
// and the client side encode and decode from. Reads clear the record first; a wide text
// that does not fit its field loses the connection; a record whose text has no
// terminator within its field is refused on write (-66) and nothing is written.
#pragma once

#include <vyr/chan/channel.h>
#include <vyr/column_def.h>
#include <vyr/column_reginfo.h>
#include <vyr/reginfo.h>
#include <vyr/server_config.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

VYR_EXPORT int32_t CH_write_release(VYR_CHANNEL* ch, const RELEASE_RECORD* r);
VYR_EXPORT int32_t CH_read_release(VYR_CHANNEL* ch, RELEASE_RECORD* r);

// A whole DB_SERVER_CONFIG.
VYR_EXPORT int32_t CH_write_serverInfo(VYR_CHANNEL* ch, const DB_SERVER_CONFIG* c);
VYR_EXPORT int32_t CH_read_serverInfo(VYR_CHANNEL* ch, DB_SERVER_CONFIG* c);

// Writes the count (16-bit) and the definitions; the reader reads the count itself
// (CH_read_short) and then the definitions.
VYR_EXPORT int32_t CH_write_column_def(VYR_CHANNEL* ch, int16_t count,
                                       const DB_COLUMN_DEF* defs);
VYR_EXPORT int32_t CH_read_column_def(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_DEF* defs);

// One registration (every field but the tag and the cache stamp); lists are the
// records one after the other, their count travelling separately.
VYR_EXPORT int32_t CH_write_registration(VYR_CHANNEL* ch, const DB_REGINFO* r);
VYR_EXPORT int32_t CH_read_registration(VYR_CHANNEL* ch, DB_REGINFO* r);
VYR_EXPORT int32_t CH_write_registration_list(VYR_CHANNEL* ch, int32_t count, const DB_REGINFO* list);
VYR_EXPORT int32_t CH_read_registration_list(VYR_CHANNEL* ch, int32_t count, DB_REGINFO* list);
// Registered column records; the count (16-bit) travels separately.
VYR_EXPORT int32_t CH_write_registered_column_list(VYR_CHANNEL* ch, int16_t count,
                                                   const DB_COLUMN_REGINFO* list);
VYR_EXPORT int32_t CH_read_registered_column_list(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_REGINFO* list);

#ifdef __cplusplus
}
#endif
