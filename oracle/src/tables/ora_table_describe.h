// A table's columns as the client sees them: client types, sizes, nulls and row-id
// kinds, with the layer's shape column, the raster column and XML columns marked.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// "SELECT * FROM <owner>.<table>" described, row-id kinds set and, by the registration's
// flags, the shape (0x4), raster (0x40) and XML (0x2000) columns marked; with
// `ora_types`, the external type each column is fetched as (24 LONG RAW, 113 BLOB, ...).
int32_t db_table_describe_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                  std::vector<DB_COLUMN_DEF>* out, std::vector<int32_t>* ora_types = nullptr);
// The same columns, shape and raster marked but no XML column (a copy of the table keeps
// its document ids as the integers they are), each with its DBMS description.
int32_t db_table_describe_columns_ex(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                     std::vector<DB_COLUMN_DEF>* out, std::vector<DB_VYA_COLUMN>* dbms);
// Index among the table's described columns of the first XML column named `column`
// (case-insensitively), the column count when none is; the describe's failure (-37 for
// a missing table) as it came.
int32_t db_xml_column_position(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* position);
// The layer's spatial column among the columns becomes a shape column (type 8, size and
// digits 0): by the layer cache, else by the admin schema's LAYERS row. -51 for a DBMS
// failure (the instance's extended error).
int32_t S_mark_layer_column(DB_INSTANCE* inst, std::vector<DB_COLUMN_DEF>* columns, const VYRWCHAR* table);

}  // namespace vyr::ora
