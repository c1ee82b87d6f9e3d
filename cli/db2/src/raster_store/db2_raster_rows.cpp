// Rasters, bands and auxiliary objects of a raster column's tables on DB2, the tile
// ranges of a band's pyramid levels, and the rasters no row holds any more: the shared
// bodies with DB2's texts and names. Row writes commit on their own outside a user
// transaction; inside one they are the client's.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::db2 {

using vyr::cli::RasterSideTable;

namespace {

// Filled by a lambda so that fields are set by name while the object stays const. In each text %s
// takes a table name and the question marks are bound by position, so reordering columns here
// means changing the binding in the shared bodies too.
const vyr::cli::RasterBandTexts kTexts = [] {
  vyr::cli::RasterBandTexts t;
  // raster_flags is not listed and therefore starts as null. The triggers on the business table
  // later set it to the raster's own id when a row lets the raster go.
  t.raster_insert = u"INSERT INTO %s (raster_id, description) VALUES (?, ?)";
  t.band_insert =
      u"INSERT INTO %s (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      u"name, band_width, band_height, band_types, block_width, block_height, block_origin_x, block_origin_y) VALUES "
      u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  // cdate is missing from the SET list, so an update keeps the value written at insert. The band
  // id, first among the insert's markers, is the last one here because it belongs to the WHERE
  // clause.
  t.band_update =
      u"UPDATE %s SET sequence_nbr = ?, raster_id = ?, band_flags = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, "
      u"mdate = ?, name = ?, band_width = ?, band_height = ?, band_types = ?, block_width = ?, block_height = ?, "
      u"block_origin_x = ?, block_origin_y = ? WHERE rasterband_id = ?";
  t.band_list_all = u"";
  // A plain insert: the auxiliary table is unique on band and type, so a second object of the same
  // type for a band is a duplicate key unless the old one was removed before.
  t.aux_insert = u"INSERT INTO %s (rasterband_id, type, object) VALUES (?,?,?)";
  // Both ends of the row and column ranges are included, at one pyramid level per run. Rows 2 to 4
  // and columns 1 to 3 cover up to nine tiles.
  t.block_delete =
      u"DELETE FROM %s WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? "
      u"AND col_nbr <= ?";
  // Sets tiles aside without copying them, by flipping the sign of their band id: band 12 becomes
  // -12. The same text with -12 bound brings them back as 12. The block table's unique index
  // covers the band id, so the flip fails if a tile already stands at the same place under the
  // other sign.
  t.block_negate =
      u"UPDATE %s SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND "
      u"row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
  // Deletes those tiles of the bound band that have a twin under the opposite sign at the same
  // level, row and column. With 12 bound, a tile of 12 goes where -12 has one too, and the tile of
  // -12 stays; after that -12 can be flipped to 12 without a duplicate key. The three %s are the
  // delete's target and the two sides of the join, so they must all name the same block table.
  t.block_delete_shadowed =
      u"DELETE FROM %s WHERE (rasterband_id, rrd_factor, row_nbr, col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, "
      u"a.row_nbr, a.col_nbr FROM %s a, %s b WHERE a.rasterband_id = ? AND a.rrd_factor = ? AND a.row_nbr >= ? AND "
      u"a.row_nbr <= ? AND a.col_nbr >= ? AND a.col_nbr <= ? AND a.rasterband_id = -b.rasterband_id AND a.rrd_factor "
      u"= b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)";
  return t;
}();

