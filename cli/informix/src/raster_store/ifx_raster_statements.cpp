/*
 * Builds the SQL for a raster column's bands and blocks tables and prepares the query that reads
 * tiles in batches. The band and block texts are templates whose %s is filled in elsewhere, while
 * the set-aside and tile statements are built around a table name at once. Preparing the tile
 * query binds the caller's TileRequest and TileBuffers by address, so both must stay in place for
 * as long as the cursor is used. A later call on the same cursor reuses the statement and binds
 * the result columns again only when the buffers no longer fit.
 */
#include "raster_store/ifx_raster_statements.h"

#include <sqlext.h>

#include <cstdint>
#include <new>
#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Both ends of each range are included: rows 2 to 4 and columns 0 to 1 cover at most six blocks.
// The six markers are bound by position in db_raster_prepare_tile_query.
constexpr char16_t kWindow[] =
    u" WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";

// Reads the diagnostics from the statement handle, so it has to run before another call on that
// handle replaces them.
int driver_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& c) {
  vyr::common::CursorError e;
  vyr::odbc::cli_read_error(SQL_HANDLE_STMT, c.statement(), inst->primary, &raw_statement_rules(), &e);
  db_cli_set_instance_xerr(inst, e);
  return QO_DB_IO_ERROR;
}

// Sizes the buffers and binds the result columns to them.
int define_buffers(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, TileBuffers& b, int32_t size, int32_t rows) {
  b.block_size = size;
  b.rows = rows;
  b.row_nbr.assign(size_t(rows), 0);
  b.col_nbr.assign(size_t(rows), 0);
  b.row_ind.assign(size_t(rows), 0);
  b.col_ind.assign(size_t(rows), 0);
  b.lengths.assign(size_t(rows), 0);
  b.data.assign(size_t(size) * size_t(rows), 0);
  b.fetched = b.handed = 0;
  // With column-wise binding each result column fills its own array, and the block of fetched row
  // i starts at data + i * size. The driver keeps these addresses, so the vectors must not be
  // resized without binding again.
  SQLRETURN r = c.setStatementAttr(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN));
  if (SQL_SUCCEEDED(r)) r = c.setStatementAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t(rows)));
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(1, SQL_C_SLONG, b.row_nbr.data(), 0, b.row_ind.data());
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(2, SQL_C_SLONG, b.col_nbr.data(), 0, b.col_ind.data());
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(3, SQL_C_BINARY, b.data.data(), size, b.lengths.data());
  return SQL_SUCCEEDED(r) ? 0 : driver_failure(inst, c);
}

}  // namespace

Text db_raster_avoid_full(std::u16string_view table) { return u"/*+AVOID_FULL(" + Text(table) + u")*/"; }

const vyr::cli::RasterBandTexts& db_raster_band_texts() {
  static const vyr::cli::RasterBandTexts texts = [] {
    // The markers' order is a contract with the code that binds them: name follows mdate here,
    // although it is last in the policy's column list.
    vyr::cli::RasterBandTexts t;
    t.band_update =
        u"UPDATE /*+AVOID_FULL(%s)*/%s SET sequence_nbr = ?, raster_id = ?, band_flags = ?, eminx = ?, eminy = ?, "
        u"emaxx = ?, emaxy = ?, mdate = ?, name = ?, band_width = ?, band_height = ?, band_types = ?, block_width = ?, "
        u"block_height = ?, block_origin_x = ?, block_origin_y = ? WHERE rasterband_id = ?";
    t.block_negate =
        u"UPDATE /*+AVOID_FULL(%s)*/%s SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? "
        u"AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
    t.block_delete =
        u"DELETE /*+AVOID_FULL(%s)*/ FROM %s WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr "
        u"<= ? AND col_nbr >= ? AND col_nbr <= ?";
    return t;
  }();
  return texts;
}

Text db_raster_block_set_aside_sql(std::u16string_view blocks) {
  return u"UPDATE " + db_raster_avoid_full(blocks) + Text(blocks) +
         u" SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr = ? AND "
         u"col_nbr = ?";
}

// There is no ORDER BY, so blocks may come in any order; row_nbr and col_nbr tell where each one
// belongs.
Text db_raster_tile_sql(std::u16string_view blocks) {
  return u"SELECT " + db_raster_avoid_full(blocks) + u" row_nbr, col_nbr, block_data FROM " + Text(blocks) + kWindow;
}

// Once *prepared is true, blocks and q are not looked at again: pass the same table, and put new
// values into the same TileRequest object that was bound the first time.
int db_raster_prepare_tile_query(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, bool* prepared,
                                 std::u16string_view blocks, TileRequest& q, TileBuffers& b, int64_t block_size,
                                 int32_t rowset, bool* defined) {
  if (!inst || !prepared || !defined) return QO_INVALID_POINTER;
  *defined = false;
  if (block_size <= 0 || rowset <= 0) return QO_INVALID_PARAM_VALUE;
  // Blocks of a size rounded up to 8 bytes, the rowset's blocks in one buffer.
  const int64_t size = (block_size + 7) / 8 * 8;
  // Rounding turns 16385 into 16392 and leaves 16384 alone. The first test keeps size within 32
  // bits, so the 64-bit product in the second cannot overflow.
  if (size > INT32_MAX || size * rowset > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  try {
    (void)c.endResult();
    if (!*prepared) {
      SQLRETURN r = c.allocateOn(inst, inst->primary);
      if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(db_raster_tile_sql(blocks));
      // Same order as the markers in kWindow; swapping two entries would still run but read the
      // wrong window.
      int32_t* fields[] = {&q.band_id, &q.level, &q.first_row, &q.last_row, &q.first_col, &q.last_col};
      for (SQLUSMALLINT i = 0; SQL_SUCCEEDED(r) && i < 6; ++i)
        r = c.bindParameterTo(SQLUSMALLINT(i + 1), SQL_C_SLONG, SQL_INTEGER, 0, 0, fields[i], 0, nullptr);
      if (!SQL_SUCCEEDED(r)) return driver_failure(inst, c);
      // *prepared is set only after this succeeds, so a call that fails here leaves it false and
      // the next call starts from the beginning.
      if (int rc = define_buffers(inst, c, b, int32_t(size), rowset)) return rc;
      *prepared = *defined = true;
      return 0;
    }
    // A smaller block size keeps the wider buffers, so the distance between blocks remains
    // b.block_size and not the size just asked for.
    if (size > b.block_size || rowset != b.rows) {
      if (int rc = define_buffers(inst, c, b, int32_t(size), rowset)) return rc;
      *defined = true;
      return 0;
    }
    b.fetched = b.handed = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
