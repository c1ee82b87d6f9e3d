// What the DBMS is and how it writes SQL: id, name, properties, function names,
// reserved words, the DBMS's clock, identifier checks and name comparison; with the
// fixed answers of the same family.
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
#include "vyr/odbc/names.h"

#define TD_FAMILY "dbmisc_io"

namespace {

constexpr int32_t kDbmsProperties = 0x140002F;
constexpr int32_t kQualifyRules = 53;
constexpr int kFunctionNameLen = 32;
constexpr int kKeywordBytes = 64;
constexpr size_t kStackNameLen = 259;

const char* const kFunctionNames[] = {
    "UPPER", "LOWER", "CONCAT", "ASCII", "CHARACTER_LENGTH", "OCTET_LENGTH", "TO_BYTE", "TRIM(LEADING",
    "TRIM(TRAILING", "SUBSTRING", "NONE", "SOUNDEX", "OTRANSLATE", "TRIM", "CEILING", "FLOOR", "ROUND", "LN",
    "LOG", "NONE", "MOD", "POWER", "SIGN", "NONE", "SINH", "COSH", "TANH", "ASIN", "ACOS", "ATAN", "CHAR2HEXINT",
    "SIN", "COS", "TAN", "EXTRACT", "NONE", "POSITION", "ABS", "VAR_SAMP", "STDDEV_SAMP", "AVG", "COUNT", "MAX",
    "MIN", "SUM", "COALESCE", "TRANSLATE", "CAST", "USER", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
    "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "NULLIF", "%", "_", "\"", "\"", "'", "'", "ESCAPE", "",
    "||",
};
static_assert(std::size(kFunctionNames) == 66, "one name per function code");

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

// Allocates `count` wide texts of `units` each from narrow table entries; on failure
// frees what was made and answers -12.
int make_list(const char* const* table, int32_t count, size_t units, VYRWCHAR*** out) {
  auto** list = static_cast<VYRWCHAR**>(std::calloc(count, sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < count; ++i) {
    list[i] = static_cast<VYRWCHAR*>(std::calloc(units, sizeof(VYRWCHAR)));
    if (!list[i]) {
      for (int32_t j = 0; j < i; ++j) std::free(list[j]);
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::wcopy_utf8(list[i], units, table[i]);
  }
  *out = list;
  return 0;
}

// A UTF-16 unit, joined with its partner when it opens a surrogate pair.
int32_t code_point(const VYRWCHAR* p, int* units) {
  if (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((p[0] - 0xD800) << 10) + (p[1] - 0xDC00);
  }
  *units = 1;
  return p[0];
}

}  // namespace

namespace vyr::teradata {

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

}  // namespace vyr::teradata

extern "C" {

int DB_dbms_get_id(void) { return VYR_DBMS_TERADATA; }

int DB_dbms_get_name(char* name) {
  if (name) std::strcpy(name, "Teradata");
  return 0;
}

int DB_dbms_get_properties(void) { return kDbmsProperties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!count) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(std::size(kFunctionNames));
  if (!names) return QO_INVALID_PARAM_VALUE;
  int rc = make_list(kFunctionNames, *count, kFunctionNameLen, names);
  if (rc != 0) *count = 0;
  return rc;
}

int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(std::size(kKeywords));
  int rc = make_list(kKeywords, *count, kKeywordBytes / sizeof(VYRWCHAR), names);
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
  vyr_xerr_clear(&inst->common.xerr);
  SQL_TIMESTAMP_STRUCT ts{};
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, u"SELECT CURRENT_TIMESTAMP");
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, &s);
    db_cli_free(&s);
    return TD_EXIT(inst, rc);
  }
  db_cli_free(&s);
  std::tm t{};
  t.tm_year = ts.year - 1900;
  t.tm_mon = ts.month - 1;
  t.tm_mday = ts.day;
  t.tm_hour = ts.hour;
  t.tm_min = ts.minute;
  t.tm_sec = ts.second;  // the fraction is dropped
  t.tm_isdst = -1;
  *now = static_cast<int64_t>(std::mktime(&t));
  return TD_EXIT(inst, 0);
}

int DB_check_identifier(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!name || !name[0]) return inst ? TD_EXIT(inst, 0) : 0;
  int units = 0;
  if (MUB_wisdigit(code_point(name, &units))) return inst ? TD_EXIT(inst, QO_INVALID_NAME) : QO_INVALID_NAME;
  for (const VYRWCHAR* p = name + units; *p; p += units) {
    int32_t c = code_point(p, &units);
    bool ok = MUB_wisalnum(c) || (units == 1 && p[0] >= 270 && p[0] <= 32526) || c == u'_' || c == u'$' ||
              c == u'#' || c == u'.';
    if (!ok) return inst ? TD_EXIT(inst, QO_INVALID_NAME) : QO_INVALID_NAME;
  }
  return inst ? TD_EXIT(inst, 0) : 0;
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) { return inst ? TD_EXIT(inst, 0) : 0; }

int DB_connection_get_properties(DB_INSTANCE*, int32_t* bits) {
  if (bits) *bits = 0;
  return 0;
}

int DB_connection_get_pagination_support(DB_INSTANCE*, int32_t* value) {
  if (value) *value = 0;
  return QO_OPERATION_NOT_AVAILABLE;
}

int DB_connection_get_pagination_clause(DB_INSTANCE*, const VYRWCHAR*, VYRWCHAR* out, int32_t) {
  if (out) out[0] = 0;
  return QO_OPERATION_NOT_AVAILABLE;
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

int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  if (code) *code = QO_FUNCTION_NOT_SUPPORTED;
  return 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
