// A table's columns in the client's terms on a CLI build: the fixed columns of a
// connection's keyset table, the server's cached column records of a registered table
// (their kinds checked against the table as it is now when no registration is given),
// and the row-id, spatial and raster columns marked among the columns the DBMS describes.
// The DBMS's own describe and its name rules are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The row-id kind of a registration's row-id column: 1 engine ids, 2 the user's, 4 and 5
// the same with 64-bit ids.
inline int16_t db_rowid_kind(int32_t reg_flags, bool by_engine) {
  const bool wide = reg_flags & kRegRowid64;
  if (by_engine) return wide ? 4 : 1;
  return wide ? 5 : 2;
}

// The five columns every temporary keyset table of a connection has.
const std::vector<DB_COLUMN_DEF>& db_keyset_columns();

struct ColumnDefsPolicy {
  // 0 when the DBMS takes the two names for one.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The table part of a written table name as written; non-zero when it does not parse.
  // A name part without its quotes.
  int (*table_part)(const VYRWCHAR* table, std::u16string* out);
  std::u16string (*bare_part)(const std::u16string& part);
  bool (*is_keyset_table)(DB_INSTANCE* inst, const std::u16string& table_part);
  // The layer keeps its shapes in the business table.
  bool (*native_layer)(const QO_LAYER& layer);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // The layer's spatial column among the table's integer columns marked as a shape column.
  int (*mark_spatial_column)(DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* defs, const VYRWCHAR* table);
  // The DBMS's describe of the named columns (a SELECT of them), and of a whole table
  // from its catalogue (unmarked).
  int (*describe_columns)(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                          const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                          DB_COLUMN_DEF** definitions, QO_LAYER*** layers);
  int (*describe_catalog)(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_COLUMN_DEF>* out);
  // The integer columns of a product-stored XML column become XML columns (null: none).
  int (*mark_xml_columns)(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);
};

// DB_table_get_column_defs: the named columns' definitions and, when asked, the layer of
// each shape column; the caller frees both.
int db_table_get_column_defs(const ColumnDefsPolicy& policy, DB_INSTANCE* inst, DB_STREAM* stream,
                             const VYRWCHAR* table, const DB_REGINFO* registration, int16_t count,
                             const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions, QO_LAYER*** layers);
// DB_table_describe: every column of the table; the caller frees *columns.
int db_table_describe(const ColumnDefsPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                      const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** columns);
// The table's columns from the DBMS's catalogue with the registration's row-id, spatial,
// raster and XML columns marked; the caller frees *columns.
int db_table_describe_marked(const ColumnDefsPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** columns);

}  // namespace vyr::cli
