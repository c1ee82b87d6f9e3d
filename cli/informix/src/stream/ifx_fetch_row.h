// The rows of a stream's query on Informix: each fetched row's columns read from the
// statement into the caller's values, long values read whole and kept for the pieces the
// caller asks for after the row.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// What the current row keeps of its long columns: the whole value and how much of it
// has been handed out.
struct FetchedLong {
  std::vector<unsigned char> bytes;
  int64_t total = 0;
  int64_t offset = 0;
};
struct FetchedRow {
  std::vector<FetchedLong> longs;  // one per described column
  std::vector<unsigned char> shape;
};

// The stream's statement run with the client's values (again from its first row when
// it ran before), a log file given attached as its automatic log (stream/ifx_auto_log.h).
// -133 for more than one shape column; the automatic log's refusal.
int db_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, void** values);

// The next row into the caller's values and indicators (1 NULL, 2 a value), a layer
// query's row id, and with spatial filters the next row whose shape passes them (each
// filter's answer in filter_results where given); -4 after
// the last row, -42 for a syntax failure the fetch reports, -51 for any other.
int db_stream_fetch_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results,
                        int64_t* row_id);

// The next piece of the current row's long column: at most `size` bytes, 0 once it is
// all handed out.
int db_stream_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer);

}  // namespace vyr::informix
