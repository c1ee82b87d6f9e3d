// What the server needs to know of Oracle, as its one record of facts.
#include <cstring>

#include "vyr/backend/dbms_facts.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/types.h"

namespace {

// Oracle's own geometry types: SDO_GEOMETRY and SDO_TOPO_GEOMETRY.
constexpr int32_t kSdoGeometry = QO_STORAGE_GEOMETRY_TYPE;
constexpr int32_t kSdoTopoGeometry = 0x800000;

}  // namespace

extern "C" {

// The instance text is upper-cased (it names the engine's schema), unquoted names fold
// to upper case, the upgrade questions check the Oracle release first and a view is
// described by the catalogue. Queries answer their execute once the first buffer is
// filled.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_ORACLE;
  facts->server_part = DB_SERVER_PART_NONE;
  facts->instance_name_upper = 1;
  facts->upgrade_checks_dbms_version = 1;
  facts->caches_all_layers = 1;
  facts->registration_name_case = DB_NAME_CASE_UPPER;
  facts->raster_name_case = DB_NAME_CASE_UPPER;
  facts->raster_check_name_case = DB_NAME_CASE_UPPER;
  // State and version owners are upper-cased unless quoted.
  facts->owner_names_fold = 1;
  facts->describes_views_from_dbms = 1;
  facts->registration_sets_rowid_info = 1;
  // The engine's row id of an SDO_GEOMETRY layer keeps its column name.
  facts->native_rowid_name_fixed = 1;
  // Oracle Spatial keeps the index of its own types (-2); binary storage with an
  // extent gets grid sizes, and a layer made without index keeps the ones it was given.
  facts->layer_dbms_index_kind = -2;
  facts->layer_dbms_index_storage = kSdoGeometry | kSdoTopoGeometry;
  facts->layer_binary_grid_from_extent = 1;
  facts->layer_unindexed_grid_kept = 1;
  // Binary storage alters the business table before the commit, the typed storages
  // once the layer is registered.
  facts->layer_user_table_alter = DB_LAYER_ALTER_BINARY_ONLY | DB_LAYER_ALTER_AFTER_REGISTER;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_STGEOM | DB_LAYER_HIGH_DBMS_TYPES;
  facts->query_shape_search = 1;
  facts->execute_reply_after_fill = 1;
  facts->logfile_query_envelope = 1;
  // No grid order on SDO_GEOMETRY: Oracle Spatial orders nothing by the engine's grid.
  facts->grid_order_refused_eflags = kSdoGeometry;
  return 0;
}

}  // extern "C"
