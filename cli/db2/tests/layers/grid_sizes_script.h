// The layer GISDB.GIS.ROADS's grid sizes 100, 0, 0 kept as a new metadata row of its table
// (record 41): the script a layer's index drop or creation answers.
#pragma once

#include "db2_scripted.h"

namespace db2test {

inline void expect_roads_grid_sizes_kept() {
  scripted_db2().expect(
      "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
      "description, creation_date FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
      "object_database = ? ORDER BY record_id");
  scripted_db2().binds({"ROADS", "GIS", "GISDB"});
  scripted_db2().expect("SELECT PREVVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"41"});
  scripted_db2().expect("call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().binds({"41", "ROADS", "GISDB", "GIS", "2", "VYR internal", "VYRSpatialIndex",
                        "1.000000e+02,0.000000e+00,0.000000e+00", "<null>", "<out>", "<out>"});
  scripted_db2().output(10, "0");
  scripted_db2().output(11, "");
}

}  // namespace db2test
