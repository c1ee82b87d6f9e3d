// The state tree on PostgreSQL: state rows and their lineages, read with prepared
// SELECTs and written through the installed state functions on the bookkeeping
// connection. The scan contexts of states and versions live in the instance.
#pragma once

#include "pg_cursor.h"
#include "pg_instance.h"
#include "vyr/backend/registry.h"

struct PgVersioningScans {
  vyr::pg::DBCursor states, states_lineage;
  vyr::pg::DBCursor range, range_lineage;
  vyr::pg::DBCursor parentage;
  vyr::pg::DBCursor versions;
  bool states_open = false, range_open = false, parentage_open = false, versions_open = false;
  bool states_lineage_ready = false, range_lineage_ready = false;
  uint8_t* states_list = nullptr;  // lineage list handed out with the last row
  uint8_t* range_list = nullptr;
};

namespace vyr::pg {

PgVersioningScans* db_versioning_scans(DB_INSTANCE* inst);
void db_versioning_scans_free(DB_INSTANCE* inst);

}  // namespace vyr::pg