// The DB2 side of the shared raster and band code, passed by nearly all the entry points below. It
// is built once, on first use, and then only read.
const vyr::cli::RasterBandPolicy& band_policy() {
  static const vyr::cli::RasterBandPolicy policy = [] {
    // Value-initialised, so a member not assigned below does not hold an indeterminate value.
    vyr::cli::RasterBandPolicy p{};
    p.calls = &db2_primary_calls();
    p.table = db_raster_side_table;
    // Owner and table are joined without quoting, in contrast to the names that pass through
    // quote_identifier.
    p.business_table = [](const QO_RASTERCOLUMN& c) {
      return vyr::core::wstr(c.owner) + u"." + vyr::core::wstr(c.table_name);
    };
    p.quote_identifier = [](std::u16string_view name) { return db_delimited_identifier(name); };
    // DB2 keeps every raster in the column's own tables.
    p.in_value = [](const QO_RASTERCOLUMN&) { return false; };
    // A select list, whose order differs from the insert's: band_types and name come last here.
    // Code that reads the row by column number depends on this order.
    p.band_columns =
        u"rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
        u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name";
    p.read_long_value = vyr::cli::db_cursor_read_long_value;
    // DB2's SQLCODE for a duplicate value in a unique index or constraint, which lets the shared
    // bodies tell a duplicate from other failures.
    p.duplicate_key_code = -803;
    p.in_user_transaction = db_trans_in_user_trans;
    p.export_failure = db_raster_export_failure;
    p.texts = &kTexts;
    p.row_writes_commit = true;
    p.clear_missing_raster = true;
    return p;
  }();
  return policy;
}

// The first buffer of an object by its kind; a longer one is read on in a second piece.
SQLLEN first_object_bytes(int32_t type) {
  // These sizes are first guesses, not limits; a wrong guess costs one more read. An object of
  // 5000 bytes fits at once for type 2, while for type 5 the first read brings 4096 bytes and the
  // second the other 904.
  if (type == 2 || type == 3) return 5124;
  if (type == 4) return 27360;
  if (type == 6) return 8;
  return 4096;
}

// A CLI call that failed: its diagnostics the instance's extended error.
int cli_failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, SQLRETURN r) {
  // Must run before the statement is used again, since the next CLI call on a handle discards its
  // diagnostics. `r` is the return code of the call that failed.
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, c.statement(), r);
  db_cli_set_instance_xerr(inst, record);
  return QO_DB_IO_ERROR;
}

// A band's object of one kind, read in the pieces its length asks for ("01004" when the
// first buffer is too short): the bytes and their own length, none without a row.
int read_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t band, int32_t type, unsigned char** data,
                int32_t* length) {
  // Clears what an earlier call left, so an error found afterwards belongs to this read.
  db_instance_xerr_clear(inst);
  QO_RASTERCOLUMN column{};
  // The column record is needed because the name of the auxiliary table is built from it.
  if (int rc = vyr::cli::db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
  vyr::odbc::CliCursor c;
  SQLRETURN r = c.allocateOn(inst, inst->primary);
  // From here each step runs only if the one before succeeded, so `r` ends up holding the first
  // code that stopped the chain and one check after the fetch serves them all.
  if (SQL_SUCCEEDED(r))
    r = c.prepareStatementText(u"SELECT object FROM " + db_raster_side_table(column, RasterSideTable::aux) +
                               u" WHERE rasterband_id = ? AND type = ?");
  // CLI binds by address and reads the value at execution, so `band` and `type` must stay alive
  // and unchanged until executeBound returns.
  if (SQL_SUCCEEDED(r)) r = c.bindParameterTo(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &band, 0, nullptr);
  if (SQL_SUCCEEDED(r)) r = c.bindParameterTo(2, SQL_C_SLONG, SQL_INTEGER, 0, 0, &type, 0, nullptr);
  if (SQL_SUCCEEDED(r)) r = c.executeBound();
  if (SQL_SUCCEEDED(r)) r = c.fetchRow();
  // Has to come before the general test, because SQL_SUCCEEDED is false for SQL_NO_DATA and a band
  // without such an object would be reported as a failure. The caller then sees success with null
  // data and length 0.
  if (r == SQL_NO_DATA) return 0;
  if (!SQL_SUCCEEDED(r)) return cli_failed(inst, c, r);
  std::vector<unsigned char> bytes(size_t(first_object_bytes(type)));
  SQLLEN got = 0;
  // On return `got` is the number of bytes available before this call, not the number copied, and
  // that is how the full size becomes known from a short buffer.
  r = c.getPiece(1, SQL_C_BINARY, bytes.data(), SQLLEN(bytes.size()), &got);
  if (!SQL_SUCCEEDED(r)) return cli_failed(inst, c, r);
  if (got == SQL_NULL_DATA) return 0;
  SQLLEN total = got;
  if (r == SQL_SUCCESS_WITH_INFO && got > SQLLEN(bytes.size())) {
    // Truncated: the rest follows in one more piece into the buffer grown to the whole.
    const SQLLEN first = SQLLEN(bytes.size());
    // The length goes back to the caller as an int32_t, so a larger one could not be reported.
    if (got > INT32_MAX) return QO_ROW_TOO_LARGE;
    // Growing the vector may move it but keeps the bytes already read, so the second piece can be
    // placed right after them.
    bytes.resize(size_t(got));
    SQLLEN rest = 0;
    // Another read of the same column goes on where the last one stopped. For type 4 and an object
    // of 30000 bytes, the first call fills 27360 and reports 30000, and this one asks for the
    // remaining 2640.
    r = c.getPiece(1, SQL_C_BINARY, bytes.data() + first, got - first, &rest);
    if (!SQL_SUCCEEDED(r)) return cli_failed(inst, c, r);
    total = first + rest;
  }
  // An empty object is answered like a missing one, with no buffer for the caller to free.
  if (total <= 0) return 0;
  // Allocated with malloc because the buffer crosses a C interface: it belongs to the caller from
  // here on and must be released with free, not delete. The outputs are set only after the copy,
  // so no failure leaves them half filled.
  auto* out = static_cast<unsigned char*>(std::malloc(size_t(total)));
  if (!out) return QO_OUT_OF_MEMORY;
  std::memcpy(out, bytes.data(), size_t(total));
  *data = out;
  *length = int32_t(total);
  return 0;
}

}  // namespace

}  // namespace vyr::db2

