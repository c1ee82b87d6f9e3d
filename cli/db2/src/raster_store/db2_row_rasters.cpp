// A DB2 stream's rasters row by row: the bands of each fetched row's raster, read from the
// column's band table and handed to the caller's raster value record, and the raster of
// the row an update selects (its business-table value), asked before the raster is
// rewritten. Both run on the stream's raster part.
#include <cstdint>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "raster_store/db2_raster_logs.h"
#include "stream/db2_state_edits.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_update_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/cli/raster_store/stream_raster_id.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::StreamRaster;

// The stream's table as its edits and queries write it.
Text stream_table(const DB_STREAM* s) { return vyr::core::wstr(s->table_owner) + u"." + vyr::core::wstr(s->table_name); }

// The raster column of the stream's table, for a statement whose describe found the
// registration's raster column before the part knew one.
int table_column(DB_STREAM* s, QO_RASTERCOLUMN* column) {
  if (!s->table_name[0]) return QO_NO_RASTER_COLUMN;
  return DB_rastercolumn_get_info_by_name(s->common.instance, s, stream_table(s).c_str(), nullptr, nullptr, column);
}

int row_value(DB_STREAM* s, int64_t raster_id, void* value, int16_t* indicator) {
  static const vyr::cli::StreamRowRasterPolicy p{
      &db_stream_raster_host(), table_column,
      [](DB_STREAM* stream) { db_stream_take_instance_error(stream->common.instance, stream); }};
  return vyr::cli::stream_raster_row_value(p, s, raster_id, value, indicator);
}

Text registration_table(const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
}

const vyr::cli::StreamRasterIdPolicy& raster_id_policy() {
  static const vyr::cli::StreamRasterIdPolicy p{
      &db_stream_raster_host(),
      stream_table,
      registration_table,
      [](const Text& name) { return db_delimited_identifier(name); },
      db_update_stream_condition,
      db_update_state_read_prepare,
      [](DB_INSTANCE* inst, DB_STREAM* s) { db_stream_take_instance_error(inst, s); },
  };
  return p;
}

int raster_id_export(DB_STREAM* s, const DB_REGINFO* reg, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                     const int64_t* row_value, int32_t use_row_value, int32_t* out) {
  return vyr::cli::stream_raster_query_id(raster_id_policy(), s, *s, reg, state_select, column, row_value,
                                          use_row_value, out);
}

// The raster column's marked rasters (its triggers set the mark when a row that held
// one went or let it go), deleted.
int orphans(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  std::u16string table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  if (reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u"." + table;
  QO_RASTERCOLUMN column{};  // without a reference of its own: none is read into it
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, &column)) return rc;
  return DB_rastercolumn_delete_orphans(inst, &column);
}

int multiply_used(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                  const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                  vyr::odbc::CliCursor* statement, bool* used) {
  return db_is_raster_multiply_used(inst, business, adds, rowid_column, raster_column, raster_id, prepare, statement,
                                    used);
}

const Db2StreamRasterCalls kCalls{row_value, raster_id_export, orphans, multiply_used};
const Db2StreamRasterRegistration kRegistration(&kCalls);

}  // namespace

int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null) {
  return vyr::cli::stream_raster_copy_row_bands(db_stream_raster_host(), stream, row, value, null);
}

}  // namespace vyr::db2
