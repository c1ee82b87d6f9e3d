// The log file a stream collects the ids of its rows in (auto log): it must be a log
// file of the table the stream reads, or of the adds table of its multiversioned
// registration.
#pragma once

#include <cstdint>

#include "stream/ora_stream.h"

namespace vyr::ora {

// 0 when the layer's table is the stream's query table (or the stream has none yet),
// else -24.
int32_t S_layer_in_stream_tables(DB_STREAM* stream, const QO_LAYER* layer);
// Attaches the log file read by its descriptor: its layer (by table name for log files
// keyed by row id or by their own column, else by its layer id) becomes the stream's.
int32_t db_stream_attach_auto_log(DB_STREAM* stream, int32_t descriptor, const DB_LOGFILE_INFO& info);

}  // namespace vyr::ora
