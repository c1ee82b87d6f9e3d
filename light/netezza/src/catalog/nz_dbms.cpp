// What the DBMS is and how it writes SQL (its id and name are the root's facts):
// properties, function names, reserved words, qualification rules, the current database,
// identifier checks; and the geometry type numbers of its geometry-columns catalogue.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

// Answers a caller's questions about the DBMS, its SQL vocabulary and the connected database
// without sending a statement. The dialect answers come from the constants and tables at the top,
// so they need no connection. The connection's answers read fields of the instance, chiefly its
// database name and case folding. No function here changes the instance's fields directly or
// depends on an earlier call of another one. Results that carry an instance mostly leave through
// the NZ_EXIT macros, while the plain lookups return directly.
#define NZ_FAMILY "dbmisc_io"

namespace {

constexpr int32_t kDbmsProperties = 111;
constexpr int32_t kQualifyRules = 63;
constexpr int kFunctionNameLen = 32;
// Counted in bytes, unlike the function name length above: divided by the two-byte VYRWCHAR it
// gives 32 characters, the unit the list helper is handed in both cases.
constexpr int kKeywordBytes = 64;
// The connection properties of a driver that folds plain names up, or down.
constexpr int32_t kFoldsUpper = 0x1000000;
constexpr int32_t kFoldsLower = 0x2000000;

// Netezza's own names where the family's table has another function or none.
struct FunctionName {
  // Index into the family's function table, so it must stay below kLightFunctionCount; the highest
  // one used is 62.
  int code;
  const char* name;
};
// Only the differences are listed: a code left out, such as 13, keeps the family's name.
const FunctionName kOwnFunctionNames[] = {
    {2, "NONE"},     {4, "LENGTH"},       {5, "NONE"},    {6, "CHR"},       {7, "LTRIM"},     {8, "RTRIM"},
    {9, "SUBSTR"},   {10, "SUBSTRING"},   {11, "NYSIIS"}, {12, "TRANSLATE"}, {14, "CEIL"},     {19, "NUMERIC_LOG"},
    {21, "POW"},     {23, "TRUNC"},       {24, "NONE"},   {25, "NONE"},     {26, "NONE"},     {30, "NONE"},
    {36, "STRPOS"},  {38, "VARIANCE"},    {39, "STDDEV"}, {46, "NONE"},     {48, "CURRENT_USER"}, {61, "\\"},
    {62, "NONE"},
};

const char* const kKeywords[] = {
    "ABORT", "ADMIN", "AGGREGATE", "ALIGN", "ALL", "ALLOCATE", "ANALYSE", "ANALYZE", "AND", "ANY", "AS", "ASC",
    "BETWEEN", "BINARY", "BIT", "BOTH", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "CLUSTER", "COALESCE",
    "COLLATE", "COLLATION", "COLUMN", "CONSTRAINT", "COPY", "CROSS", "CURRENT", "CURRENT_CATALOG", "CURRENT_DATE",
    "CURRENT_DB", "CURRENT_SCHEMA", "CURRENT_SID", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
    "CURRENT_USERID", "CURRENT_USEROID", "DEALLOCATE", "DEC", "DECIMAL", "DECODE", "DEFAULT", "DEFERRABLE", "DESC",
    "DISTINCT", "DISTRIBUTE", "DO", "ELSE", "END", "EXCEPT", "EXCLUDE", "EXISTS", "EXPLAIN", "EXPRESS", "EXTEND",
    "EXTERNAL", "EXTRACT", "FALSE", "FIRST", "FLOAT", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION",
    "GENSTATS", "GLOBAL", "GROUP", "HAVING", "IDENTIFIER_CASE", "ILIKE", "IN", "INDEX", "INITIALLY", "INNER",
    "INOUT", "INTERSECT", "INTERVAL", "INTO", "LEADING", "LEFT", "LIKE", "LIMIT", "LISTEN", "LOAD", "LOCAL", "LOCK",
    "MATERIALIZED", "MINUS", "MOVE", "NATURAL", "NCHAR", "NEW", "NOT", "NOTNULL", "NULL", "NULLIF", "NULLS",
    "NUMERIC", "NVL", "NVL2", "OFF", "OFFSET", "OLD", "ON", "ONLINE", "ONLY", "OR", "ORDER", "OTHERS", "OUT",
    "OUTER", "OVER", "OVERLAPS", "PARTITION", "POSITION", "PRECEDING", "PRECISION", "PRESERVE", "PRIMARY", "RESET",
    "REUSE", "RIGHT", "ROWS", "ROWSETLIMIT", "RULE", "SEARCH", "SELECT", "SEQUENCE", "SESSION_USER", "SETOF",
    "SHOW", "SOME", "SUBSTRING", "SYSTEM", "TABLE", "THEN", "TIES", "TIME", "TIMESTAMP", "TO", "TRAILING",
    "TRANSACTION", "TRIGGER", "TRIM", "TRUE", "UNBOUNDED", "UNION", "UNIQUE", "USER", "USING", "VACUUM", "VARCHAR",
    "VERBOSE", "VERSION", "VIEW", "WHEN", "WHERE", "WITH", "WRITE", "CMAX", "CMIN", "CREATEXID,", "CTID",
    "DATASLICEID", "DELETEXID.", "OID", "ROWID", "TABLEOID", "XMAX", "XMIN",
};
// Catches a dropped comma, which would silently join two neighbouring words into one literal and
// shorten the list by one.
static_assert(std::size(kKeywords) == 175, "the DBMS's reserved words");

}  // namespace

