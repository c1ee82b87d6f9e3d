// What the DBMS is called and offers: its name and property bits and the SQL function
// names clients may use.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr int32_t kInformixProperties = 0x240006B;

// By the client's function index; "NONE" where Informix offers none. 57, 58 and 61 are
// LIKE's wildcards and escape character, 63 the escape keyword, 65 the concatenation.
const char16_t* const kFunctionNames[] = {
    u"UPPER",    u"LOWER",  u"CONCAT", u"ASCII",  u"LENGTH",   u"OCTET_LENGTH",
    u"TO_CHAR",  u"LTRIM",  u"RTRIM",  u"SUBSTR", u"SUBSTRING", u"NONE",
    u"REPLACE",  u"TRIM",   u"CEIL",   u"FLOOR",  u"ROUND",    u"LN",
    u"LOG10",    u"LOG",    u"MOD",    u"POWER",  u"SIGN",     u"TRUNC",
    u"SINH",     u"COSH",   u"TANH",   u"ASIN",   u"ACOS",     u"ATAN",
    u"HEX",      u"SIN",    u"COS",    u"TAN",    u"NONE",     u"NONE",
    u"NONE",     u"ABS",    u"VARIANCE", u"STDDEV", u"AVG",    u"COUNT",
    u"MAX",      u"MIN",    u"SUM",    u"NONE",   u"NONE",     u"CAST",
    u"USER",     u"CURRENT HOUR TO SECOND", u"TODAY", u"CURRENT", u"STDEV", u"NONE",
    u"VARIANCE", u"NONE",   u"NULLIF", u"%",      u"_",        u"NONE",
    u"NONE",     u"\\",     u"NONE",   u"ESCAPE", u"",         u"||",
};
static_assert(std::size(kFunctionNames) == 66, "the client's function indexes 0 to 65");

}  // namespace

extern "C" {

int DB_dbms_get_id() { return VYR_DBMS_INFORMIX; }

int DB_dbms_get_name(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, "Informix");
  return 0;
}

int DB_dbms_get_properties(void) { return kInformixProperties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!count) return QO_INVALID_POINTER;
  *count = static_cast<int32_t>(std::size(kFunctionNames));
  if (!names) return QO_INVALID_PARAM_VALUE;
  const std::vector<std::u16string> texts(std::begin(kFunctionNames), std::end(kFunctionNames));
  return vyr::cli::db_wide_list_answer(texts, count, names);
}

// The database the connection works in, as its open kept it.
void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!name) return;
  name[0] = 0;
  if (inst) vyr::core::wcopy(name, DB_REGINFO_NAME_LEN, inst->current_database);
}

}  // extern "C"
