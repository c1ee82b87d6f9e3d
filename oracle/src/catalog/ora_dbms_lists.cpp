// What the client adapts its SQL to on Oracle: the qualification rules, the SQL
// function names and reserved words and the NLS variable (the pagination clause is the
// root's, instance/ora_services.cpp).
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr size_t kListEntryUnits = 32;  // 64 bytes each

// By function number; "NONE" for one Oracle lacks; 57 and 58 LIKE's wildcards, 59 and 60
// the identifier quotes, 63 the escape keyword, 65 the concatenation operator.
constexpr const char* kFunctionNames[] = {
    "UPPER", "LOWER", "CONCAT", "ASCII", "LENGTH", "LENGTHB", "CHR", "LTRIM", "RTRIM", "SUBSTR", "SUBSTRB",
    "SOUNDEX", "TRANSLATE", "TRIM", "CEIL", "FLOOR", "ROUND", "LN", "NONE", "LN", "MOD", "POWER", "SIGN", "TRUNC",
    "SINH", "COSH", "TANH", "ASIN", "ACOS", "ATAN", "RAWTOHEX", "SIN", "COS", "TAN", "EXTRACT", "BIT_LENGTH",
    "INSTR", "ABS", "VARIANCE", "STDDEV", "AVG", "COUNT", "MAX", "MIN", "SUM", "COALESCE", "CONVERT", "CAST",
    "USER", "NONE", "CURRENT_DATE", "CURRENT_TIMESTAMP", "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP",
    "NULLIF", "%", "_", "\"", "\"", "NONE", "NONE", "ESCAPE", "", "||"};

// Kept exactly as the client has always been told them.
constexpr const char* kReservedWords[] = {
    "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "AVG", "BETWEEN", "BY", "CHAR",
    "CHARACTER", "CHECK", "CLUSTER", "COLUMN", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE",
    "DECIMAL", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXEC", "EXISTS", "FETCH",
    "FILE", "FLOAT", "FOR", "FROM", "GRANT", "GROUP", "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT",
    "INDEX", "INITIAL", "INSERT", "INTEGER", "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG",
    "MAXEXTENT", "MINUS", "MLSLABEL", "MODE", "MODIFY", "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT", "NULL",
    "NUMBER", "OF", "OFFLINE", "ON", "ONLINE", "OPTION", "OR", "ORDER", "PLI", "PCTREE", "PRIOR", "PRIVILEGES",
    "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID", "ROWLABEL", "ROWNUM", "ROWS", "SELECT",
    "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START", "SUCCESSFUL", "SYNONYM", "SYSDATE", "TABLE", "THEN",
    "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE", "USER", "VALIDATE", "VALUES", "VARCHAR", "VARCHAR2",
    "VIEW", "WHENEVER", "WHERE", "WITH"};

// The caller frees each entry and the array. On a failed allocation nothing is left.
int list_answer(const char* const* texts, size_t n, int32_t* count, VYRWCHAR*** out) {
  *count = 0;
  *out = nullptr;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(n, sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < n; ++i) {
    list[i] = static_cast<VYRWCHAR*>(std::calloc(kListEntryUnits, sizeof(VYRWCHAR)));
    if (!list[i]) {
      for (size_t j = 0; j < i; ++j) std::free(list[j]);
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::wcopy(list[i], kListEntryUnits, vyr::core::widen(texts[i]));
  }
  *count = int32_t(n);
  *out = list;
  return 0;
}

}  // namespace

extern "C" {

// No database part: schema "." table "." column.
int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* text) {
  if (!rules || !text) return QO_INVALID_PARAM_VALUE;
  *rules = 0x35;
  vyr::core::wcopy(text, 4, std::u16string(u" .."));
  return 0;
}

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (count) *count = 0;
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return list_answer(kFunctionNames, sizeof kFunctionNames / sizeof kFunctionNames[0], count, names);
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return list_answer(kReservedWords, sizeof kReservedWords / sizeof kReservedWords[0], count, names);
}

int DB_dbms_get_nlsenv(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, "NLS_LANG");
  return 0;
}

// Unquoted names fold to upper case.
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return 0; }

int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  return 0;
}

// Oracle has no databases to list or switch to.
void DB_database_get_current(DB_INSTANCE*, VYRWCHAR* name) {
  if (name) name[0] = 0;
}

int DB_database_list(DB_INSTANCE*, int32_t* count, VYRWCHAR*** names) {
  if (count) *count = 0;
  if (names) *names = nullptr;
  return 0;
}

int DB_database_use(DB_INSTANCE*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }

int DB_database_version_get(DB_INSTANCE*, VYRWCHAR* version) {
  if (version) vyr::core::wcopy(version, 32, std::u16string(u"To be implemented."));
  return 0;
}

int DB_connection_set_inline_cad(DB_INSTANCE*, int32_t) { return 0; }

int DB_get_kwxconfig_property(DB_INSTANCE*, const VYRWCHAR*, int32_t*) { return 0; }

}  // extern "C"
