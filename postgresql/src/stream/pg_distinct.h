// Distinct-value lists of the column statistics: values read in sorted order, each
// distinct value with its number of occurrences.
#pragma once

#include <cstdint>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "vyr/backend/stream_query.h"

namespace vyr::pg {

#define DB_DISTINCT_GROWTH 50

// Value kinds (client column types).
#define DB_DISTINCT_INT 2
#define DB_DISTINCT_DOUBLE 4
#define DB_DISTINCT_STRING 5
#define DB_DISTINCT_DATE 7
#define DB_DISTINCT_WSTRING 14

struct DB_DISTINCT_ENTRY {
  int32_t count;
  union {
    int32_t i;
    double d;
    VYRWCHAR* s;  // column length + 1 characters
    DB_DATE_VALUE date;
  } value;
};

struct DB_DISTINCT_LIST {
  int32_t count = 0;
  int32_t kind = 0;
  DB_DISTINCT_ENTRY* entries = nullptr;
  void* string_blocks = nullptr;  // the wide-character blocks of string entries, chained
};

// Adds 50 entries (wide-character buffers too for string kinds). 0 or -12; the list is
// unchanged on failure.
int db_array_grow_attr_buffers(int32_t kind, int32_t column_length, int32_t* capacity, DB_DISTINCT_LIST* list);
int db_distinct_add_datetime(const DB_DATE_VALUE* date, int32_t limit, DB_DATE_VALUE* last, int32_t* capacity,
                             DB_DISTINCT_LIST* list);
int db_distinct_add_wstring(const VYRWCHAR* text, int32_t column_length, int32_t limit, VYRWCHAR* last,
                            int32_t* capacity, DB_DISTINCT_LIST* list);
void db_distinct_list_free(DB_DISTINCT_LIST* list);

// Value kind of a PostgreSQL type id: -104 for a type the statistics do not count.
int32_t db_attr_kind_of_type(int64_t type_oid);
// The first column of a described query: value kind, client type and size.
int db_attr_column_kind(DB_INSTANCE* inst, DBCursor* cur, int32_t* kind, int32_t* client_type, int32_t* size);

}  // namespace vyr::pg
