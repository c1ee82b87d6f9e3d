// Streams over archived (history) tables and global ids: row ids of the rows whose global
// id is known, the moment a stream reads a history table at, and the rows that changed
// between two moments.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Row ids by global id into a new log file, one bit per global id in `bits` (ceil(n/32)
// words, as the back-end marks them).
int32_t stream_query_rowid_by_uuid(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* column,
                                   const VYRWCHAR* const* uuids, int32_t count, uint32_t* bits, DB_LOGFILE_INFO* log);
// The row id of each global id, in the order given (0: not found).
int32_t stream_query_rowid_by_uuid_array(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids);
// Rows inserted, updated and deleted between two moments of a history or archiving
// table: three lists (freed by the caller) with their counts; -4 when all are empty.
int32_t archive_query_differences(SVR_STREAM* s, const VYRWCHAR* table, double from, double to, int64_t counts[3],
                                  int64_t* ids[3]);

// The requests of this folder, for the request table (server/svr_loop.cpp).
extern const SvrRequestEntry svr_stream_version_requests[];
extern const int32_t svr_stream_version_request_count;
