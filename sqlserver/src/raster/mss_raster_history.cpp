// Rasters no row refers to, found among a log file's ids, and the raster data that
// archived rows refer to, copied into the history table's raster tables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_st_raster_value.h"
#include "stream/mss_shape_values.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Tested together with the log's pool_table: the data table is read unfiltered only when this bit
// is set and pool_table is not positive.
constexpr int32_t kLogOwnDataTable = 0x10;

// The object name is passed apart from the registration, so one call can name the business table
// and another the adds table beside it. With registration_id 42 the adds table becomes
// [database].[owner].[a42].
std::u16string registered_table(const DB_REGINFO& reg, std::u16string_view object) {
  return db_raster_qualified(vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner), object);
}

// The raster column of a registered table.
int column_of(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_RASTERCOLUMN* out) {
  // This lookup takes a plain dotted name without brackets, unlike the names registered_table
  // builds for SQL text.
  std::u16string table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  if (reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u"." + table;
  *out = QO_RASTERCOLUMN{};
  const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, out);
  // Cleared on failure too, so the records kept in HistoryTables never carry a coordinate
  // reference pointer.
  out->coordref = nullptr;
  return rc;
}

// Runs a copy with six BIGINT parameters.
int copy(DB_INSTANCE* inst, const std::u16string& sql, const int64_t (&values)[6]) {
  // Each parameter takes two entries, its type and its size in bytes. values[i] goes to marker i +
  // 1, so the array has to follow the order of the markers in the statement text.
  int32_t pairs[12];
  for (int i = 0; i < 6; ++i) pairs[2 * i] = DB_CT_INT64, pairs[2 * i + 1] = 8;
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 6, pairs, false, kCursorPrimary);
  for (int16_t i = 0; rc == 0 && i < 6; ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  // Finding nothing to copy is a normal outcome, so the no-rows code counts as success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The business column (b) and the history column (h) that one copy works between. The names it
// builds are meaningful only after read() has returned 0.
struct HistoryTables {
  QO_RASTERCOLUMN b{}, h{};
  std::u16string col;
  int read(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history) {
    if (int rc = column_of(inst, business, &b)) return rc;
    if (int rc = column_of(inst, history, &h)) return rc;
    // The bracketed name comes from the business column, and the row source is queried with it in
    // both history methods.
    col = db_bracket_identifier(vyr::core::wstr(b.column_name));
    return 0;
  }
  std::u16string B(RasterTable t) const { return db_raster_table(b, t); }
  std::u16string H(RasterTable t) const { return db_raster_table(h, t); }
  // ST_Raster storage keeps rasters and bands in the values: there are no raster and
  // band rows to copy, and no band table to find the tiles' bands by.
  bool in_values() const {
    // One such column of the two is enough to rule out copying by raster and band rows.
    return db_raster_storage_kind(b) == kRasterKindStRaster || db_raster_storage_kind(h) == kRasterKindStRaster;
  }
  // Both columns keep their rasters in the values: the archived rows' values name the
  // bands whose objects and tiles are copied.
  bool both_in_values() const {
    return db_raster_storage_kind(b) == kRasterKindStRaster && db_raster_storage_kind(h) == kRasterKindStRaster;
  }
};

// Band ids copied per statement.
constexpr size_t kBandsPerCopy = 100;

// The band ids the ST_Raster values of the archived rows name (`select` reads the
// raster column of the rows with the six parameters), each once, in ascending order.
int value_band_ids(DB_INSTANCE* inst, const std::u16string& select, const int64_t (&values)[6],
                   int32_t rastercolumn_id, std::vector<int32_t>* ids) {
  // These pairs mirror the ones in copy(), because the select holds the same row source and so the
  // same six markers.
  int32_t pairs[12];
  for (int i = 0; i < 6; ++i) pairs[2 * i] = DB_CT_INT64, pairs[2 * i + 1] = 8;
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, select, 6, pairs, true, kCursorPrimary);
  for (int16_t i = 0; rc == 0 && i < 6; ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  std::vector<uint8_t> bytes;
  // The first row is there after execute, so the body reads before it fetches. An empty result
  // gives the no-rows code at once and skips the loop, leaving the id list empty.
  for (; rc == 0; rc = c.fetch()) {
    bool null = false;
    if ((rc = db_cursor_read_long_value(&c, 1, &bytes, &null)) != 0) break;
    // A row without a raster names no bands; the loop still moves on to the next row.
    if (null) continue;
    StRasterValue value;
    if ((rc = db_st_raster_read_value(bytes.data(), bytes.size(), rastercolumn_id, &value)) != 0) break;
    for (const QO_RASTERBAND& band : value.bands) ids->push_back(band.rasterband_id);
  }
  // The end of the rows is the one good way out; a failed read, parse or fetch is returned here.
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Sorting must come first, since unique removes only neighbouring duplicates: 7, 3, 7 becomes 3,
  // 7, 7 and then 3, 7. A duplicate left in could fall into two batches and have its rows inserted
  // twice.
  std::sort(ids->begin(), ids->end());
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  return 0;
}

// The auxiliary objects and tiles of those bands into the history column's tables; a
// later run leaves out the bands whose rows the history table has already.
int copy_value_bands(DB_INSTANCE* inst, const HistoryTables& t, const std::u16string& select,
                     const int64_t (&values)[6], bool later) {
  // The ids are collected in full, and the reading cursor is gone, before the first insert runs.
  std::vector<int32_t> ids;
  if (int rc = value_band_ids(inst, select, values, t.b.rastercolumn_id, &ids)) return rc;
  for (RasterTable table : {RasterTable::aux, RasterTable::block}) {
    // With 250 ids each table gets three statements, for 100, 100 and 50 ids. With no ids the loop
    // does not run, so an empty IN list is never sent.
    for (size_t at = 0; at < ids.size(); at += kBandsPerCopy) {
      std::u16string list;
      for (size_t i = at; i < ids.size() && i < at + kBandsPerCopy; ++i)
        list += (i > at ? u"," : u"") + vyr::common::db_decimal(ids[i]);
      // SELECT * pairs columns by position, so the business and history tables must keep the same
      // columns in the same order.
      std::u16string sql = u"INSERT INTO " + t.H(table) + u" SELECT * FROM " + t.B(table) +
                           u" WHERE rasterband_id IN (" + list + u")";
      // Each table is checked against its own history rows, so the auxiliary copy does not affect
      // which tiles are copied next.
      if (later) sql += u" AND rasterband_id NOT IN (SELECT rasterband_id FROM " + t.H(table) + u")";
      vyr::odbc::CliCursor c;
      int rc = c.prepare(inst, nullptr, sql, kCursorPrimary);
      if (rc == 0) rc = c.execute();
      // Bands without auxiliary objects are ordinary; a batch that inserts nothing does not stop
      // the following ones.
      if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    }
  }
  return 0;
}

// Passes the code through unchanged, so callers can return it directly. The message must hold one
// %d for the code.
int history_failed(DB_INSTANCE* inst, const char* message, int rc) {
  if (rc) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc);
  return rc;
}

}  // namespace

