// The value buffers of DB2's insert and update statements: one block of buffers, one a
// column, bound to the statement's markers once (fixed-width columns) or per row (long
// and shape columns), the caller's row copied into them, and the shape's value with its
// annotation text for the constructor's two markers.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "connection/db2_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// How a date column is bound, by the SQL type DB2 described it with.
enum class DateKind : int16_t { kDate, kTime, kTimestamp };
DateKind db_date_kind_of(int32_t sql_type);

struct Db2EditBuffers {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<DateKind> date_kinds;
  int16_t shape_index = -1;
  // The block of fixed buffers (8-byte aligned) and each column's offset and size in it.
  std::vector<uint64_t> block;
  std::vector<size_t> offsets;
  std::vector<size_t> sizes;
  std::vector<SQLLEN> indicators;
  // Long columns: the caller's records of the current row.
  std::vector<const DB_BLOB_VALUE*> longs;
  // DB2's own XML columns: each one's copy of the current row's document (growing only).
  std::vector<std::vector<unsigned char>> xml_values;
  // The shape's value (kept from row to row, growing only) and its annotation text.
  std::vector<unsigned char> shape_value;
  std::u16string anno;
  SQLLEN anno_indicator = SQL_NULL_DATA;
};

// Whether a column of this client type is bound per row (long and shape values).
bool db_edit_bound_per_row(int32_t type);

// The buffers of the columns (one block, each buffer rounded up to 8 bytes): -114 for a
// client type outside 1..15 (logged with `caller`). DB2's own XML columns are bound per
// row from their copy of the caller's document (stream/db2_native_xml_values.h).
int db_edit_buffers_init(DB_INSTANCE* inst, const char* caller, const std::vector<DB_COLUMN_DEF>& defs,
                         const std::vector<DateKind>& date_kinds, int16_t shape_index, Db2EditBuffers* out);

// Binds column `index` at parameter `number` (the shape its two markers from there).
// -114 for a type outside 1..15; a failed bind is -51 with the statement's diagnostics
// as the stream's extended error.
int db_edit_bind_column(DB_STREAM* stream, vyr::odbc::CliCursor& statement, int16_t index, SQLUSMALLINT number,
                        Db2EditBuffers& buffers);

// The caller's row (indicator 1 NULL) into the buffers; the shape written against the
// layer. -56 for a text wider than its column (never cut), -114, the shape's failure.
int db_edit_copy_row(DB_INSTANCE* inst, const QO_LAYER* layer, const int16_t* indicators, void* const* values,
                     Db2EditBuffers& buffers);

// A broken-down time as the date kind's CLI structure (DATE_STRUCT, TIME_STRUCT or
// TIMESTAMP_STRUCT, the fraction 0) at `out`.
void db_tm_to_sql_datetime(const DB_DATE_VALUE& tm, void* out, DateKind kind);

// The edit target's registration: the caller's record when it names one, else the
// server's by the target's name; false for a table that has none.
bool db_edit_registration(DB_INSTANCE* inst, const DB_REGINFO* given, const std::u16string& target, DB_REGINFO* out);

// An edit export's body: -65 without a stream on an instance, -12 when memory runs out.
template <typename F>
int db_edit_guarded(DB_STREAM* stream, F&& body) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
