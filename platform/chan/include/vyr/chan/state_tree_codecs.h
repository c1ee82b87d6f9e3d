// The compress-log entry of the state tree on the client channel.
#pragma once

#include <vyr/backend/state_tree.h>
#include <vyr/chan/channel.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Connection id, server id, direct-connect flag, the state counts before and after, start
// and end time, and the status text.
VYR_EXPORT int32_t CH_write_statecompressinfo(VYR_CHANNEL* ch, const DB_COMPRESS_LOG_INFO* info);
VYR_EXPORT int32_t CH_read_statecompressinfo(VYR_CHANNEL* ch, DB_COMPRESS_LOG_INFO* info);

#ifdef __cplusplus
}
#endif
