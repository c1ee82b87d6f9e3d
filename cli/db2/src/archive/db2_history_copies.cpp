/*
 * Binds the shared history-copy routines of vyr::cli to DB2. The constant kNames bundles DB2's way
 * of writing, comparing and qualifying names with its way of recording errors and running
 * statements, and each function passes it on with its own arguments and returns the shared
 * routine's result unchanged. Records are picked either by a lineage name and state id or by a
 * DB_LINEAGE_SUBQUERY. Nothing is kept between calls, and the DDL callback runs with kDb2KeepOpen,
 * so ending the unit of work is left to the caller.
 */
#include "archive/db2_history_copies.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_raster_side_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/cli/archive/history_copies.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Goes into kNames by position, as do the callbacks around it: the initializer names no members,
// so its order has to follow the struct's.
constexpr size_t kXmlNameLen = 32;

// DB2's names of the copies: delimited identifiers, the catalogue's tables and the side
// tables qualified with their database and owner.
const vyr::cli::HistoryCopyNames kNames{
    [](std::u16string_view name) { return db_delimited_identifier(Text(name)); },
    [](const Text& a, const Text& b) { return db_compare_names(a.c_str(), b.c_str()) == 0; },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlColumns); },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlIndexTags); },
    kXmlNameLen,
    [](int32_t n, const DB_REGINFO& reg) {
      // Database and owner come from the registration passed in, not from the instance, so a side
      // table is named under the owner of its own table.
      return db_make_xml_doc_table_name(n, vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner));
    },
    [](int32_t n, const DB_REGINFO& reg) {
      return db_make_xml_idx_table_name(n, vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner));
    },
    db_raster_side_table,
    db_instance_set_cursor_xerr,
    [](DB_INSTANCE* inst, const Text& sql) { return db_odbc_execute_ddlsql(inst, sql, true, kDb2KeepOpen); },
    kDb2NoRow,
};

}  // namespace

// The numbers follow the order of a normal versioned read's marker pairs: lineage name, then state
// id. Both are int64_t, so swapped arguments would still compile.
int S_exec_lineage_copy(DB_INSTANCE* inst, const Text& sql, int64_t lineage_name, int64_t state_id,
                        const char* failure) {
  return vyr::cli::db_exec_lineage_copy(inst, kNames, sql, lineage_name, state_id, failure);
}

int S_exec_partial_lineage_copy(DB_INSTANCE* inst, const Text& sql, const DB_LINEAGE_SUBQUERY* records,
                                const char* failure) {
  return vyr::cli::db_exec_partial_lineage_copy(inst, kNames, sql, records, failure);
}

// The history fill calls this only when the history's DB_REG_XML flag is set, with the same source
// and column names it later inserts the rows from; no flag is tested here.
int S_populate_history_xmls(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                            const Text& source, const std::vector<Text>& columns, int64_t lineage_name,
                            int64_t state_id) {
  return vyr::cli::db_populate_history_xmls(inst, kNames, business, history, source, columns, lineage_name, state_id);
}

int S_archive_table_xmls(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                         const Text& source, const DB_LINEAGE_SUBQUERY* records) {
  return vyr::cli::db_archive_table_xmls(inst, kNames, business, history, source, records);
}

// Takes no instance and returns the statements as texts; db_history_raster_copies_run is the
// counterpart that is given an instance.
std::vector<Text> db_history_raster_copy_sql(const QO_RASTERCOLUMN& business, const QO_RASTERCOLUMN& history,
                                             const Text& source) {
  return vyr::cli::db_history_raster_copy_sql(kNames, business, history, source);
}

std::vector<Text> db_archive_raster_copy_sql(const QO_RASTERCOLUMN& business, const QO_RASTERCOLUMN& history,
                                             const Text& source) {
  return vyr::cli::db_archive_raster_copy_sql(kNames, business, history, source);
}

int db_history_raster_copies_run(DB_INSTANCE* inst, const QO_RASTERCOLUMN& business, const QO_RASTERCOLUMN& history,
                                 const Text& source, bool on_demand, int64_t lineage_name, int64_t state_id,
                                 const DB_LINEAGE_SUBQUERY* records) {
  return vyr::cli::db_history_raster_copies_run(inst, kNames, business, history, source, on_demand, lineage_name,
                                                state_id, records);
}

// In the history fill this follows the XML copies and precedes the row insert; a nonzero result
// ends the fill, which is then rolled back.
int S_populate_history_raster(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                              const Text& source, int64_t lineage_name, int64_t state_id) {
  return vyr::cli::db_populate_history_raster(inst, kNames, business, history, source, lineage_name, state_id);
}

int S_archive_table_raster(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                           const Text& source, const DB_LINEAGE_SUBQUERY* records) {
  return vyr::cli::db_archive_table_raster(inst, kNames, business, history, source, records);
}

}  // namespace vyr::db2
