// State and version records on the client channel.
//
// A state id (the state's own and its parent's, and a version's state) travels as 32 bits
// to a peer below release 89100 and as 64 bits from it on; a value an old peer cannot
// hold answers -410 and nothing is written. A state's encoded ancestor list travels as
// its byte count (all ones for none) and its bytes; the reader allocates it with malloc
// and the caller frees it.
#pragma once

#include <vyr/backend/registry.h>
#include <vyr/chan/channel.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

VYR_EXPORT int32_t CH_write_state(VYR_CHANNEL* ch, const DB_STATE_INFO* s);
VYR_EXPORT int32_t CH_read_state(VYR_CHANNEL* ch, DB_STATE_INFO* s);
// The records one after the other; the count travels separately. A failed read frees
// the ancestor lists it made.
VYR_EXPORT int32_t CH_write_state_list(VYR_CHANNEL* ch, int32_t count, const DB_STATE_INFO* list);
VYR_EXPORT int32_t CH_read_state_list(VYR_CHANNEL* ch, int32_t count, DB_STATE_INFO* list);

VYR_EXPORT int32_t CH_write_version(VYR_CHANNEL* ch, const DB_VERSION_INFO* v);
VYR_EXPORT int32_t CH_read_version(VYR_CHANNEL* ch, DB_VERSION_INFO* v);
VYR_EXPORT int32_t CH_write_version_list(VYR_CHANNEL* ch, int32_t count, const DB_VERSION_INFO* list);
VYR_EXPORT int32_t CH_read_version_list(VYR_CHANNEL* ch, int32_t count, DB_VERSION_INFO* list);

#ifdef __cplusplus
}
#endif
