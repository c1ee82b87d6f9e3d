// What the DBMS is and how it writes SQL (its id and name are the root's facts):
// properties, function names, reserved words, the DBMS's clock, identifier checks, name
// comparison and the connection's wide-string slots; with the fixed answers of the same
// family.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_session.h"
#include "vyr/light/odbc/names.h"

#define HN_FAMILY "dbmisc_io"

namespace {

constexpr int32_t kDbmsProperties = 0x140002F;
constexpr int32_t kQualifyRules = 53;
constexpr int kFunctionNameLen = 32;
constexpr int kKeywordLen = 32;
// Pagination: a LIMIT and an OFFSET clause.
constexpr int32_t kPaginationSupport = 6;
// Function codes HANA names otherwise.
constexpr int kVarianceCode = 38;
constexpr int kDeviationCode = 39;

const char* const kKeywords[] = {
    "ALL", "ALTER", "AS", "BEFORE", "BEGIN", "BOTH", "CASE", "CHAR", "CONDITION", "CONNECT", "CROSS", "CUBE",
    "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
    "CURRENT_UTCDATE", "CURRENT_UTCTIME", "CURRENT_UTCTIMESTAMP", "CURRVAL", "CURSOR", "DECLARE", "DISTINCT",
    "ELSE", "ELSEIF", "ELSIF", "END", "EXCEPT", "EXCEPTION", "EXEC", "FOR", "FROM", "FULL", "GROUP", "HAVING",
    "IF", "IN", "INNER", "INOUT", "INTERSECT", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIMIT", "LOOP", "MINUS",
    "NATURAL", "NEXTVAL", "NULL", "ON", "ORDER", "OUT", "PRIOR", "RETURN", "RETURNS", "REVERSE", "RIGHT",
    "ROLLUP", "ROWID", "SELECT", "SET", "SQL", "START", "SYSDATE", "SYSTIME", "SYSTIMESTAMP", "SYSUUID", "TOP",
    "TRAILING", "UNION", "USING", "UTCDATE", "UTCTIME", "UTCTIMESTAMP", "VALUES", "WHEN", "WHERE", "WHILE", "WITH",
};
static_assert(std::size(kKeywords) == 83, "the DBMS's reserved words");
const VYRWCHAR kUnknownSlot[] = u"?";

}  // namespace

extern "C" {

// The environment variable that names the client's language.
int DB_dbms_get_nlsenv(char* name) {
  if (name) std::memcpy(name, "LANG", 5);
  return 0;
}

int DB_dbms_get_properties(void) { return kDbmsProperties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!count) return QO_INVALID_PARAM_VALUE;
  *count = kLightFunctionCount;
  if (!names) return QO_INVALID_PARAM_VALUE;
  const char* table[kLightFunctionCount];
  std::copy(kLightFunctionNames, kLightFunctionNames + kLightFunctionCount, table);
  table[kVarianceCode] = "VAR";
  table[kDeviationCode] = "STDDEV";
  int rc = light_text_list(table, *count, kFunctionNameLen, names);
  if (rc != 0) *count = 0;
  return rc;
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(std::size(kKeywords));
  int rc = light_text_list(kKeywords, *count, kKeywordLen, names);
  if (rc != 0) *count = 0;
  return rc;
}

int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* separators) {
  if (!rules || !separators) return QO_INVALID_PARAM_VALUE;
  *rules = kQualifyRules;
  vyr::core::wcopy(separators, 4, u" ..");
  return 0;
}

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_dbms_current_time(inst, u"SELECT CURRENT_TIMESTAMP from dummy", now));
}

int DB_check_identifier(DB_INSTANCE* inst, const VYRWCHAR* name) {
  int rc = light_check_identifier(name, false, true);
  return inst ? HN_EXIT(inst, rc) : rc;
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) { return inst ? HN_EXIT(inst, 0) : 0; }

int DB_connection_get_properties(DB_INSTANCE*, int32_t* bits) {
  if (bits) *bits = 0;
  return 0;
}

int DB_connection_get_pagination_support(DB_INSTANCE* inst, int32_t* value) {
  if (value) *value = kPaginationSupport;
  return inst ? HN_EXIT(inst, 0) : 0;
}

// The caller's buffer holds DB_TEXT_OUT_LEN units, as on every back-end: a query too
// long for it with the clause is refused, never cut or written past its end.
int DB_connection_get_pagination_clause(DB_INSTANCE* inst, const VYRWCHAR* query, VYRWCHAR* out, int32_t) {
  if (!out || !query) return inst ? HN_EXIT(inst, QO_INVALID_POINTER) : QO_INVALID_POINTER;
  out[0] = 0;
  const std::u16string text = vyr::core::wstr(query) + u" LIMIT ? OFFSET ?";
  if (text.size() >= DB_TEXT_OUT_LEN) return inst ? HN_EXIT(inst, QO_INVALID_PARAM_VALUE) : QO_INVALID_PARAM_VALUE;
  vyr::core::wcopy(out, DB_TEXT_OUT_LEN, text);
  return inst ? HN_EXIT(inst, 0) : 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (name) name[0] = 0;
  if (inst) HN_EXIT_VOID(inst);
}

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (count) *count = 0;
  if (names) *names = nullptr;
  return inst ? HN_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only

// The instance's answers kept in this folder trace as the instance's family.
#define HN_FAMILY "dbinstance_io"

extern "C" {

// The database the engine's tables are in: the connection's own.
int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!inst || !database) return QO_INVALID_POINTER;
  vyr::core::wcopy(database, HN_NAME_LEN, inst->database_name);
  return HN_EXIT(inst, 0);
}

}  // extern "C"

#undef HN_FAMILY
