// What the server and the common library ask of DB2 as a DBMS: its name and properties,
// its SQL function names, the database in use and the fixed answers of the services DB2
// does not need (paging and the database switch: the one_database group).
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/db2_identity.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/instance_property.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/common/dbms_clock.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// SQL function names by the engine's function number.
const char16_t* const kFunctionNames[] = {
    u"UPPER", u"LOWER", u"CONCAT", u"ASCII", u"LENGTH", u"OCTET_LENGTH", u"CHR", u"LTRIM", u"RTRIM", u"SUBSTR",
    u"SUBSTRING", u"SOUNDEX", u"REPLACE", u"TRIM", u"CEIL", u"FLOOR", u"ROUND", u"LN", u"LOG10", u"LOG",
    u"MOD", u"POWER", u"SIGN", u"TRUNC", u"SINH", u"COSH", u"TANH", u"ASIN", u"ACOS", u"ATAN",
    u"HEX", u"SIN", u"COS", u"TAN", u"DAYS", u"BIT_LENGTH", u"LOCATE", u"ABS", u"VARIANCE", u"STDDEV",
    u"AVG", u"COUNT", u"MAX", u"MIN", u"SUM", u"VALUE", u"TRANSLATE", u"CAST", u"USER", u"CURRENT_TIME",
    u"CURRENT_DATE", u"CURRENT_TIMESTAMP", u"STDDEV_POP", u"STDDEV_SAMP", u"VAR_POP", u"VAR_SAMP", u"NULLIF",
    u"%", u"_", u"\"", u"\"", u"NONE", u"NONE", u"ESCAPE", u"", u"||",
};
static_assert(std::size(kFunctionNames) == 66);

// One reading of DB2's clock: its local time as seconds and milliseconds.
int read_current_timestamp(DB_INSTANCE* inst, int64_t* seconds, int32_t* ms) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, u"SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  if (rc == 0) rc = st.execute();
  vyr::common::CursorTime t;
  int ind = 0;
  if (rc == 0) rc = st.getDate(1, &ind, &t);
  st.close();
  if (rc != 0) return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
  *seconds = vyr::common::db_cursor_time_local_seconds(t);
  *ms = t.msec;
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->clock_read) {
    *now = vyr::common::db_dbms_clock_now(inst->clock_offset);
    return 0;
  }
  auto read = [inst](int64_t* seconds, int32_t* ms) { return read_current_timestamp(inst, seconds, ms); };
  if (int rc = vyr::common::db_measure_dbms_clock(read, &inst->clock_offset, now)) return rc;
  inst->clock_read = 1;
  return 0;
}

int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  return vyr::cli::db_instance_set_property(inst ? &inst->common : nullptr, name, value);
}

int DB_dbms_get_id(void) { return vyr::db2::db2_build_identity().dbms_id; }

int DB_dbms_get_name(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, vyr::db2::db2_build_identity().name);
  return 0;
}

int DB_dbms_get_nlsenv(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, "DB2CODEPAGE");
  return 0;
}

int DB_dbms_get_properties(void) { return vyr::db2::db2_build_identity().properties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!count) return QO_INVALID_PARAM_VALUE;
  *count = int32_t(std::size(kFunctionNames));
  if (!names) return QO_INVALID_PARAM_VALUE;
  const std::vector<std::u16string> texts(std::begin(kFunctionNames), std::end(kFunctionNames));
  const int rc = vyr::cli::db_wide_list_answer(texts, count, names);
  if (rc != 0) *count = 0;
  return rc;
}

// A DB2 connection adds no property of its own to the DBMS's.
int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  return 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return;
  vyr::core::wcopy(name, vyr::db2::kDatabaseLen, inst->database);
}

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  return vyr::cli::db_wide_list_answer({vyr::core::wstr(inst->database)}, count, names);
}

// No password rule of its own: DB2 checks the password at connect.
int DB_instance_check_password(const char*) { return 0; }

// DB2 takes no lock on the instance.
int DB_instance_lock(DB_INSTANCE*) { return 0; }

}  // extern "C"
