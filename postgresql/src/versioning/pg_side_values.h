// Rasters and XML documents live in side tables and outlive the rows that name them. An
// operation that removes adds rows (trim, the repair of a table's delta rows) takes the
// raster and document ids of those rows first and, once the rows are gone, deletes the
// rasters and documents that no row of the table names any more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "versioning/pg_delta_sql.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::pg {

struct SideValueIds {
  int32_t rastercolumn_id = 0;  // 0: nothing to collect for rasters
  std::string raster_column;    // quoted
  std::vector<int64_t> rasters;
  struct XmlColumn {
    std::string column;     // quoted
    std::string doc_table;  // quoted, owner-qualified
    std::vector<int64_t> docs;
  };
  std::vector<XmlColumn> xml;
  bool empty() const;
};

// Adds to `out` the ids held by the adds rows (or, with from_base, the business table's
// rows) that `where` selects, a condition over that table with its markers numbered from
// $1. Only a registration with a raster column (0x40) or XML columns (0x2000) is read.
// The XML columns' registration comes through the instance's registration-by-id hook
// when one is set.
int db_side_values_collect(DB_INSTANCE* inst, const DB_REGINFO& reg, const DeltaNames& n, const DeltaSql& where,
                           SideValueIds* out, bool from_base = false);
// Deletes the collected rasters and documents that neither the business table nor the
// adds table names now. Runs in the caller's transaction; commits nothing.
int db_side_values_delete_orphans(DB_INSTANCE* inst, const DeltaNames& n, const SideValueIds& ids);
// Once the delta tables are gone: the documents of the table's XML columns that no
// business row names. Runs in the caller's transaction; commits nothing.
int db_side_documents_delete_unnamed(DB_INSTANCE* inst, const DB_REGINFO& reg, const DeltaNames& n);

}  // namespace vyr::pg