// Takes the log's ids as candidates and deletes those that neither the business table nor the adds
// table refers to. Null arguments are refused before anything is logged.
int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const QO_RASTERCOLUMN* column, const DB_LOGFILE_INFO* log,
                                                 int32_t commit) {
  if (!inst || !registration || !column || !log) return QO_INVALID_POINTER;
  // With this storage the raster lives in the row's own value, so there are no separate raster
  // rows to be orphaned.
  if (db_raster_storage_kind(*column) == kRasterKindStRaster) return 0;
  const std::u16string ras = db_raster_table(*column, RasterTable::raster);
  const std::u16string data = db_make_logfile_data_table_name(inst, log, db_current_user_name(inst).c_str());
  const std::u16string business = registered_table(*registration, vyr::core::wstr(registration->table_name));
  const std::u16string adds =
      registered_table(*registration, u"a" + vyr::common::db_decimal(registration->registration_id));
  const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name));
  // Selecting from the raster table drops logged ids whose raster is already gone. The log's
  // vyr_row_id values are compared as raster ids here.
  std::u16string sql = u"SELECT raster_id FROM " + ras + u" WHERE raster_id IN (SELECT vyr_row_id FROM " + data + u" ";
  // A stand-alone data table of the log file's own holds only its ids.
  const bool own_table = (log->flags & kLogOwnDataTable) && log->pool_table <= 0;
  // Without this filter, ids that other log files keep in the same data table would become
  // candidates too.
  if (!own_table) sql += u" WHERE logfile_data_id = " + vyr::common::db_decimal(log->data_id);
  // NOT EXISTS is unaffected by null raster values in either table, whereas NOT IN over a list
  // containing a null would select nothing.
  sql += u" ) AND NOT EXISTS (SELECT " + col + u" FROM " + business + u" WHERE " + business + u"." + col + u" = " +
         ras + u".raster_id) AND   NOT EXISTS   (SELECT " + col + u" FROM " + adds + u" WHERE " + adds + u"." + col +
         u" = " + ras + u".raster_id)";
  // The ids first: each deletion may commit, which a result set open on the connection
  // would not survive.
  std::vector<int32_t> ids;
  int rc = 0;
  {
    // The inner block ends the cursor's life before the deletions below begin.
    vyr::odbc::CliCursor c;
    rc = c.prepareAndExecute(inst, nullptr, sql, kCursorPrimaryDefault);
    rc = vyr::common::db_fetch_ids_checked(c, rc, &ids, true);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The first failure ends the loop; deletions already committed by then stay done.
  for (size_t i = 0; rc == 0 && i < ids.size(); ++i) rc = db_raster_delete(inst, *column, ids[i], commit);
  return history_failed(inst, "DB_rastercolumn_delete_orphan_rasters_by_log error %d\n", rc);
}

