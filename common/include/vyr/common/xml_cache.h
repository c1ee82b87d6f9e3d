// The connection's XML-column cache (entries revalidated by the server's XML stamp) and
// its lookups for the tables of a statement.
#pragma once

#include <cstdint>
#include "vyr/types.h"
#include "vyr/xml_column_record.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_parse.h"

typedef struct XMLCOLUMN_CACHE_ENTRY {
  VYRWCHAR database_name[32];
  VYRWCHAR owner[32];
  VYRWCHAR table_name[160];
  VYRWCHAR column_name[32];
  VYRWCHAR config_keyword[32];
  int32_t column_id;
  int32_t registration_id;
  int32_t minimum_id;
  DB_XMLINDEX_INFO index;  // index_id 0 when the column has no index
  uint32_t stamp;          // XML stamp of the last revalidation (0: new)
  int32_t xflags;
  struct XMLCOLUMN_CACHE_ENTRY* next;
} XMLCOLUMN_CACHE_ENTRY;

int64_t db_xml_get_TLM(DB_INSTANCE* instance);
XMLCOLUMN_CACHE_ENTRY* db_get_xml_cache_handle(DB_INSTANCE* instance);

// The cached entries of the XML columns that the select list names ("*" for all of a
// table); *entries is malloc'd (the caller frees the array, not the entries).
int db_xml_cache_get_columns(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                             const VYRWCHAR* const* columns, int32_t table_count,
                             const VYRWCHAR* const* tables, int32_t* count,
                             XMLCOLUMN_CACHE_ENTRY*** entries);
int db_xml_cache_add(DB_INSTANCE* instance, const DB_XMLCOLUMN_INFO* column, int32_t registration_id);
void db_xml_cache_remove(DB_INSTANCE* instance, const DB_XMLCOLUMN_INFO* column);
void db_xml_cache_free(DB_INSTANCE* instance);
int db_xml_cache_store(DB_INSTANCE* instance, const VYRWCHAR* database, const VYRWCHAR* owner,
                       const VYRWCHAR* table, const VYRWCHAR* column, int32_t column_id,
                       int32_t index_id, int32_t registration_id, int32_t minimum_id,
                       const VYRWCHAR* keyword, int32_t xflags, XMLCOLUMN_CACHE_ENTRY** out);

// Data type of an index tag among the cached tags of that index (0 when not found).
int db_xpath_get_tag_type(DB_INSTANCE* instance, const VYRWCHAR* tag, int32_t index_id, int32_t* type);

struct XPATH_NODE;
// A group's first term takes its type from the index (above 0): a text or string
// predicate stays a string where the index keeps its tag as one, else it is text.
void db_xpath_group_term_kind(DB_INSTANCE* instance, XPATH_NODE* content, int32_t index_id);
