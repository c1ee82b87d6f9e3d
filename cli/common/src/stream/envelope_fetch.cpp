/*
 * Runs queries that yield a single row of extents and reads that row into the caller's numbers.
 * The envelope readers first set the result to empty, then prepare, bind and execute, and share
 * one routine that copies the six columns. A query without rows is a success with the empty
 * envelope, except in the reader for one row id, which returns that code. The grid readers fetch
 * four integer cells and turn them into a rectangle.
 */
#include "vyr/cli/stream/envelope_fetch.h"

#include <limits>

#include "vyr/backend/statistics.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/column_def.h"
#include "vyr/common/grid_cells.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

void set_empty(double* envelope, double* min_z, double* max_z) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  *min_z = *max_z = 0;
}

int read_envelope(vyr::odbc::CliCursor& cursor, double* envelope, double* min_z, double* max_z) {
  double* outs[6] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], min_z, max_z};
  for (int16_t i = 0; i < 6; ++i) {
    int null = 0;
    double value = 0;
    // A NULL column leaves its slot as set_empty filled it, so set_empty has to run first. Columns
    // count from 1: 1 to 4 are the envelope, 5 and 6 the z range.
    if (int rc = cursor.getDouble(int16_t(i + 1), &null, &value)) return rc;
    if (!null) *outs[i] = value;
  }
  return 0;
}

}  // namespace

int db_fetch_envelope(DB_INSTANCE* inst, std::u16string_view sql, double envelope[4], double* min_z,
                      double* max_z) {
  set_empty(envelope, min_z, max_z);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_envelope(cursor, envelope, min_z, max_z);
}

int db_fetch_envelope_bound(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                            const int32_t* pairs, const std::function<int(vyr::odbc::CliCursor*)>& bind,
                            double envelope[4], double* min_z, double* max_z) {
  set_empty(envelope, min_z, max_z);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, stream, sql, count, pairs, true, vyr::odbc::kCursorPrimary);
  // With a count of 0 bind is not called and may be empty.
  if (rc == 0 && count > 0) rc = bind(&cursor);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_envelope(cursor, envelope, min_z, max_z);
}

int db_fetch_row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t* prepared,
                          std::u16string_view sql, double envelope[4], double* min_z, double* max_z,
                          int64_t row_id) {
  set_empty(envelope, min_z, max_z);
  if (!cursor) return QO_OUT_OF_MEMORY;
  // The caller keeps the cursor and this flag between calls, so later rows only bind a new id. The
  // flag is set after a successful prepare; a failed one is tried again next time.
  if (!*prepared) {
    const int32_t pair[2] = {DB_CT_INT64, 8};
    if (int rc = cursor->prepareParamsKind(inst, stream, sql, 1, pair, true, vyr::odbc::kCursorPrimary)) return rc;
    *prepared = 1;
  }
  if (int rc = cursor->setInt64(1, 0, row_id)) return rc;
  // Unlike the plain reader, a row that is not there is the caller's to hear of.
  if (int rc = cursor->execute()) return rc;
  return read_envelope(*cursor, envelope, min_z, max_z);
}

int db_fetch_grid_cells(DB_INSTANCE* inst, std::u16string_view sql, int64_t cells[4], bool* found) {
  *found = false;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorDefault);
  if (rc != 0) return rc;
  int16_t first_null = 0;
  for (int16_t i = 0; i < 4; ++i) {
    int null = 0;
    if ((rc = cursor.getInt64(int16_t(i + 1), &null, &cells[i])) != 0) return rc;
    // Only the first column decides whether cells were found; NULLs in the other three are not
    // reported.
    if (i == 0) first_null = null;
  }
  *found = !first_null;
  return 0;
}

int db_fetch_grid_extent(DB_INSTANCE* inst, std::u16string_view sql, int64_t envelope[4], int64_t cell_size,
                         int32_t cell_mask) {
  // The minimum starts above the maximum, so an inverted rectangle means no cells. It stays that
  // way when the query fails or finds nothing.
  envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
  envelope[2] = envelope[3] = 0;
  int64_t cells[4] = {};
  bool found = false;
  if (int rc = db_fetch_grid_cells(inst, sql, cells, &found)) return rc;
  if (found) vyr::common::db_spix_level_rect(cells, cell_size, cell_mask, envelope);
  return 0;
}

}  // namespace vyr::cli
