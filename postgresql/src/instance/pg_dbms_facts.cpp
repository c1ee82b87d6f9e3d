// The facts the server reads of the PostgreSQL build, and its release texts.
#include <cstring>

#include "connection/pg_instance.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// Names fold to lower case (owners keep theirs), the database text may name a host
// before a caret, and the catalogue describes views itself.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  *facts = DB_SERVER_FACTS{};
  facts->dbms_id = VYR_DBMS_POSTGRESQL;
  facts->server_part = DB_SERVER_PART_HOST;
  facts->caches_all_layers = 1;
  facts->registration_name_case = DB_NAME_CASE_LOWER;
  facts->raster_name_case = DB_NAME_CASE_LOWER;
  facts->owner_names_fold = 1;
  facts->raster_check_name_case = DB_NAME_CASE_UPPER;
  facts->describes_views_from_dbms = 1;
  facts->registration_sets_rowid_info = 1;
  facts->layer_dbms_index_kind = -2;  // GiST
  facts->layer_user_table_alter = DB_LAYER_ALTER_AFTER_REGISTER;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_STGEOM | DB_LAYER_HIGH_DBMS_TYPES;
  facts->grid_order_refused_eflags = QO_STORAGE_GEOMETRY_TYPE;  // no grid index on PostGIS storage
  return 0;
}

}  // extern "C"
