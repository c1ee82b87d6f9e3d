// Per-DBMS SQL texts of the layer cache and the composer that builds each SELECT
// from them. Internal to the common library.
#pragma once

#include <cstdint>
#include <string>
#include "vyr/common/layer_cache.h"

namespace vyr::common {

class BackendServices;
struct ObjectName;

enum class MarkerStyle { Named, Question, Dollar };

// One DBMS family's texts. In every template %s is the column list, each %U the next
// table name (letters of the matching *_tables field: L layers, S spatial references,
// A spatial-reference auxiliary table) and %d the next marker number ($n) or layer id.
// Condition fragments are appended to the text built so far; the kinds string lists
// the parameter kind of each marker in the fragment ("13" = table, column).
struct LayerSqlDialect {
  const char* name;
  MarkerStyle markers;
  bool lower_case_names;   // column names compared and bound in lower case
  bool records_kinds;      // the reader binds by the kinds list
  bool binds_database;     // database copied into the block even without a kind
  bool owner_condition;    // owner narrows the lookups
  bool has_secondary;      // secondary coordinate references are read and cached
  bool collate_nocase;     // names compared without case (cache match)
  bool cache_lower_case;   // cache searches fold column names to lower case (else upper)
  bool checks_feature_table;    // privileges also need the separate feature table
  bool releases_privilege_query;
  bool bulk_skips_privileges;
  const char* columns;

  // Read by id: same text on a miss and on revalidation except where noted.
  const char* by_id;
  const char* by_id_tables;
  bool by_id_kind_on_miss;
  bool by_id_kind_on_revalidate;

  // Lookup by table name: base (database given / not), then the conditions.
  const char* name_base_db;  // null: a database part cannot name a layer here
  const char* name_base_db_tables;
  const char* name_base_db_kinds;
  const char* name_base;
  const char* name_base_tables;
  const char* cond_table_column;
  const char* cond_table;
  const char* refresh_cond_table_column;  // refresh by names: column as stored
  const char* cond_owner;                 // null: the owner is not tested

  // Layers of a query.
  const char* load_from;
  const char* load_from_tables;
  const char* load_db_table;  // per table with a database part
  const char* load_table;     // per table without one
  const char* load_owner;     // null: no owner condition
  const char* load_db_table_kinds;
  const char* load_table_kinds;

  // Listing; %U of the current database where the text has a second kind of %U.
  const char* listing;
  const char* listing_tables;
  bool listing_current_database;
};

// The dialect of a DBMS id (1, 2, 5, 8/12, 11, 15, every other id).
const LayerSqlDialect& layer_dialect(int32_t dbms_id);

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
