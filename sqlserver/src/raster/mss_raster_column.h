// Raster columns on SQL Server: the working object every raster-column export makes on
// its stack, the mask's storage kind, and the names of a column's four tables.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "stream/mss_st_raster_value.h"
#include "vyr/cli/raster_store/raster_privileges.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/common/raster_storage_kind.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

struct DB_STATE_SELECT;

namespace vyr::sqlserver {

using vyr::common::db_raster_storage_kind;
// A column whose tables and business-table column these operations leave alone.
inline bool db_raster_taken_over(const QO_RASTERCOLUMN& c) {
  return (c.rastercolumn_mask & QO_RASTERCOLUMN_TAKEN_OVER) != 0;
}

// Dates of catalogue rows: 32-bit seconds since 1970.
inline int32_t db_raster_now() { return int32_t(std::time(nullptr)); }

// The migrate update of a row: description, keyword, minimum id, mask and column name.
int db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);

// "SELECT <the 23 columns> FROM <raster columns> a LEFT JOIN <spatial references> b ON ...".
std::u16string db_raster_select_text(const DB_INSTANCE* inst);
// Columns 1 to 23 of that select list into the record and, when it has one, its coordinate
// reference (fields zeroed and text emptied when the row has none: *has_ref false).
int db_raster_read_row(vyr::odbc::CliCursor& st, QO_RASTERCOLUMN* out, bool* has_ref);

enum class RasterTable { raster, band, aux, block };

// The tables of a kind in creation order (raster, band, aux, block; kind 3 aux, block).
int db_raster_tables_of_kind(int32_t kind, RasterTable* out);

// [database].[owner].[object], each part bracketed; the database part left out when empty.
std::u16string db_raster_qualified(std::u16string_view database, std::u16string_view owner,
                                   std::u16string_view object);
// VYR_ras_<n>, VYR_bnd_<n>, VYR_aux_<n>, VYR_blk_<n>.
std::u16string db_raster_table_bare(RasterTable table, int32_t rastercolumn_id);

// An export's result, with its failure line (the message takes the code) at level 0.
int db_raster_export(DB_INSTANCE* inst, const char* message, int rc);

// Privilege arithmetic of grants and revokes (vyr/cli/raster_store/raster_privileges.h).
using vyr::cli::db_raster_grant_mask;
using vyr::cli::db_raster_revoke_mask;
using vyr::cli::db_raster_tables_grant_mask;
using vyr::cli::db_raster_tables_revoke_mask;

// A revoke whose caller read what the grantee holds on the business table already.
int db_rastercolumn_revoke_access(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t privileges,
                                  const VYRWCHAR* grantee, int32_t held);

// The column's triggers: ST_Raster storage on the named table (the adds table) or the
// business table; binary storage on the business table whatever is named.
int db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table);
// Drops every trigger name a raster column can have; a missing one is passed over.
int db_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id);

class RasterColumnOperation {
 public:
  RasterColumnOperation(DB_INSTANCE* inst, const QO_RASTERCOLUMN* record) : inst_(inst), record_(record) {}
  virtual ~RasterColumnOperation();
  RasterColumnOperation(const RasterColumnOperation&) = delete;
  RasterColumnOperation& operator=(const RasterColumnOperation&) = delete;

  // Storage tables and views.
  int createTables();
  int dropTables();
  int truncateTables(const DB_REGINFO* registration);
  int createViews();
  int dropViews();

  // The business table: checks, column, index, triggers, removal.
  int verifyTable(QO_RASTERCOLUMN* record);
  int alterUserTable(const DB_REGINFO* registration);
  int createUserTrigger(const VYRWCHAR* table);
  int setNull(const DB_REGINFO* registration);

  // History copies of the raster data that archived rows refer to (made without a
  // record): `rows` is the versioned row source of the archiving read. The first copy
  // binds the state select's lineage name and state id three times; a later one copies
  // only what the history lacks and binds each of the two lineages' three values, last
  // to first.
  int createHistory(const DB_REGINFO& business, const DB_REGINFO& history, const std::u16string& rows,
                    const DB_STATE_SELECT& select);
  int updateHistory(const DB_REGINFO& business, const DB_REGINFO& history, const std::u16string& rows,
                    const int64_t (&first)[3], const int64_t (&second)[3]);

  // The record's table qualified by its own database and owner, bracketed.
  std::u16string tableName(RasterTable table) const;
  std::u16string businessTable() const;
  // [owner].[table]: the form GRANT, REVOKE and CREATE TRIGGER take.
  std::u16string grantName(RasterTable table) const;
  std::u16string grantTable() const;
  // [schema].ST_Raster of the installed type; -296 when it is not installed.
  int stRasterType(std::u16string* out);

 private:
  int keyword();
  int createTable(RasterTable table);
  int reissueGrants(const std::u16string& target);
  int stRasterSchema();
  int createBinaryTriggers(bool history);
  // On the named table (the adds table, names suffixed "_a"), else the business table.
  int createStRasterTriggers(const VYRWCHAR* table);

  DB_INSTANCE* inst_;
  const QO_RASTERCOLUMN* record_;
  DB_DBTUNE_KEYWORD* dbtune_ = nullptr;  // the connection's cache owns it
  std::u16string st_raster_schema_;       // found once per object
};

}  // namespace vyr::sqlserver
