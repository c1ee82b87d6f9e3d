// What the light builds answer alike about names: the function-name table the DBMS
// builds start from, the check of an identifier's characters and the comparison of two
// names.
#include <string>

#include "vyr/common/codepage.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/odbc/names.h"

namespace vyr::light {

namespace {

const char* const kFunctionNames[kFunctionNameCount] = {
    "UPPER", "LOWER", "CONCAT", "ASCII", "CHARACTER_LENGTH", "OCTET_LENGTH", "TO_BYTE", "TRIM(LEADING",
    "TRIM(TRAILING", "SUBSTRING", "NONE", "SOUNDEX", "OTRANSLATE", "TRIM", "CEILING", "FLOOR", "ROUND", "LN",
    "LOG", "NONE", "MOD", "POWER", "SIGN", "NONE", "SINH", "COSH", "TANH", "ASIN", "ACOS", "ATAN", "CHAR2HEXINT",
    "SIN", "COS", "TAN", "EXTRACT", "NONE", "POSITION", "ABS", "VAR_SAMP", "STDDEV_SAMP", "AVG", "COUNT", "MAX",
    "MIN", "SUM", "COALESCE", "TRANSLATE", "CAST", "USER", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
    "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "NULLIF", "%", "_", "\"", "\"", "'", "'", "ESCAPE", "",
    "||",
};

// A UTF-16 unit, joined with its partner when it opens a surrogate pair.
int32_t code_point(const VYRWCHAR* p, int* units) {
  if (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((p[0] - 0xD800) << 10) + (p[1] - 0xDC00);
  }
  *units = 1;
  return p[0];
}

bool plain_start(VYRWCHAR c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$' || c == u'#' || c >= 0x80;
}
bool plain_char(VYRWCHAR c) { return plain_start(c) || (c >= u'0' && c <= u'9'); }

// One part of a name: a plain identifier, or a quoted one with its inner quotes doubled.
bool part_is_safe(const VYRWCHAR* p, size_t n) {
  if (n == 0) return false;
  if (p[0] == u'"') {
    if (n < 3 || p[n - 1] != u'"') return false;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (p[i] == 0) return false;
      if (p[i] != u'"') continue;
      if (i + 2 >= n || p[i + 1] != u'"') return false;
      ++i;
    }
    return true;
  }
  if (!plain_start(p[0])) return false;
  for (size_t i = 1; i < n; ++i)
    if (!plain_char(p[i])) return false;
  return true;
}

}  // namespace

const char* const* db_function_names() { return kFunctionNames; }

int db_identifier_check(const VYRWCHAR* name, bool letter_first, bool hash_allowed) {
  if (!name || !name[0]) return 0;
  int units = 0;
  const int32_t first = code_point(name, &units);
  if (letter_first ? !MUB_wisalpha(first) : MUB_wisdigit(first)) return QO_INVALID_NAME;
  for (const VYRWCHAR* p = name + units; *p; p += units) {
    int32_t c = code_point(p, &units);
    bool ok = MUB_wisalnum(c) || (units == 1 && p[0] >= 270 && p[0] <= 32526) || c == u'_' || c == u'$' ||
              (hash_allowed && c == u'#') || c == u'.';
    if (!ok) return QO_INVALID_NAME;
  }
  return 0;
}

int db_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  auto needs = [](const VYRWCHAR* n) { return n && n[0] != u'"' && db_identifier_needs_quotes(n); };
  if (needs(a) || needs(b)) {
    std::u16string x = vyr::core::wstr(a), y = vyr::core::wstr(b);
    db_unquote_identifier(x.data());
    db_unquote_identifier(y.data());
    return vyr::core::wcasecmp(x.c_str(), y.c_str());
  }
  return vyr::core::wcasecmp(a ? a : u"", b ? b : u"");
}

int db_check_sql_name(const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_NAME;
  const VYRWCHAR* p = name;
  while (true) {
    // The part runs to the next '.' outside quotes.
    const VYRWCHAR* end = p;
    bool quoted = false;
    for (; *end; ++end) {
      if (*end == u'"') quoted = !quoted;
      else if (*end == u'.' && !quoted) break;
    }
    if (quoted || !part_is_safe(p, size_t(end - p))) return QO_INVALID_NAME;
    if (!*end) return 0;
    p = end + 1;
  }
}

// A DE-9IM matrix: nine of T, F, *, 0, 1, 2; it is written between quotes.
bool db_relation_matrix_ok(const VYRWCHAR* m) {
  constexpr int kMatrixLen = 9;
  if (!m || MUB_wstrlen(m) != kMatrixLen) return false;
  for (int i = 0; i < kMatrixLen; ++i) {
    VYRWCHAR c = m[i];
    if (!(c == u'T' || c == u'F' || c == u'*' || c == u'0' || c == u'1' || c == u'2')) return false;
  }
  return true;
}

int db_table_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                             VYRWCHAR* table, TableParser parse) {
  if (!inst || !name || !owner || !table) return QO_INVALID_POINTER;
  parse(inst, name, inst->current_user, database, owner, table);
  return 0;
}

int db_column_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                              VYRWCHAR* table, VYRWCHAR* column, bool drop_own_user, ColumnParser parse) {
  if (!inst || !text || !owner || !table || !column) return QO_INVALID_POINTER;
  int rc = parse(inst, text, inst->current_user, database, owner, table, column);
  // Without the user: the connection's own user is no part of the answer.
  if (drop_own_user && rc == 0 && MUB_wstrcmp(owner, inst->current_user) == 0) {
    if (database) database[0] = 0;
    owner[0] = 0;
  }
  return rc;
}

bool db_sql_is_one_expression(const VYRWCHAR* p) {
  int depth = 0;
  for (; *p; ++p) {
    if (*p == u'\'' || *p == u'"') {
      const VYRWCHAR quote = *p;
      for (++p; *p && !(*p == quote && p[1] != quote); ++p)
        if (*p == quote) ++p;
      if (!*p) return false;
    } else if (*p == u'-' && p[1] == u'-') {
      return false;
    } else if (*p == u'/' && p[1] == u'*') {
      return false;
    } else if (*p == u';') {
      return false;
    } else if (*p == u'(') {
      ++depth;
    } else if (*p == u')') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

}  // namespace vyr::light

extern "C" {

// The light family keeps no database part: owner.table, or the table alone.
int DB_table_make_name(const VYRWCHAR* /*database*/, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  if (!out || !table) return 0;
  if (owner && owner[0])
    MUB_wsprintf(out, "%U.%U", owner, table);
  else
    MUB_wsprintf(out, "%U", table);
  return 0;
}

}  // extern "C"
