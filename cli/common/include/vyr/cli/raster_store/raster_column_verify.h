// The business table of a new raster column checked and its record's names normalised:
// the connected user's table, not named like the column, and a column of that name (when
// the table has one already) a nullable integer. What differs per DBMS (how a qualified
// name splits, the case undelimited names fold to, how the table is described) is the
// caller's policy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/backend_api.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

struct RasterVerifyPolicy {
  // The record's table name split into owner (the connected user when it names none) and
  // bare table.
  int (*split)(DB_INSTANCE* inst, const std::u16string& name, std::u16string* owner, std::u16string* table);
  // Whether two names are the same object's (the DBMS's own rule for case and quotes).
  bool (*same_name)(const std::u16string& a, const std::u16string& b);
  // An undelimited name in the case the catalogue stores it.
  std::u16string (*fold)(const std::u16string& name);
  std::u16string (*current_user)(const DB_INSTANCE* inst);
  std::u16string (*current_database)(const DB_INSTANCE* inst);
  // The columns of owner.table as the DBMS describes them; its failure code as it is.
  int (*describe)(DB_INSTANCE* inst, const std::u16string& qualified, std::vector<DB_COLUMN_DEF>* columns);
};

// -1008 for a column asked to keep its rasters outside the side tables (GeoRaster
// objects, ST_Raster values), -96 for another user's table, -443 for a table named like the column, -26 for a NOT
// NULL integer column, -114 for a column of another type, -66 for a name too wide for the
// record; the description's code when the table cannot be described.
int db_rastercolumn_verify_table(const RasterVerifyPolicy& p, DB_INSTANCE* inst, QO_RASTERCOLUMN* column);

}  // namespace vyr::cli
