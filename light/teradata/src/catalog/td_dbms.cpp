// What the DBMS is and how it writes SQL (its id and name are the root's facts):
// properties, function names, reserved words, the DBMS's clock, identifier checks and name
// comparison; with the fixed answers of the same family.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "vyr/common/codepage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_session.h"
#include "vyr/light/odbc/names.h"

#define TD_FAMILY "dbmisc_io"

namespace {

constexpr int32_t kDbmsProperties = 0x140002F;
constexpr int32_t kQualifyRules = 53;
constexpr int kFunctionNameLen = 32;
constexpr int kKeywordBytes = 64;
constexpr size_t kStackNameLen = 259;

const char* const kKeywords[] = {
    "ABORT", "ABORTSESSION", "ABS", "ACCESS_LOCK", "ACCOUNT", "ACOS", "ACOSH", "ADD", "ADD_MONTHS",
    "ADMIN", "AFTER", "AGGREGATE", "ALL", "ALTER", "AMP", "AND", "ANSIDATE", "ANY", "ARGLPAREN",
    "AS", "ASC", "ASIN", "ASINH", "AT", "ATAN", "ATAN2", "ATANH", "ATOMIC", "AUTHORIZATION", "AVE",
    "AVERAGE", "AVG", "BEFORE", "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BT", "BUT",
    "BY", "BYTE", "BYTEINT", "BYTES", "CALL", "CASE", "CASE_N", "CASESPECIFIC", "CAST", "CD",
    "CHAR", "CHAR_LENGTH", "CHAR2HEXINT", "CHARACTER", "CHARACTER_LENGTH", "CHARACTERS", "CHARS",
    "CHECK", "CHECKPOINT", "CLASS", "CLOB", "CLOSE", "CLUSTER", "CM", "COALESCE", "COLLATION",
    "COLLECT", "COLUMN", "COMMENT", "COMMIT", "COMPRESS", "CONNECT", "CONSTRAINT", "CONSTRUCTOR",
    "CONSUME", "CONTAINS", "CONTINUE", "CONVERT_TABLE_HEADER", "CORR", "COS", "COSH", "COUNT",
    "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CS", "CSUM", "CT", "CTCONTROL", "CUBE",
    "CURRENT", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
    "CURSOR", "CV", "CYCLE", "DATABASE", "DATABLOCKSIZE", "DATE", "DATEFORM", "DAY", "DEALLOCATE",
    "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRED", "DEGREES", "DEL", "DELETE", "DESC",
    "DETERMINISTIC", "DIAGNOSTIC", "DISABLED", "DISTINCT", "DO", "DOMAIN", "DOUBLE", "DROP", "DUAL",
    "DUMP", "DYNAMIC", "EACH", "ECHO", "ELSE", "ELSEIF", "ENABLED", "END", "EQ", "EQUALS", "ERROR",
    "ERRORFILES", "ERRORTABLES", "ESCAPE", "ET", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT",
    "EXP", "EXPAND", "EXPANDING", "EXPLAIN", "EXTERNAL", "EXTRACT", "FALLBACK", "FASTEXPORT",
    "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FORMAT", "FOUND", "FREESPACE", "FROM", "FULL",
    "FUNCTION", "GE", "GENERATED", "GET", "GIVE", "GRANT", "GRAPHIC", "GROUP", "GROUPING", "GT",
    "HANDLER", "HASH", "HASHAMP", "HASHBAKAMP", "HASHBUCKET", "HASHROW", "HAVING", "HELP", "HOUR",
    "IDENTITY", "IF", "IMMEDIATE", "IN", "INCONSISTENT", "INDEX", "INITIATE", "INNER", "INOUT",
    "INPUT", "INS", "INSERT", "INSTANCE", "INSTEAD", "INT", "INTEGER", "INTEGERDATE", "INTERSECT",
    "INTERVAL", "INTO", "IS", "ITERATE", "JAR", "JOIN", "JOURNAL", "KEY", "KURTOSIS", "LANGUAGE",
    "LARGE", "LE", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LN", "LOADING", "LOCAL", "LOCATOR",
    "LOCK", "LOCKING", "LOG", "LOGGING", "LOGON", "LONG", "LOOP", "LOWER", "LT", "MACRO", "MAP",
    "MAVG", "MAX", "MAXIMUM", "MCHARACTERS", "MDIFF", "MERGE", "METHOD", "MIN", "MINDEX", "MINIMUM",
    "MINUS", "MINUTE", "MLINREG", "MLOAD", "MOD", "MODE", "MODIFIES", "MODIFY", "MONITOR",
    "MONRESOURCE", "MONSESSION", "MONTH", "MSUBSTR", "MSUM", "MULTISET", "NAMED", "NATURAL", "NE",
    "NEW", "NEW_TABLE", "NEXT", "NO", "NONE", "NONTEMPORAL", "NORMALIZE", "NOT", "NOWAIT", "NULL",
    "NULLIF", "NULLIFZERO", "NUMERIC", "OBJECT", "OBJECTS", "OCTET_LENGTH", "OF", "OFF", "OLD",
    "OLD_TABLE", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "ORDERING", "OUT", "OUTER", "OVER",
    "OVERLAPS", "OVERRIDE", "PARAMETER", "PASSWORD", "PERCENT", "PERCENT_RANK", "PERM", "PERMANENT",
    "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIVILEGES", "PROCEDURE", "PROFILE",
    "PROTECTION", "PUBLIC", "QUALIFIED", "QUALIFY", "QUANTILE", "QUEUE", "RADIANS", "RANDOM",
    "RANGE_N", "RANK", "READS", "REAL", "RECURSIVE", "REFERENCES", "REFERENCING", "REGR_AVGX",
    "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY",
    "REGR_SYY", "RELATIVE", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REPLCONTROL", "REPLICATION",
    "REQUEST", "RESIGNAL", "RESTART", "RESTORE", "RESULT", "RESUME", "RET", "RETRIEVE", "RETURN",
    "RETURNS", "REVALIDATE", "REVOKE", "RIGHT", "RIGHTS", "ROLE", "ROLLBACK", "ROLLFORWARD",
    "ROLLUP", "ROW", "ROW_NUMBER", "ROWID", "ROWS", "SAMPLE", "SAMPLEID", "SCROLL", "SECOND", "SEL",
    "SELECT", "SESSION", "SET", "SETRESRATE", "SETS", "SETSESSRATE", "SHOW", "SIGNAL", "SIN",
    "SINH", "SKEW", "SMALLINT", "SOME", "SOUNDEX", "SPECIFIC", "SPOOL", "SQL", "SQLEXCEPTION",
    "SQLTEXT", "SQLWARNING", "SQRT", "SS", "START", "STARTUP", "STATEMENT", "STATISTICS",
    "STDDEV_POP", "STDDEV_SAMP", "STEPINFO", "STRING_CS", "SUBSCRIBER", "SUBSTR", "SUBSTRING",
    "SUM", "SUMMARY", "SUSPEND", "TABLE", "TAN", "TANH", "TBL_CS", "TEMPORARY", "TERMINATE", "THEN",
    "THRESHOLD", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TITLE", "TO", "TOP",
    "TRACE", "TRAILING", "TRANSACTION", "TRANSACTIONTIME", "TRANSFORM", "TRANSLATE",
    "TRANSLATE_CHK", "TRIGGER", "TRIM", "TYPE", "UC", "UDTCASTAS", "UDTCASTLPAREN", "UDTMETHOD",
    "UDTTYPE", "UDTUSAGE", "UESCAPE", "UNDEFINED", "UNDO", "UNION", "UNIQUE", "UNTIL",
    "UNTIL_CHANGED", "UNTIL_CLOSED", "UPD", "UPDATE", "UPPER", "UPPERCASE", "USER", "USING",
    "VALIDTIME", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP", "VARBYTE", "VARCHAR", "VARGRAPHIC",
    "VARIANT_TYPE", "VARYING", "VIEW", "VOLATILE", "WHEN", "WHERE", "WHILE", "WIDTH_BUCKET", "WITH",
    "WITHOUT", "WORK", "XMLPLAN", "YEAR", "ZEROIFNULL", "ZONE", "ALIAS", "DESCRIPTOR", "GO", "GOTO",
    "INDICATOR", "PRIVATE", "WAIT",
};
static_assert(std::size(kKeywords) == 475, "the DBMS's reserved words");

}  // namespace

namespace vyr::teradata {

}  // namespace vyr::teradata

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
  return vyr::light::db_text_list_answer(kLightFunctionNames, *count, kFunctionNameLen, count, names);
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  return vyr::light::db_text_list_answer(kKeywords, int32_t(std::size(kKeywords)), kKeywordBytes / sizeof(VYRWCHAR),
                                         count, names);
}

int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* separators) {
  if (!rules || !separators) return QO_INVALID_PARAM_VALUE;
  *rules = kQualifyRules;
  vyr::core::wcopy(separators, 4, u" ..");
  return 0;
}

int DB_check_identifier(DB_INSTANCE* inst, const VYRWCHAR* name) {
  // A name may not begin with a digit; '#' is a name character here.
  int rc = light_check_identifier(name, false, true);
  return inst ? TD_EXIT(inst, rc) : rc;
}

int DB_connection_get_properties(DB_INSTANCE*, int32_t* bits) {
  if (bits) *bits = 0;
  return 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (name) name[0] = 0;
  if (inst) TD_EXIT_VOID(inst);
}

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (count) *count = 0;
  if (names) *names = nullptr;
  return inst ? TD_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
