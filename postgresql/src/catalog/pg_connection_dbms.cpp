// What the server tells its clients about PostgreSQL: name qualification, reserved
// words and the shape-attribute slots.
#include "statement/pg_dbms.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/types.h"
#include "vyr/errors.h"

namespace {

// The words PostgreSQL reserves (also those it allows as function or type names), as
// the server's own keyword list gives them.
constexpr const char* kReservedWords[] = {
    "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "AUTHORIZATION", "BINARY",
    "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLLATION", "COLUMN", "CONCURRENTLY", "CONSTRAINT", "CREATE",
    "CROSS", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT", "DEFERRABLE", "DESC", "DISTINCT", "DO", "ELSE", "END",
    "EXCEPT", "FALSE", "FETCH", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GRANT", "GROUP", "HAVING", "ILIKE",
    "IN", "INITIALLY", "INNER", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LATERAL", "LEADING", "LEFT",
    "LIKE", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NATURAL", "NOT", "NOTNULL", "NULL", "OFFSET", "ON",
    "ONLY", "OR", "ORDER", "OUTER", "OVERLAPS", "PLACING", "PRIMARY", "REFERENCES", "RETURNING", "RIGHT",
    "SELECT", "SESSION_USER", "SIMILAR", "SOME", "SYMMETRIC", "TABLE", "TABLESAMPLE", "THEN", "TO",
    "TRAILING", "TRUE", "UNION", "UNIQUE", "USER", "USING", "VARIADIC", "VERBOSE", "WHEN", "WHERE", "WINDOW",
    "WITH",
};

// Attribute ids 0 to 13 that DB_dbms_shape_attr_name_resolve answers.
constexpr int32_t kShapeAttrCount = 14;

}  // namespace

using namespace vyr::pg;

extern "C" {

// Every part may be qualified: database, schema, table and column, each with ".".
int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* text) {
  if (!rules || !text) return QO_INVALID_PARAM_VALUE;
  *rules = 0x3F;
  wcopy_utf8(text, 4, "...");
  return 0;
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return db_make_name_list(kReservedWords, int32_t(sizeof kReservedWords / sizeof kReservedWords[0]), count,
                           names);
}

}  // extern "C"
