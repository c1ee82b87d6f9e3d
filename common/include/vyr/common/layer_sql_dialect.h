// One DBMS family's texts of the layer cache's SELECTs. A back-end names its family's
// texts in its facts; the common composer builds every SELECT from them.
#pragma once

#include <cstdint>

namespace vyr::common {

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

// The texts of DBMS id 15, which has no back-end folder; every other family's live with
// its DBMS (<dbms>/dialect/).
const LayerSqlDialect& layer_sql_15();
// Every other DBMS (the light back-ends): positional markers bound by kinds.
const LayerSqlDialect& layer_sql_generic();

}  // namespace vyr::common
