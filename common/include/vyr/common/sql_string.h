// Growable UTF-16 SQL text and the per-connection pool of reusable texts.
#pragma once

#include <vyr/types.h>

#include <initializer_list>
#include <string>

// A text under construction. The caller owns the record; a growable record owns its text.
typedef struct SQL_STRING {
  VYRWCHAR* text;     // NUL-terminated; null until a growable string first grows
  uint64_t used;      // bytes appended so far (2 per UTF-16 unit, terminator not counted)
  uint64_t capacity;  // bytes in text; a multiple of 2,048 when growable
  int32_t growable;   // 1: heap text of this record; 0: caller's buffer of capacity bytes
  int32_t pretty;     // 1: list appends end with "\n"
  int32_t unchecked;  // 1: no capacity test (caller guarantees room)
} SQL_STRING;

// A caller's buffer declared with this many bytes is never checked.
#define SQL_STRING_UNBOUNDED 2147483647ull

// One node of a connection's string pool; the first node lives in the connection record.
typedef struct STRING_POOL_NODE {
  int32_t in_use;
  SQL_STRING str;
  struct STRING_POOL_NODE* next;
} STRING_POOL_NODE;

// A connection's string pool: allocated on the first get, freed at instance close.
struct DB_STRING_POOL {
  STRING_POOL_NODE first;
};

struct DB_INSTANCE;

// The connection's pool (common state of the instance). 0 or -12 / -65.
int db_string_pool_get(DB_INSTANCE* instance, SQL_STRING** out);
void db_string_pool_release(DB_INSTANCE* instance, SQL_STRING* s);
void db_string_pool_free(DB_INSTANCE* instance);

// Whether VYRPRETTYSQL was set when the process first asked (read once).
int db_sql_string_pretty_default();

// In-place initialisers: an empty growable text, or a text over a caller's buffer of `bytes`.
void db_sql_string_init(SQL_STRING* s);
void db_sql_string_init_fixed(SQL_STRING* s, VYRWCHAR* buffer, uint64_t bytes);
// Frees the text of a growable string that is not pooled and makes it empty again.
void db_sql_string_free(SQL_STRING* s);

// 0, -250 (fixed buffer full, nothing appended) or -12 (no memory, content kept).
int db_sql_string_append(SQL_STRING* s, const char* text);
int db_sql_string_append_w(SQL_STRING* s, const VYRWCHAR* text);
int db_sql_string_end_line(SQL_STRING* s);
// Appends the pieces in order (a null piece appends nothing), stops at the first failure,
// then ends the line when pretty.
int db_sql_string_append_list(SQL_STRING* s, std::initializer_list<const char*> pieces);
int db_sql_string_append_list_w(SQL_STRING* s, std::initializer_list<const VYRWCHAR*> pieces);

// One piece of a mixed append: a narrow literal or a wide text (a null one appends nothing).
struct SQL_STRING_PIECE {
  const char* narrow = nullptr;
  const VYRWCHAR* wide = nullptr;
  SQL_STRING_PIECE(const char* s) : narrow(s) {}
  SQL_STRING_PIECE(const VYRWCHAR* s) : wide(s) {}
  SQL_STRING_PIECE(const std::u16string& s) : wide(s.c_str()) {}
};
// Appends narrow and wide pieces in order and stops at the first failure; it ends no
// line (the caller adds db_sql_string_end_line where a list item ends).
int db_sql_string_append_pieces(SQL_STRING* s, std::initializer_list<SQL_STRING_PIECE> pieces);

// Pool over its first node (the one embedded in the connection record).
int db_string_pool_node_get(STRING_POOL_NODE* first, SQL_STRING** out);
void db_string_pool_node_release(STRING_POOL_NODE* first, SQL_STRING* s);
void db_string_pool_node_free(STRING_POOL_NODE* first);
