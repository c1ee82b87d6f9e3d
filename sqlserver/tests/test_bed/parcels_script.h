// The multiversioned table PARCELS of EDITOR1 as the scripted SQL Server bed answers it:
// its registration (id 7, engine row ids in OBJECTID, adds a7 and deletes d7), its
// columns, and state 4 of the shared model's read tree (lineage 4: states 0, 1, 4).
#pragma once

#include "test_bed/mss_bed_scripts.h"

namespace mssbed {

// PARCELS of EDITOR1: registration 7, engine row ids in OBJECTID, multiversioned.
inline void parcels_registration(mssbed::Bed& bed) {
  bed.registration("PARCELS", {"7", "PARCELS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "11", "1700000000", "DEFAULTS",
                               "1", nullptr});
}

// The table's columns (its registration from the shared cache): as registered and as the
// DBMS describes them.
inline void parcels_columns(mssbed::Bed& bed) {
  bed.column_registry("PARCELS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                  {"NAME", "14", "20", nullptr, "4", nullptr, nullptr}});
  bed.catalog_columns("PARCELS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr},
                                  {"NAME", "nvarchar", "1", "40", "0", "0", nullptr}});
}

// State 4 of the model's read tree (lineage 4: states 0, 1, 4) read by its id.
inline void state_4(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM gisdb.vyr.VYR_states "
      "WHERE state_id = ?");
  bed.odbc.binds({"4"});
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
  bed.odbc.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
  bed.odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"4", "editor1", "2026-03-04 05:06:07", nullptr, "4", "1"});
}

// State 4's lineage ids up to itself.
inline void state_4_lineage(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT lineage_id FROM gisdb.vyr.VYR_state_lineages WHERE lineage_name = ? AND lineage_id <= ? ORDER BY "
      "lineage_id");
  bed.odbc.binds({"4", "4"});
  bed.odbc.column("lineage_id", SQL_BIGINT, 19, 0, false);
  for (const char* id : {"0", "1", "4"}) bed.odbc.row({id});
}

}  // namespace mssbed
