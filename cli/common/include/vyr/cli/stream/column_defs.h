// A table's columns in the client's terms on a CLI build: the fixed columns of a
// connection's keyset table, the server's cached column records of a registered table
// (their kinds checked against the table as it is now when no registration is given),
// and the row-id, spatial and raster columns marked among the columns the DBMS describes.
// The DBMS's own describe and its name rules are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/cli/stream/stream_record.h"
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
  // The build's statement helpers, the layers table as SQL names it, and a table name's
  // parts without quotes (the current user and database as defaults).
  const PrimaryCalls* calls;
  std::u16string (*layers_table)(DB_INSTANCE* inst);
  int (*table_parts)(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* database, std::u16string* owner,
                     std::u16string* name);
  // The stream's shared head; a written table name's parts with `default_owner` (no
  // database when it names none); whether the table's database may be used here; a
  // layer's feature table as SQL names it.
  StreamRecord* (*record)(DB_STREAM* stream);
  int (*parse_table)(const std::u16string& name, const std::u16string& default_owner, std::u16string* database,
                     std::u16string* owner, std::u16string* table);
  bool (*database_usable)(DB_INSTANCE* inst, const VYRWCHAR* table);
  std::u16string (*feature_table)(const QO_LAYER& layer);
  // The table from the DBMS's catalogue (unmarked).
  int (*describe_catalog)(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_COLUMN_DEF>* out);
  // The integer columns of a product-stored XML column become XML columns (null: none).
  int (*mark_xml_columns)(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);
};

// The describer: "SELECT <columns> FROM <table>" prepared on the primary connection; the
// number of described columns goes to `described` when given.
int db_table_describe_columns(const ColumnDefsPolicy& policy, DB_INSTANCE* inst, DB_STREAM* stream,
                              const VYRWCHAR* table, const DB_REGINFO* registration, int16_t count,
                              const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions, QO_LAYER*** layers,
                              int16_t* described = nullptr);
// 1 in *is_bigint when the column's ODBC type is BIGINT.
int db_column_is_bigint(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table, int32_t* is_bigint);
// 1 when the reference names the stream's spatial column: a bare column, or one whose
// table part is the stream's table.
int db_stream_is_spatial_column(const ColumnDefsPolicy& policy, DB_STREAM* stream, const VYRWCHAR* reference);
// The (client type, size) pairs of a buffered insert of these columns and the extra ones
// after them; the caller frees *pairs.
int db_stream_insert_param_types(const ColumnDefsPolicy& policy, DB_STREAM* stream, const VYRWCHAR* table,
                                 const DB_REGINFO* registration, int32_t extra_id, int16_t count,
                                 const VYRWCHAR* const* columns, int16_t* out_count, int32_t** pairs);
// The stream's layer for a query over these tables: the first of them that is a layer
// (the connected user's when unqualified); -38 when none is.
int db_stream_set_query_layer(const ColumnDefsPolicy& policy, DB_STREAM* stream, int32_t count,
                              const VYRWCHAR* const* tables);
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
