// Generated SQL written in groups: with VYRPRETTYSQL present (read at each text) a line
// end follows each group, which changes whitespace only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vyr/common/sql_string.h"
#include "vyr/errors.h"
#include "vyr/types.h"

namespace vyr::cli {

// One piece of a group: a narrow literal, a wide text or a number.
struct SqlPiece {
  const char* narrow = nullptr;
  std::u16string wide;
  bool is_wide = false;
  SqlPiece(const char* s) : narrow(s) {}
  SqlPiece(const VYRWCHAR* s) : wide(s ? s : u""), is_wide(true) {}
  SqlPiece(const std::u16string& s) : wide(s), is_wide(true) {}
  SqlPiece(int64_t v) : is_wide(true) {
    for (char c : std::to_string(v)) wide += char16_t(c);
  }
  SqlPiece(int32_t v) : SqlPiece(int64_t(v)) {}
};

// A client's condition after a leading "where " (any case) and blanks, as the metadata and
// locator writers take it.
inline std::u16string_view db_skip_leading_where(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\n')) text.remove_prefix(1);
  if (text.size() >= 6) {
    std::u16string head(text.substr(0, 6));
    for (char16_t& c : head)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (head == u"where ") text.remove_prefix(6);
  }
  return text;
}

inline bool db_pretty_sql() { return std::getenv("VYRPRETTYSQL") != nullptr; }

// Pieces appended without a line end; 0 or the builder's failure (-250, -12).
inline int db_sql_plain(SQL_STRING* s, std::initializer_list<SqlPiece> pieces) {
  for (const SqlPiece& p : pieces) {
    int rc = p.is_wide ? db_sql_string_append_w(s, p.wide.c_str()) : db_sql_string_append(s, p.narrow);
    if (rc != 0) return rc;
  }
  return 0;
}

// One group: the pieces, then a line end when pretty-printing.
inline int db_sql_group(SQL_STRING* s, std::initializer_list<SqlPiece> pieces) {
  if (int rc = db_sql_plain(s, pieces)) return rc;
  return db_sql_string_end_line(s);
}

// A new growable text, pretty-printed by the environment.
inline void db_sql_text_start(SQL_STRING* s) {
  db_sql_string_init(s);
  s->pretty = db_pretty_sql() ? 1 : 0;
}

// The text handed to a caller, who frees it (an empty text is still a text).
inline int db_sql_text_take(SQL_STRING* s, VYRWCHAR** out) {
  if (!s->text) {
    s->text = static_cast<VYRWCHAR*>(std::calloc(1, sizeof(VYRWCHAR)));
    if (!s->text) return QO_OUT_OF_MEMORY;
  }
  *out = s->text;
  s->text = nullptr;
  db_sql_string_init(s);
  return 0;
}

}  // namespace vyr::cli
