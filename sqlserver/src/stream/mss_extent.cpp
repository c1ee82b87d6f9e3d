/*
 * Runs the queries that yield an envelope or a range of grid cells and copies their row into the
 * caller's numbers. The envelope readers first set an empty envelope, which stays where a column
 * is NULL. Two of them and the grid reader use a cursor of their own for one call, while the row
 * reader keeps a prepared statement on the stream. The grid extent is computed from the cells that
 * the grid reader returns.
 */
#include "stream/mss_extent.h"

#include "stream/mss_stream_sql.h"

#include <limits>
#include <vector>

#include "vyr/backend/statistics.h"
#include "vyr/common/grid_cells.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The z range has no empty value of its own here: it becomes 0 to 0.
void set_empty(double* envelope, double* min_z, double* max_z) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  *min_z = *max_z = 0;
}

// The select list must hold the four envelope values in array order, then the lowest and highest
// z. An error part-way leaves the columns already read in place.
int read_envelope(vyr::odbc::CliCursor& cursor, double* envelope, double* min_z, double* max_z) {
  double* outs[6] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], min_z, max_z};
  for (int16_t i = 0; i < 6; ++i) {
    int null = 0;
    double value = 0;
    if (int rc = cursor.getDouble(int16_t(i + 1), &null, &value)) return rc;
    // A NULL leaves the preset value, so the caller must have called set_empty before.
    if (!null) *outs[i] = value;
  }
  return 0;
}

}  // namespace

int db_fetch_envelope(DB_INSTANCE* inst, std::u16string_view sql, double envelope[4], double* min_z,
                      double* max_z) {
  set_empty(envelope, min_z, max_z);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorPrimary);
  // No row is a success here: the caller gets 0 and the empty envelope.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_envelope(cursor, envelope, min_z, max_z);
}

int db_fetch_envelope_with_stream_values(DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                                         double* min_z, double* max_z) {
  set_empty(envelope, min_z, max_z);
  DB_INSTANCE* inst = stream->common.instance;
  std::vector<int32_t> pairs;
  // The list is flat, type then size, so three parameters make six numbers.
  for (int16_t i = 0; i < stream->parameter_count; ++i) {
    pairs.push_back(stream->parameter_types[i].type);
    pairs.push_back(stream->parameter_types[i].size);
  }
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, stream, sql, stream->parameter_count, pairs.data(), true, kCursorPrimary);
  // The values can be set only once the statement is prepared with their types.
  if (rc == 0 && stream->parameter_count > 0) rc = db_stream_set_parameter_values(stream, &cursor, 1);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return read_envelope(cursor, envelope, min_z, max_z);
}

int db_fetch_row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                          double* min_z, double* max_z, int64_t row_id) {
  set_empty(envelope, min_z, max_z);
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtRowEnvelope);
  if (!cursor) return QO_OUT_OF_MEMORY;
  // Only the first call prepares, and later ones ignore `sql`. The text must therefore stay the
  // same until the flag is cleared.
  if (!stream->row_envelope_prepared) {
    const int32_t pair[2] = {DB_CT_INT64, 8};
    if (int rc = cursor->prepareParamsKind(inst, stream, sql, 1, pair, true, kCursorPrimary)) return rc;
    // Set after success only, so a failed prepare is tried again at the next call.
    stream->row_envelope_prepared = 1;
  }
  if (int rc = cursor->setInt64(1, 0, row_id)) return rc;
  // Unlike the plain reader, a row that is not there is the caller's to hear of.
  if (int rc = cursor->execute()) return rc;
  return read_envelope(*cursor, envelope, min_z, max_z);
}

int db_fetch_grid_cells(DB_INSTANCE* inst, std::u16string_view sql, int64_t cells[4], bool* found) {
  *found = false;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorDefault);
  // Unlike in the envelope readers, a missing row is passed on as an error code.
  if (rc != 0) return rc;
  // An aggregate such as MIN over no rows still returns one row, holding NULL. The first column
  // alone therefore tells whether there are cells.
  int16_t first_null = 0;
  for (int16_t i = 0; i < 4; ++i) {
    int null = 0;
    if ((rc = cursor.getInt64(int16_t(i + 1), &null, &cells[i])) != 0) return rc;
    if (i == 0) first_null = null;
  }
  *found = !first_null;
  return 0;
}

int db_fetch_grid_extent(DB_INSTANCE* inst, std::u16string_view sql, int64_t envelope[4], int64_t cell_size,
                         int32_t cell_mask) {
  // The lower corner starts at the largest value and the upper at 0, so an extent without cells
  // has its minimum above its maximum.
  envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
  envelope[2] = envelope[3] = 0;
  int64_t cells[4] = {};
  bool found = false;
  if (int rc = db_fetch_grid_cells(inst, sql, cells, &found)) return rc;
  if (found) vyr::common::db_spix_level_rect(cells, cell_size, cell_mask, envelope);
  return 0;
}

}  // namespace vyr::sqlserver
