// The connection's describe cache: described select lists of queries on registered
// tables, keyed by the registration ids of their tables and the select-list names.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/types.h"
#include "vyr/common/state.h"

struct DB_COLUMN_DEF;

// Entry flags.
// The DBMS described the select list only with a layer's feature table in the FROM list.
#define DESC_LAYER_COLUMN 0x1
#define DESC_ROWID_NOTED 0x8
#define DESC_STAR 0x400
#define DESC_STATE_ID 0x800
#define DESC_SHAPE_PROPERTY_WHERE 0x1000
#define DESC_FUNCTION_ITEM 0x2000
#define DESC_TWO_ROWIDS 0x4000
#define DESC_DUPLICATE_NAMES 0x8000
#define DESC_SYS_DUAL 0x40000
#define DESC_KEYSET_JOIN 0x80000
#define DESC_COUNT_QUERY 0x200000

// Option flag of db_desc_cache_get: the query may select VYR_STATE_ID.
#define DESC_OPTION_STATE_ID 8

#define DESC_ROWID_NAME_LEN 260
#define DESC_TABLE_NAME_LEN 160

typedef struct DESC_CACHE_ENTRY {
  int32_t hit;
  int32_t table_count;
  int32_t* registration_ids;        // -1 for the unregistered keyset table of a join
  int32_t select_count;
  int32_t described_count;          // select list plus extra columns
  VYRWCHAR** select_names;
  DB_COLUMN_DEF* columns;
  int32_t columns_described;
  int32_t* bind_types;
  int32_t* bind_sizes;
  int32_t rowid_column;             // -1 when none
  VYRWCHAR rowid_name[DESC_ROWID_NAME_LEN];
  int32_t shape_column;
  int32_t special_columns[4];
  int32_t raster_column;
  int32_t unregistered_table;
  VYRWCHAR unregistered_name[DESC_TABLE_NAME_LEN];
  int32_t xml_count;
  int32_t* xml_columns;
  int32_t flags;
  int32_t kind_list_size;           // per-kind column lists kept by the back-end
  void* kind_lists;
  struct DESC_CACHE_ENTRY* next;
} DESC_CACHE_ENTRY;

// A stream's query as the cache sees it.
typedef struct DESC_QUERY {
  int32_t column_count;
  const VYRWCHAR* const* columns;
  int32_t table_count;
  const VYRWCHAR* const* tables;
  const VYRWCHAR* where;
  const VYRWCHAR* by_clause;
  const VYRWCHAR* second_clause;
  int32_t count_query;
} DESC_QUERY;

// A cache query over the caller's name lists (kept while the query is used).
inline DESC_QUERY db_desc_query(const std::vector<const VYRWCHAR*>& columns, const std::vector<const VYRWCHAR*>& tables,
                                const VYRWCHAR* where, const VYRWCHAR* by_clause) {
  DESC_QUERY q{};
  q.column_count = int32_t(columns.size());
  q.columns = columns.data();
  q.table_count = int32_t(tables.size());
  q.tables = tables.data();
  q.where = where;
  q.by_clause = by_clause;
  return q;
}

int db_desc_cache_init(DESC_CACHE* cache);
int db_desc_cache_get(DESC_CACHE* cache, const int32_t* registration_ids, const DESC_QUERY* query,
                      int32_t options, DESC_CACHE_ENTRY** out);
void db_desc_cache_invalidate(DESC_CACHE* cache, int32_t registration_id);
// The same on the connection's own cache.
void db_desc_cache_invalidate(DB_INSTANCE* instance, int32_t registration_id);
// A description serves only under the registry stamp it was made under: another session's
// change to the registration or its columns moves the stamp. Drops the registration's
// entries when `stamp` is not the one they were made under, and keeps `stamp` for the
// next look-up. A registration read past the server's cache (stamp 0) leaves them.
void db_desc_cache_restamp(DESC_CACHE* cache, int32_t registration_id, int64_t stamp);
int db_desc_cache_is_keyset_table(DESC_CACHE* cache, const VYRWCHAR* table, int32_t* registration_id);
// Whether a cached description of a one-table query serves it, by the first shape column
// among the table's registered columns: with a where text, whether the text names that
// column as a qualifier (`shape_named`: 1 it does, 0 it does not, -1 no shape column)
// must agree with the entry's DESC_SHAPE_PROPERTY_WHERE; then the entry serves a query
// with a where text, and one without only when it is not so marked. 1 or 0.
int db_desc_entry_serves_where(const DESC_CACHE_ENTRY* entry, bool has_where, int shape_named);
void db_desc_cache_free(DESC_CACHE* cache, VyrErrlog* log);
// Counts a SELECT described by the DBMS (kept by the statement layer, printed at close).
void db_desc_cache_count_dbms_describe(DESC_CACHE* cache);
int32_t db_desc_cache_slot_count(const DESC_CACHE* cache);

// What the cache holds and how it served, as its close report shows it.
typedef struct DESC_CACHE_FIGURES {
  int32_t statements;      // cached select lists
  int32_t hits;            // lookups answered from the cache
  int32_t dbms_describes;  // selects the DBMS had to describe
  int32_t tables;          // tables with cached select lists
  int32_t columns;         // described columns over every cached select list
} DESC_CACHE_FIGURES;
void db_desc_cache_figures(const DESC_CACHE* cache, DESC_CACHE_FIGURES* out);
