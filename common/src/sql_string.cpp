// SQL text builder: UTF-16 text growing in 2,048-byte steps, or bounded by a caller's buffer.
#include <vyr/common/sql_string.h>

#include <vyr/errors.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr uint64_t kGrowStep = 2048;

// Makes room for `add` more bytes plus the terminator; 0, -250 or -12.
int reserve(SQL_STRING* s, uint64_t add) {
  if (s->unchecked) return 0;
  if (s->used + add < s->capacity) return 0;
  if (!s->growable) return QO_SQL_BUFFER_FULL;
  // Smallest multiple of the step that holds the text and its terminator (64-bit, so a
  // very long text never wraps to a small capacity).
  uint64_t cap = (s->used + add + kGrowStep + 1) / kGrowStep * kGrowStep;
  auto* p = static_cast<VYRWCHAR*>(std::realloc(s->text, cap));
  if (!p) return QO_OUT_OF_MEMORY;
  if (s->capacity == 0) p[0] = 0;
  s->text = p;
  s->capacity = cap;
  return 0;
}

template <typename Ch>
int append_units(SQL_STRING* s, const Ch* text) {
  if (!s) return QO_INVALID_POINTER;
  if (!text || !text[0]) return 0;
  uint64_t units = 0;
  while (text[units]) ++units;
  int rc = reserve(s, units * 2);
  if (rc) return rc;
  VYRWCHAR* end = s->text + s->used / 2;
  if constexpr (sizeof(Ch) == 2) {
    std::memcpy(end, text, units * 2);
  } else {
    // Narrow text is widened byte by byte, as the builders only hand in ASCII SQL.
    for (uint64_t i = 0; i < units; ++i) end[i] = static_cast<unsigned char>(text[i]);
  }
  end[units] = 0;
  s->used += units * 2;
  return 0;
}

template <typename Ch>
int append_list(SQL_STRING* s, std::initializer_list<const Ch*> pieces) {
  for (const Ch* p : pieces) {
    int rc = append_units(s, p);
    if (rc) return rc;
  }
  return db_sql_string_end_line(s);
}

void init_growable(SQL_STRING* s) {
  s->text = nullptr;
  s->used = 0;
  s->capacity = 0;
  s->growable = 1;
  s->unchecked = 0;
  s->pretty = db_sql_string_pretty_default();
}

}  // namespace

int db_sql_string_pretty_default() {
  static std::once_flag once;
  static int pretty = 0;
  std::call_once(once, [] { pretty = std::getenv("VYRPRETTYSQL") ? 1 : 0; });
  return pretty;
}

void db_sql_string_init(SQL_STRING* s) { init_growable(s); }

void db_sql_string_init_fixed(SQL_STRING* s, VYRWCHAR* buffer, uint64_t bytes) {
  s->text = buffer;
  s->used = 0;
  s->capacity = bytes;
  s->growable = 0;
  s->unchecked = bytes == SQL_STRING_UNBOUNDED ? 1 : 0;
  s->pretty = db_sql_string_pretty_default();
  if (bytes >= 2 && buffer) buffer[0] = 0;
}

void db_sql_string_free(SQL_STRING* s) {
  if (!s) return;
  if (s->growable) {
    std::free(s->text);
    init_growable(s);
  }
}

int db_sql_string_append(SQL_STRING* s, const char* text) { return append_units(s, text); }

int db_sql_string_append_w(SQL_STRING* s, const VYRWCHAR* text) { return append_units(s, text); }

int db_sql_string_end_line(SQL_STRING* s) {
  if (!s) return QO_INVALID_POINTER;
  return s->pretty ? append_units(s, "\n") : 0;
}

int db_sql_string_append_list(SQL_STRING* s, std::initializer_list<const char*> pieces) {
  return append_list<char>(s, pieces);
}

int db_sql_string_append_list_w(SQL_STRING* s, std::initializer_list<const VYRWCHAR*> pieces) {
  return append_list<VYRWCHAR>(s, pieces);
}

int db_sql_string_append_pieces(SQL_STRING* s, std::initializer_list<SQL_STRING_PIECE> pieces) {
  for (const SQL_STRING_PIECE& p : pieces) {
    const int rc = p.narrow ? db_sql_string_append(s, p.narrow) : p.wide ? db_sql_string_append_w(s, p.wide) : 0;
    if (rc != 0) return rc;
  }
  return 0;
}

int db_string_pool_node_get(STRING_POOL_NODE* first, SQL_STRING** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!first) return QO_INVALID_POINTER;
  for (STRING_POOL_NODE* n = first; n; n = n->next) {
    if (n->in_use) continue;
    n->in_use = 1;
    // A node keeps its memory between uses; only a never-used one is set up here.
    if (n->str.capacity == 0) init_growable(&n->str);
    *out = &n->str;
    return 0;
  }
  auto* n = static_cast<STRING_POOL_NODE*>(std::calloc(1, sizeof(STRING_POOL_NODE)));
  if (!n) return QO_OUT_OF_MEMORY;
  init_growable(&n->str);
  n->in_use = 1;
  n->next = first->next;
  first->next = n;
  *out = &n->str;
  return 0;
}

void db_string_pool_node_release(STRING_POOL_NODE* first, SQL_STRING* s) {
  for (STRING_POOL_NODE* n = first; n && s; n = n->next) {
    if (&n->str != s) continue;
    n->in_use = 0;
    if (s->text) {
      s->text[0] = 0;
      s->used = 0;
    }
    return;
  }
}

void db_string_pool_node_free(STRING_POOL_NODE* first) {
  if (!first) return;
  if (first->str.growable) std::free(first->str.text);
  first->str.text = nullptr;
  STRING_POOL_NODE* n = first->next;
  while (n) {
    STRING_POOL_NODE* next = n->next;
    if (n->str.growable) std::free(n->str.text);
    std::free(n);
    n = next;
  }
  std::memset(first, 0, sizeof(*first));
}
