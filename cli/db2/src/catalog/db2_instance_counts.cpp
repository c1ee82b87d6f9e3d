// What the DB2 instance counts in its catalogue: layers (with the Spatial Extender's
// columns that are no layers yet), raster columns, states and metadata rows, the
// highest ids in use and the bitmaps of the layer and raster-column numbers. The bodies
// are the CLI builds' (cli/common); this file has DB2's names.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/cli/catalog/client_condition.h"
#include "vyr/cli/catalog/instance_counts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The callback through which the shared count bodies learn DB2's table names. They ask by
// CatalogTable and get the database, schema and table joined, so the same body runs on another
// catalogue once this mapping is replaced.
std::u16string catalog_table(const DB_INSTANCE* inst, vyr::cli::CatalogTable which) {
  using vyr::cli::CatalogTable;
  switch (which) {
    case CatalogTable::metadata: return db_make_system_table_name(inst, SystemTable::kMetadata);
    case CatalogTable::raster_columns: return db_make_system_table_name(inst, SystemTable::kRasterColumns);
    case CatalogTable::states: return db_make_system_table_name(inst, SystemTable::kStates);
    case CatalogTable::locators: return db_make_system_table_name(inst, SystemTable::kLocators);
    case CatalogTable::versions: return db_make_system_table_name(inst, SystemTable::kVersions);
    case CatalogTable::layers: return db_make_system_table_name(inst, SystemTable::kLayers);
    case CatalogTable::server_config: return db_make_system_table_name(inst, SystemTable::kServerConfig);
  }
  // Reached only by a value that matches none of the cases; the name is then empty.
  return u"";
}

// Built during static initialisation and kept for the whole run. It holds the address of what
// db2_primary_calls() returns, so that object has to live as long.
const vyr::cli::InstanceCountsPolicy kCounts{&db2_primary_calls(), catalog_table};

// The Spatial Extender's geometry columns that no layer holds yet, with a spatial
// reference, alone in their table.
int candidate_layers(DB_INSTANCE* inst, int64_t* count) {
  // The name is used twice below, for the outer row and for the count of its table's columns.
  const std::u16string gc = db_make_system_table_name(inst, SystemTable::kGeometryColumns);
  // The outer join leaves layer_id null just for a column without a LAYERS row. The inner count
  // below 2 drops a table with several spatial columns altogether: with two of them neither is a
  // candidate, even if one is a layer already.
  const std::u16string sql =
      u"SELECT gc.table_schema, gc.table_name FROM " + gc + u" gc LEFT OUTER JOIN " +
      db_make_system_table_name(inst, SystemTable::kLayers) +
      u" ly ON gc.table_schema = ly.owner AND gc.table_name = ly.table_name AND gc.column_name = ly.spatial_column"
      u" WHERE ly.layer_id IS NULL AND gc.srs_id IS NOT NULL AND (SELECT count(*) FROM " + gc +
      u" g2 WHERE g2.table_schema = gc.table_schema AND g2.table_name = gc.table_name) < 2";
  vyr::odbc::CliCursor st;
  int rc = st.prepareAndExecuteRowset(inst, nullptr, sql, vyr::odbc::kCursorDefault, 100);
  // The body reads column 2 before the first fetch(), so the execute has to leave the cursor on
  // its first row. The loop ends with rc not 0 in each case, either from the break or from the
  // fetch.
  for (; rc == 0; rc = st.fetch()) {
    std::u16string table;
    bool null = false;
    if ((rc = vyr::cli::db_cursor_text(st, 2, &null, &table)) != 0) break;
    // A change table such as A12 has a spatial column of its own but is no layer of the user's.
    // The count is added to what the caller holds: 5 layers and 2 candidates come to 7.
    if (!null && !db_is_adds_table_name(table)) ++*count;
  }
  // The end of the rows is the one good ending; another code goes into the instance's extended
  // error and comes back as an I/O error.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  db_instance_xerr_clear(inst);
  // Without the engine's tables, each geometry column the Spatial Extender knows is one.
  const bool tables = inst->has_system_tables != 0;
  const std::u16string counted =
      db_make_system_table_name(inst, tables ? SystemTable::kLayers : SystemTable::kGeometryColumns);
  int rc = db2_primary_calls().fetch_int64(inst, u"SELECT COUNT(*) FROM " + counted, count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return QO_DB_IO_ERROR;
  // Without the engine's tables the geometry columns are counted already, and the candidate query
  // would join a LAYERS table that is not there. With discovery off the registered layers alone
  // are the answer.
  if (inst->discovery_off || !tables) return 0;
  return candidate_layers(inst, count);
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_rascol_count(kCounts, inst, count);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_state_count(kCounts, inst, count);
}

int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  // Set before the condition is tested, so a refused condition also leaves 0 behind.
  if (count) *count = 0;
  if (!vyr::cli::db_one_condition(where)) return QO_INVALID_PARAM_VALUE;
  return vyr::cli::db_instance_get_metadata_count(kCounts, inst, where, count);
}

int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  return vyr::cli::db_instance_get_metadata_count_by_table(kCounts, inst, table, count);
}

int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_state_id(kCounts, inst, id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_metadata_id(kCounts, inst, id);
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_locator_id(kCounts, inst, id);
}

int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  return vyr::cli::db_instance_get_max_version_id(kCounts, inst, id);
}

int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_layer_number_bitmap(kCounts, inst, n, bitmap);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_rascol_number_bitmap(kCounts, inst, n, bitmap);
}

}  // extern "C"