extern "C" {

// No environment variable names the client's language here: an empty name.
int DB_dbms_get_nlsenv(char* name) {
  if (name) name[0] = 0;
  return 0;
}

int DB_dbms_get_properties(void) { return kDbmsProperties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!count) return QO_INVALID_PARAM_VALUE;
  *count = kLightFunctionCount;
  // The count is already stored here, so a caller passing null names still learns it along with
  // the error code.
  if (!names) return QO_INVALID_PARAM_VALUE;
  const char* table[kLightFunctionCount];
  // The overrides go into a local copy, which leaves the family's shared table as it was; code 14,
  // for instance, becomes CEIL in this copy alone.
  std::memcpy(table, kLightFunctionNames, sizeof table);
  for (const FunctionName& f : kOwnFunctionNames) table[f.code] = f.name;
  return vyr::light::db_text_list_answer(table, *count, kFunctionNameLen, count, names);
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return vyr::light::db_text_list_answer(kKeywords, int32_t(std::size(kKeywords)), kKeywordBytes / sizeof(VYRWCHAR),
                                         count, names);
}

int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* separators) {
  if (!rules || !separators) return QO_INVALID_PARAM_VALUE;
  *rules = kQualifyRules;
  // Three dots and the terminator: the caller's buffer must hold four characters.
  vyr::core::wcopy(separators, 4, u"...");
  return 0;
}

int DB_check_identifier(DB_INSTANCE* inst, const VYRWCHAR* name) {
  // The first character a letter; '#' is no name character here.
  int rc = light_check_identifier(name, true, false);
  // Without an instance there is nothing to trace on, so the bare result goes back. With one, a
  // valid name returns quietly unless exit_trace_always is set, and a refusal goes through
  // NZ_EXIT.
  if (!inst) return rc;
  if (rc == 0 && !inst->conn.exit_trace_always) return 0;
  return NZ_EXIT(inst, rc);
}

int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  // The condition groups as (inst && identifier_upper), so a null instance reports folding down.
  if (bits) *bits = inst && inst->identifier_upper ? kFoldsUpper : kFoldsLower;
  return 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  // The caller's buffer must have room for LIGHT_NAME_LEN characters; without an instance it
  // receives an empty name.
  if (name) vyr::core::wcopy(name, LIGHT_NAME_LEN, inst ? inst->database_name : u"");
  if (inst) NZ_EXIT_VOID(inst);
}

// Lists just the connected database, as an array of one name. Both outputs are cleared before
// allocating, so running out of memory leaves a count of 0 and a null list. On success the array
// and the name are two separate heap blocks that pass to the caller.
int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(1, sizeof(VYRWCHAR*)));
  VYRWCHAR* one = list ? static_cast<VYRWCHAR*>(std::calloc(LIGHT_NAME_LEN, sizeof(VYRWCHAR))) : nullptr;
  // One test covers both allocations, since the name is not tried when the array failed; freeing a
  // null array does nothing.
  if (!one) {
    std::free(list);
    return NZ_EXIT(inst, QO_OUT_OF_MEMORY);
  }
  vyr::core::wcopy(one, LIGHT_NAME_LEN, inst->database_name);
  list[0] = one;
  *count = 1;
  *names = list;
  return NZ_EXIT(inst, 0);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
