// COLUMN_REGISTRY filled from the registered tables: one row per column of each (as the
// DBMS describes it), with its row-id, nullable, shape, raster and XML marks and the
// layer's or raster column's description. Only exports run here.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS: the marks each kind of column gets, how the row-id column's
// name is matched, and the marks the DBMS's own type of a column adds.
struct ColumnFillPolicy {
  int32_t rowid = 0x1;
  int32_t rowid_by_engine = 0x3;
  int32_t nullable = 0x4;
  int32_t shape = 0x10000;
  int32_t raster = 0x80000;
  // A raster column holding both kinds of rasters (0: the raster mark alone).
  int32_t raster_both = 0x10000000;
  int32_t xml = 0x100000;
  // 0 when the column's name is the registration's row-id column.
  int (*rowid_match)(const VYRWCHAR* column, const VYRWCHAR* rowid_column) = nullptr;
  // The table's columns as the DBMS describes them (malloc'd) with the marks of each
  // column's DBMS type in their order (null: DB_table_describe_from_dbms, no marks).
  int (*describe)(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* table, int16_t* count,
                  DB_COLUMN_DEF** defs, std::vector<int32_t>* marks) = nullptr;
};

// Every registration's rows written; 0, or the first failing lookup's or insert's code
// (a table that cannot be described is logged with what the administrator can do).
int column_registry_fill(DB_INSTANCE* inst);
int column_registry_fill(DB_INSTANCE* inst, const ColumnFillPolicy& p);

}  // namespace vyr::cli
