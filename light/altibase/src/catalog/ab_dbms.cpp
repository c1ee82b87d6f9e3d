// What the Altibase build answers of its DBMS (its id and name are the root's facts): its
// properties, reserved words and identifiers, and the light family's answers on databases
// and qualification.
#include <cstring>
#include <iterator>
#include <string>

#include "connection/ab_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kDbmsProperties = 0x140006f;

constexpr int kKeywordBytes = 64;

const char* const kKeywords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BY", "CASCADE", "CASE", "CHECK",
    "CLOSE", "COLUMN", "COMMIT", "CONNECT", "CONSTANT", "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CREATE", "CUBE",
    "CURSOR", "CYCLE", "DATABASE", "DECLARE", "DEFAULT", "DELETE", "DESC", "DISCONNECT", "DISTINCT", "DROP",
    "ELSE", "ELSEIF", "ELSIF", "END", "ESCAPE", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTENTSIZE",
    "FALSE", "FETCH", "FIXED", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GET", "GOTO", "GRANT", "GROUP",
    "GROUPING", "HAVING", "IDENTIFIED", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS",
    "ISOLATION", "JOIN", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCALUNIQUE", "LOCK", "LOOP", "MAXROWS", "MINUS",
    "MODE", "NATIVE", "NO", "NOCYCLE", "NOT", "NULL", "OFF", "OFFLINE", "ON", "OPEN", "OR", "ORDER", "OTHERS",
    "OUT", "OUTER", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "RAISE", "READ", "REFERENCES", "RENAME",
    "REPLACE", "REPLICATION", "RESTRICT", "RETURN", "REVERSE", "REVOKE", "RIGHT", "ROLLBACK", "ROLLUP", "ROW",
    "ROWCOUNT", "ROWTYPE", "SAVEPOINT", "SELECT", "SEQUENCE", "SESSION", "SET", "SETS", "SOME", "SQLCODE",
    "SQLERRM", "START", "STEP", "SWRITE", "SYONYM", "SYSTEM", "TABLE", "TABLESPACE", "TEMPORARY", "THEN", "TO",
    "TRANSACTION", "TRIGGER", "TRUE", "TRUNCATE", "UNION", "UNIQUE", "UNTIL", "UPDATE", "USER", "VALUES",
    "VARIABLE", "VIEW", "WAIT", "WHEN", "WHERE", "WHILE", "WITH", "WORK",
};

}  // namespace

extern "C" {

// The environment variable that names the client's language.
int DB_dbms_get_nlsenv(char* name) {
  if (name) std::memcpy(name, "LANG", 5);
  return 0;
}

int DB_dbms_get_properties(void) { return kDbmsProperties; }

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return vyr::light::db_text_list_answer(kKeywords, int32_t(std::size(kKeywords)), kKeywordBytes / sizeof(VYRWCHAR),
                                         count, names);
}

// Altibase names are ASCII: a letter or '_' first, then letters, digits, '_' and '$'; the
// prefixes of its performance views (V$, X$, D$) are refused.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !name[0]) return 0;
  const auto upper = [](VYRWCHAR c) { return c >= u'a' && c <= u'z' ? VYRWCHAR(c - 32) : c; };
  if (name[1] == u'$' && (upper(name[0]) == u'V' || upper(name[0]) == u'X' || upper(name[0]) == u'D'))
    return QO_INVALID_NAME;
  for (const VYRWCHAR* p = name; *p; ++p) {
    const VYRWCHAR c = upper(*p);
    const bool letter = (c >= u'A' && c <= u'Z') || c == u'_';
    const bool later = p != name && ((c >= u'0' && c <= u'9') || c == u'$');
    if (!letter && !later) return QO_INVALID_NAME;
  }
  return 0;
}

// The answers every light build gives alike, here without a trace line: properties 0, no
// database to list, names qualified as "owner.table".
int DB_connection_get_properties(DB_INSTANCE*, int32_t* bits) {
  if (bits) *bits = 0;
  return 0;
}

int DB_database_list(DB_INSTANCE*, int32_t* count, VYRWCHAR*** names) {
  if (count) *count = 0;
  if (names) *names = nullptr;
  return 0;
}

int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* separators) {
  if (!rules || !separators) return QO_INVALID_PARAM_VALUE;
  *rules = 53;
  vyr::core::wcopy(separators, 4, u" ..");
  return 0;
}

// A light build reads no database name: the current one is empty.
void DB_database_get_current(DB_INSTANCE*, VYRWCHAR* name) {
  if (name) name[0] = 0;
}

}  // extern "C"