using vyr::db2::band_policy;

extern "C" {

// This and the wrappers that follow give the shared body the DB2 policy and return its code
// unchanged; SQL differences belong in the texts and the policy, not here.
int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  return vyr::cli::db_raster_def_insert(band_policy(), inst, raster);
}

int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  return vyr::cli::db_raster_def_delete(band_policy(), inst, rastercolumn_id, raster_id, commit);
}

// The unnamed pointer is part of the exported signature and is ignored.
int DB_raster_get_info_by_id(DB_INSTANCE* inst, void*, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster) {
  return vyr::cli::db_raster_get_info_by_id(band_policy(), inst, rastercolumn_id, raster_id, raster);
}

int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_raster_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_insert(band_policy(), inst, band);
}

int DB_rasterband_def_update(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_update(band_policy(), inst, band);
}

int DB_rasterband_def_delete(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_delete(band_policy(), inst, band);
}

int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_rasterband_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_get_info_by_id(band_policy(), inst, rastercolumn_id, rasterband_id, band);
}

int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count) {
  return vyr::cli::db_rasterband_get_info_list(band_policy(), inst, rastercolumn_id, raster_id, bands, count);
}

int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_save_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_restore_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  return vyr::cli::db_rasterband_delete_pyramid(band_policy(), inst, band, window, first_level, last_level, current);
}

int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_restore_tiles(band_policy(), inst, band, window);
}

int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_delete_tiles(band_policy(), inst, band, window);
}

// The unnamed parameter is ignored: band ids are unique within a column's band table, so the
// column id and the band id find the object by themselves.
int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length) {
  // The outputs are reset right after this check, so each later failure, and a band without an
  // object, leaves null and 0 rather than the caller's old values.
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  int rc = 0;
  try {
    rc = vyr::db2::read_object(inst, rastercolumn_id, rasterband_id, type, data, length);
  } catch (const std::bad_alloc&) {
    // A C++ exception must not escape through a C interface, so a failed vector or string
    // allocation becomes a code here.
    rc = QO_OUT_OF_MEMORY;
  }
  return vyr::db2::db_raster_export_failure(inst, "DB_rasterband_get_serialized_object error %d\n", rc);
}

// As in the getter, the unnamed parameter plays no part; column, band and type say where the
// object belongs.
int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  return vyr::cli::db_rasterband_set_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data,
                                                       length, commit);
}

// Takes the whole record instead of an id, because both the side tables' names and the business
// table's name are derived from it.
int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_rastercolumn_delete_orphans(band_policy(), inst, column);
}

}  // extern "C"
