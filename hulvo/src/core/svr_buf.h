// The connection's list of open streams, their errors and buffers, and its pool of idle
// buffers: below the request families, which keep their own records on a stream.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>

#include "core/svr_handle.h"

struct QO_LAYER;

int32_t stream_create(SVR_HANDLE* h, SVR_STREAM** out);
int32_t stream_find(int32_t id, SVR_HANDLE* h, SVR_STREAM** out);
int32_t stream_free(SVR_HANDLE* h, int32_t id);
int32_t stream_close(SVR_STREAM* s, int32_t free_state);
// A buffered row's failure the client has not been told of (its code, once), else 0.
int32_t stream_untold_insert_failure(SVR_STREAM* s);
void stream_free_all(SVR_HANDLE* h);
void stream_errors_reset(SVR_STREAM* s);
// The xerr of the stream from its back-end stream (code `rc` when it holds none).
void xerr_from_stream(SVR_STREAM* s, int32_t rc);
// The same from the connection's instance.
void xerr_from_instance(SVR_STREAM* s, int32_t rc);
// What a request family keeps on a stream ends with the stream's statement (close) or
// with the stream itself (free). Each family registers its release once, at namespace
// scope of the file that keeps it; the stream list calls them in the order of the
// families here and calls nothing else of theirs.
enum class SvrStreamFamily : int32_t { kRaster, kEdit, kQuery, kVersion, kPlugin, kCount };
enum class SvrStreamEnd : int32_t { kClose, kFree };
typedef void (*SVR_STREAM_RELEASE_FN)(SVR_STREAM* s, SvrStreamEnd end);
struct SvrStreamReleaseRegistration {
  SvrStreamReleaseRegistration(SvrStreamFamily family, SVR_STREAM_RELEASE_FN release);
};
// The family's registered release, null when none is.
SVR_STREAM_RELEASE_FN stream_release_of(SvrStreamFamily family);
// Records the layer of the stream's first shape column (none: 0) when its columns are
// set up; stream_layer_in_use answers -21 for that layer until the stream is closed.
void stream_layer_note(SVR_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs, QO_LAYER* const* layers);
int32_t stream_layer_in_use(SVR_HANDLE* h, int32_t layer_id);
// -329 when an open stream works on the registration (checked before deleting it).
int32_t stream_registration_in_use(SVR_HANDLE* h, const DB_REGINFO* registration);
// Gives the stream a stream buffer of type 1 or 2 (changing the one it has) and a raster
// buffer when it has none.
int32_t stream_buffers_setup(SVR_STREAM* s, int32_t type);
// Returns the stream's stream and raster buffers to the connection's pool.
void stream_buffers_release(SVR_STREAM* s);
// Counts a buffer just sent into the connection's process information.
void stream_buffer_account(SVR_STREAM* s);
// The new extent of the layer an insert or update stream wrote, written to the layers
// table; -1010 when that fails (the caller's free or close goes on).
int32_t stream_extent_update(SVR_STREAM* s, const char* who);
int32_t connection_stream_options_set(SVR_HANDLE* h, const int32_t values[DB_STREAM_OPTION_COUNT]);
void buffer_pool_free(SVR_HANDLE* h);
// Idle buffers of kind 0 (stream) or 1 (raster) in the pool, for tests and statistics.
int32_t buffer_pool_idle_count(const SVR_HANDLE* h, int32_t kind);
