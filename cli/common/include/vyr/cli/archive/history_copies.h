// The rows that travel with an archived table's rows into its history: the documents and
// index rows of its XML columns and the raster, band, auxiliary and block rows of its
// raster column. Each copy is one INSERT ... SELECT over the caller's source text (the
// rows being archived), on the primary connection inside the caller's unit of work. The
// build hands in its names and its statement runner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend/version_sql.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/common/cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::cli {

struct HistoryCopyNames {
  // A column name as the texts write it; empty for one that may not stand there.
  std::u16string (*identifier)(std::u16string_view name);
  // Whether two column names name one column.
  bool (*same_name)(const std::u16string& a, const std::u16string& b);
  // The XML columns' catalogue and the XML index tags' table, and the DBMS's name length.
  std::u16string (*xml_columns)(DB_INSTANCE* inst);
  std::u16string (*xml_index_tags)(DB_INSTANCE* inst);
  size_t name_len;
  // XML column n's document and index-values tables in the registration's database and
  // owner.
  std::u16string (*xml_doc_table)(int32_t n, const DB_REGINFO& reg);
  std::u16string (*xml_idx_table)(int32_t n, const DB_REGINFO& reg);
  // A raster column's side table.
  std::u16string (*raster_table)(const QO_RASTERCOLUMN& column, RasterSideTable which);
  // A failed statement's diagnostics as the instance's extended error.
  void (*keep_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
  // Runs a text without markers on the primary connection, no commit, its error kept.
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  // The statement layer's code of a change that touched no row.
  int no_row;
};

// Prepares the text, binds its markers in pairs of the lineage name and the state id as
// BIGINT, executes. 0, no row and no more rows are success; a failure is logged with
// `failure` (code and text) and its diagnostics become the extended error.
int db_exec_lineage_copy(DB_INSTANCE* inst, const HistoryCopyNames& names, const std::u16string& sql,
                         int64_t lineage_name, int64_t state_id, const char* failure);
// The same, its markers bound from the first two partial-lineage records in turn: the
// lineage name, the high id, the low id (a text written with numbers binds nothing).
int db_exec_partial_lineage_copy(DB_INSTANCE* inst, const HistoryCopyNames& names, const std::u16string& sql,
                                 const DB_LINEAGE_SUBQUERY* records, const char* failure);

// The documents of the business table's XML columns among `columns` for the rows of
// "SELECT <column> FROM <source>", and where the column is indexed their index rows
// (every tag value, its string value included). The history's XML column is the
// business column's namesake; a table without XML columns copies nothing.
int db_populate_history_xmls(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                             const DB_REGINFO& history, const std::u16string& source,
                             const std::vector<std::u16string>& columns, int64_t lineage_name, int64_t state_id);
// On demand: the documents (and index rows) of every XML column of the business table
// for the rows of "SELECT <column> <source>" (a source that begins with " FROM ") that
// the history lacks, its markers bound from the first two partial-lineage records in
// turn (the lineage name, the high id, the low id).
int db_archive_table_xmls(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                          const DB_REGINFO& history, const std::u16string& source, const DB_LINEAGE_SUBQUERY* records);

// The texts of a raster column's copies: every row of the four side tables for the rasters
// of "SELECT <column> FROM <source>" (the raster, band, auxiliary and block tables), or, on
// demand over a source that begins with " FROM ", only those the history lacks (raster,
// auxiliary, block, then band, whose history table the two before it test).
std::vector<std::u16string> db_history_raster_copy_sql(const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                                       const QO_RASTERCOLUMN& history, const std::u16string& source);
std::vector<std::u16string> db_archive_raster_copy_sql(const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                                       const QO_RASTERCOLUMN& history, const std::u16string& source);
// Runs the copies of a raster column pair; the first failure ends them.
int db_history_raster_copies_run(DB_INSTANCE* inst, const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                 const QO_RASTERCOLUMN& history, const std::u16string& source, bool on_demand,
                                 int64_t lineage_name, int64_t state_id, const DB_LINEAGE_SUBQUERY* records);
// The same, the raster column records read by the tables' names first.
int db_populate_history_raster(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                               const DB_REGINFO& history, const std::u16string& source, int64_t lineage_name,
                               int64_t state_id);
int db_archive_table_raster(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                            const DB_REGINFO& history, const std::u16string& source,
                            const DB_LINEAGE_SUBQUERY* records);

}  // namespace vyr::cli