// First copy into the history tables, with no check for rows already there. Column-table storage
// runs four inserts; when both columns keep rasters in their values, the band ids are read from
// those values instead.
int RasterColumnOperation::createHistory(const DB_REGINFO& business, const DB_REGINFO& history,
                                         const std::u16string& rows, const DB_STATE_SELECT& select) {
  HistoryTables t;
  // A failed read does not return at once: the texts below are still built, but nothing runs and
  // the code reaches the log line at the end.
  int rc = t.read(inst_, business, history);
  // Each statement contains the row source exactly once, directly or inside bands_of_rows, so
  // these six values fit all of them.
  const int64_t values[6] = {select.lineage_name, select.state_id, select.lineage_name,
                             select.state_id,     select.lineage_name, select.state_id};
  const std::u16string in_rows = u"(SELECT " + t.col + u" FROM " + rows + u")";
  // The bands are looked up in the business table, so this set does not change as the history
  // tables fill.
  const std::u16string bands_of_rows =
      u"(SELECT  rasterband_id FROM " + t.B(RasterTable::band) + u" WHERE raster_id IN " + in_rows + u")";
  if (rc == 0 && !t.in_values()) {
    const std::u16string statements[] = {
        u"INSERT INTO " + t.H(RasterTable::raster) + u" SELECT * FROM " + t.B(RasterTable::raster) +
            u" WHERE raster_id IN " + in_rows,
        u"INSERT INTO " + t.H(RasterTable::band) + u" SELECT * FROM " + t.B(RasterTable::band) +
            u" WHERE raster_id IN " + in_rows,
        u"INSERT INTO " + t.H(RasterTable::aux) + u" SELECT * FROM " + t.B(RasterTable::aux) +
            u" WHERE rasterband_id IN " + bands_of_rows,
        u"INSERT INTO " + t.H(RasterTable::block) + u" SELECT * FROM " + t.B(RasterTable::block) +
            u" WHERE rasterband_id IN " + bands_of_rows,
    };
    for (size_t i = 0; rc == 0 && i < 4; ++i) rc = copy(inst_, statements[i], values);
  } else if (rc == 0 && t.both_in_values()) {
    // The select runs on its own here, so it goes without the parentheses of in_rows but keeps the
    // six markers.
    rc = copy_value_bands(inst_, t, u"SELECT " + t.col + u" FROM " + rows, values, false);
  }
  return history_failed(inst_, "RasterColumnOperation::createHistory() error %d\n", rc);
}

// Adds only what is new since earlier copies, so it can follow createHistory or another run of
// itself.
int RasterColumnOperation::updateHistory(const DB_REGINFO& business, const DB_REGINFO& history,
                                         const std::u16string& rows, const int64_t (&first)[3],
                                         const int64_t (&second)[3]) {
  HistoryTables t;
  int rc = t.read(inst_, business, history);
  // With first {1, 2, 3} and second {4, 5, 6} the markers receive 3, 2, 1, 6, 5, 4.
  const int64_t values[6] = {first[2], first[1], first[0], second[2], second[1], second[0]};
  // No FROM is added here, unlike in createHistory: the caller's row source has to begin with its
  // own.
  const std::u16string in_rows = u"(SELECT " + t.col + u" " + rows + u")";
  // New is judged by raster, not by band. If the rows refer to rasters 5 and 9 and the history
  // band table has 5, only the bands of 9 are selected.
  const std::u16string new_bands = u"(SELECT rasterband_id FROM " + t.B(RasterTable::band) + u" WHERE raster_id IN " +
                                   in_rows + u" AND raster_id NOT IN (SELECT raster_id FROM " +
                                   t.H(RasterTable::band) + u"))";
  if (rc == 0 && !t.in_values()) {
    // The band rows last: the copies of auxiliary objects and tiles look for them.
    const std::u16string statements[] = {
        u"INSERT INTO " + t.H(RasterTable::raster) + u" SELECT * FROM " + t.B(RasterTable::raster) +
            u" WHERE raster_id IN " + in_rows + u" AND raster_id NOT IN (SELECT raster_id FROM " +
            t.H(RasterTable::raster) + u")",
        u"INSERT INTO " + t.H(RasterTable::aux) + u" SELECT * FROM " + t.B(RasterTable::aux) +
            u" WHERE rasterband_id IN " + new_bands,
        u"INSERT INTO " + t.H(RasterTable::block) + u" SELECT * FROM " + t.B(RasterTable::block) +
            u" WHERE rasterband_id IN " + new_bands,
        u"INSERT INTO " + t.H(RasterTable::band) + u" SELECT * FROM " + t.B(RasterTable::band) +
            u" WHERE raster_id IN " + in_rows + u" AND raster_id NOT IN (SELECT raster_id FROM " +
            t.H(RasterTable::band) + u")",
    };
    // Runs in array order and stops at the first failure, so the band rows are not written unless
    // the three copies before them succeeded.
    for (size_t i = 0; rc == 0 && i < 4; ++i) rc = copy(inst_, statements[i], values);
  } else if (rc == 0 && t.both_in_values()) {
    rc = copy_value_bands(inst_, t, u"SELECT " + t.col + u" " + rows, values, true);
  }
  return history_failed(inst_, "RasterColumnOperation::updateHistory() error %d\n", rc);
}

}  // namespace vyr::sqlserver
