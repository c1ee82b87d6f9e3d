// Raster data on SQL Server: rasters, bands, auxiliary objects and tiles of a raster
// column's tables, and the raster part of a stream (its raster column, tile inserts,
// set-aside tiles, tile and pixel queries, the raster id of an update's row).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "raster/mss_raster_column.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_records.h"

namespace vyr::sqlserver {

using vyr::cli::kTileCommitBytes;

// The raster part of a stream, made at its first use and freed by the stream's close
// (its fields are the shared code's).
struct MssStreamRaster : vyr::cli::StreamRaster {};

// The stream's raster part, made at first use (null without memory).
MssStreamRaster* db_stream_raster(DB_STREAM* stream);

// The ST_Raster value of a row's raster column read on the stream: *raster_id its raster
// (0 for NULL) and its bands kept for the stream's tile query of that raster (and copied
// to *bands when given). -435 for bytes outside the format (the row then keeps no bands).
int db_stream_raster_keep_value(DB_STREAM* stream, const uint8_t* bytes, size_t length, bool null,
                                int32_t rastercolumn_id, int32_t* raster_id,
                                std::vector<QO_RASTERBAND>* bands = nullptr);
// The value of the row being fetched into the entry raster_row_index names (taken from
// the first again after the last): its raster id and band list (raster id 0 and no bands
// for NULL or a value outside the format, whose -435 is returned). *row: the entry.
int db_st_raster_read_row_value(DB_STREAM* stream, const uint8_t* bytes, size_t length, bool null,
                                int32_t rastercolumn_id, size_t* row);
// The band query of ST_Raster storage: a fetched row's bands come from its value.
struct ST_RasterQuery {
  // Reads the row's value at `column` of the cursor (in pieces) into the row's entry
  // (db_st_raster_read_row_value); a cursor error is returned as it is.
  static int readValue(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, size_t* row);
};
// The band query of binary storage: a fetched row's bands are the band rows of its
// raster, by sequence number, read into the row's entry (none for raster id 0 or one
// without band rows); a failed read leaves the entry without bands and is returned.
struct VyrRasterBandQuery {
  static int fetchBands(DB_STREAM* stream, int32_t raster_id, size_t* row);
};
// Hands a fetched row's band list to the caller's raster value record: its band array
// grows (realloc) to the list's count (-12 when it cannot; the record keeps what it had),
// the bands and the raster id are copied, *null is 1 for a row without a raster; the
// stream moves on to its next row's entry.
int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null);

// [database].[owner].VYR_<kind>_<n> of a raster column.
std::u16string db_raster_table(const QO_RASTERCOLUMN& column, RasterTable table);
// The raster column by id, without its coordinate reference (-226 when there is none).
int db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out);

// The select list of a band row, and its reader (the name NULL as empty).
constexpr const char16_t* kBandColumns =
    u"rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name";
inline int db_rasterband_read_row(vyr::odbc::CliCursor& cursor, QO_RASTERBAND* out) {
  return vyr::cli::rasterband_read_row(cursor, out);
}

// Band rows of a raster (raster id > 0) or of the whole column, by band id: a malloc'ed
// array (null for none).
int db_rasterband_read_list(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            QO_RASTERBAND** bands, int32_t* count);
// A band's tiles at every level, its auxiliary objects and its row (binary storage).
int db_rasterband_delete(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const QO_RASTERBAND& band);
// A raster with all its bands, then its row; commit 1 commits at the end.
int db_raster_delete(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, int32_t commit);

// Deletes the rasters among a log file's ids that neither the business table nor its
// adds table holds; each deleted with the commit flag. ST_Raster storage: nothing.
int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const QO_RASTERCOLUMN* column, const DB_LOGFILE_INFO* log,
                                                 int32_t commit);

// Empties a raster side table ("DELETE FROM"); 0 for an empty name.
int db_table_delete(DB_INSTANCE* inst, const std::u16string& table);

// *used when at least two rows of the base table (state 0) and its adds table hold the
// raster (the raster of a deleted adds row is then kept). The statement is prepared on
// `cursor` when `prepare` is set and bound and run again otherwise; an edit that wrote
// rows of its own asks on its connection (kind), which sees them.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const std::u16string& base, const std::u16string& adds,
                               const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, vyr::odbc::CliCursor* cursor, bool* used,
                               int32_t kind = kCursorAutocommit);

// Raster ids of rows collected into a new temporary log file (the caller's record is
// filled for it; the file is closed again before the return, and the caller deletes it).
// `table` is the table whose rows are read (the registration's, or its adds table).
// Rows of one state whose row ids the source log file lists:
int db_log_raster_ids_by_logfile(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                 const DB_LOGFILE_INFO* source, int64_t state_id, DB_LOGFILE_INFO* log);
// Business rows deleted in the delete states and adds rows of the add states:
int db_log_raster_ids_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& adds,
                                const std::u16string& deletes, const std::vector<int64_t>& delete_states,
                                const std::vector<int64_t>& add_states, DB_LOGFILE_INFO* log);
// The same with each set a selection of state ids written by the caller (a list or a
// subquery of numbers, never a caller's text):
int db_log_raster_ids_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& adds,
                                const std::u16string& deletes, const std::u16string& delete_states,
                                const std::u16string& add_states, DB_LOGFILE_INFO* log);
// Rows of the given states (*count the ids added):
int db_log_raster_ids_by_query(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                               const std::vector<int64_t>& states, DB_LOGFILE_INFO* log, int64_t* count);
// Rows under the engine's condition (checked as one condition, -42 otherwise):
int db_log_raster_ids_by_condition(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                   const std::u16string& condition, DB_LOGFILE_INFO* log);

}  // namespace vyr::sqlserver
