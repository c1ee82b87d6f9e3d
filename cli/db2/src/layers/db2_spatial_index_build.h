// The statement step of a bare table's spatial index: the checked names and the grid
// sizes in, the index built the DBMS's way.
#pragma once

#include <string>

#include "catalog/db2_names.h"
#include "vyr/shape/coordref.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

struct SpatialIndexBuild {
  std::u16string index;   // the index's name as a statement takes it
  std::u16string object;  // the table as the caller named it
  std::u16string key;     // the spatial column as a statement takes it
  TableName name;         // the table split, the connected user by default
  KxCoordRef* coordref = nullptr;
  double sizes[3] = {0, 0, 0};
};

int db_table_spatial_index_build(DB_INSTANCE* inst, const SpatialIndexBuild& b, const VYRWCHAR* table);

}  // namespace vyr::db2
