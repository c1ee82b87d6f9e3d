// The composer that builds each SELECT of the layer cache from a DBMS's texts.
// Internal to the common library.
#pragma once

#include <cstdint>
#include <string>
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_sql_dialect.h"

namespace vyr::common {

class BackendServices;
struct ObjectName;

// The dialect the back-end names in its facts (the generic one when it names none).
const LayerSqlDialect& layer_dialect(BackendServices* backend);

// A built text with its parameter block.
struct LayerSelect {
  std::u16string sql;
  bool uses_block = false;
  LAYER_QUERY_PARAMS params{};
};

// Table names the templates refer to.
struct LayerTables {
  std::u16string layers, srid, srid_aux;
};
LayerTables layer_tables(BackendServices* backend, DB_INSTANCE* instance);

int layer_sql_by_id(const LayerSqlDialect& d, const LayerTables& t, int32_t layer_id,
                    bool revalidation, LayerSelect* out);
// `column` is the column value as it goes into the SELECT (case already settled);
// empty for a lookup of the table alone. Refresh uses the stored-column texts.
int layer_sql_by_name(const LayerSqlDialect& d, const LayerTables& t, const std::u16string& database,
                      const std::u16string& owner, const std::u16string& table,
                      const std::u16string& column, bool refresh, LayerSelect* out);
// Head of the SELECT of a query's layers.
std::u16string layer_sql_load_head(const LayerSqlDialect& d, const LayerTables& t);
// Appends condition `b` (from 0) for one table and fills its block.
int layer_sql_load_condition(const LayerSqlDialect& d, int32_t b, const std::u16string& database,
                             const std::u16string& owner, const std::u16string& table,
                             std::u16string* sql, LAYER_QUERY_PARAMS* block);
// Cuts the last " OR " and closes the parenthesis.
void layer_sql_load_finish(std::u16string* sql);
std::u16string layer_sql_listing(const LayerSqlDialect& d, const LayerTables& t,
                                 const std::u16string& current_database);

// Copies a name into a fixed field; -66 when it does not fit (names are never cut).
int layer_copy_name(VYRWCHAR* dst, int32_t capacity, const std::u16string& src);
// SQL literal of a text: quotes doubled, NUL refused (-66).
int sql_quote_literal(const std::u16string& value, std::u16string* out);

}  // namespace vyr::common
