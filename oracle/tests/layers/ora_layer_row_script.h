// Rows of the layers table as the scripted client answers the layer cache's reads: the
// 47 columns of the SELECT and one layer's row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oratest {

inline const char* kColumns =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
    "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,"
    "sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, "
    "sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
inline const std::string kFrom =
    " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid, "
    "VYR.spatial_references sr WHERE ";
inline const std::string kById = kColumns + kFrom + "ly.layer_id = :layer_id AND ly.srid = sr.srid";

// A layer row of the 47 columns: id, owner, table and spatial column, the rest set so
// that every NULL rule can be tried by position (an SDO_GEOMETRY line layer unless the
// flags are given).
inline std::vector<std::string> layer_row(int id, const char* owner, const char* table, const char* column = "SHAPE",
                                          int32_t eflags = 0x8000000 | 0x4) {
  return {std::to_string(id), "roads of the north", "100", "0", "0", "-10", "-20", "30", "40", "1", "2", "5", "6",
          std::to_string(eflags), "8", "", table, owner, column, "1700000000", "ROADS_KW", "500",
          "1700000001", "77", "0", "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
          "GEOGCS[\"GCS_WGS_1984\"]", "4326", "1", "0.000000001", "-0.5", "0.001",
          // the secondary reference: all NULL
          "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"};
}

inline std::vector<const char*> values(const std::vector<std::string>& row) {
  std::vector<const char*> v;
  for (const std::string& s : row) v.push_back(s == "<null>" ? nullptr : s.c_str());
  return v;
}

}  // namespace oratest
