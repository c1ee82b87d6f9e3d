// What the DBMS is and answers (its name and id are the root's facts): its properties, the
// connection's properties and pagination, the DBMS's clock and the current database.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

constexpr const char* kFunctionNames[PG_FUNCTION_NAME_COUNT] = {
    "UPPER", "LOWER", "CONCAT", "ASCII", "CHAR_LENGTH", "OCTET_LENGTH", "CHR", "LTRIM", "RTRIM",
    "SUBSTR", "NONE", "SOUNDEX", "REPLACE", "TRIM", "CEILING", "FLOOR", "ROUND", "LN", "LOG",
    "LOG", "MOD", "POWER", "SIGN", "TRUNC", "NONE", "NONE", "NONE", "ASIN", "ACOS", "ATAN",
    "TO_HEX", "SIN", "COS", "TAN", "EXTRACT", "BIT_LENGTH", "STRPOS", "ABS", "VARIANCE",
    "STDDEV", "AVG", "COUNT", "MAX", "MIN", "SUM", "COALESCE", "CONVERT", "CAST",
    "CURRENT_USER", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP", "STDDEV_POP",
    "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "NULLIF", "%", "_", "\"", "\"", "NONE", "NONE",
    "ESCAPE", "", "||",
};

}  // namespace

extern "C" {

// Object names compare without regard to case here.
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return 0; }

int DB_dbms_get_properties(void) { return PG_DBMS_PROPERTIES; }

int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (!bits) return QO_INVALID_POINTER;
  *bits = 0;
  if (!inst) return QO_INVALID_POINTER;
  if (inst->postgis_only && inst->schema_readable) *bits |= 0x4000000;
  if (inst->amazon_rds) *bits |= 0x8000000;
  return 0;
}

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  if (!names || !count) return QO_INVALID_PARAM_VALUE;
  return db_make_name_list(kFunctionNames, PG_FUNCTION_NAME_COUNT, count, names);
}

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  if (inst->clock_offset != 2147483647) {
    // The same clock as the first answer: time() reads a coarser one that can still show
    // the previous second, which would step the answer back.
    struct timespec local {};
    clock_gettime(CLOCK_REALTIME, &local);
    *now = int64_t(local.tv_sec) + inst->clock_offset;
    return 0;
  }
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr, u"SELECT CLOCK_TIMESTAMP() ");
  if (rc != 0) return rc;
  char text[80] = {};
  int ind = 0;
  if ((rc = cur.getString(1, &ind, text, sizeof text)) != 0) return rc;
  int64_t dbms = 0;
  if (!db_timestamptz_text_to_epoch(text, &dbms)) return QO_DB_IO_ERROR;
  // The offset to the local clock to the nearest second, both clocks read to the
  // microsecond: whole seconds of each, taken a moment apart, could put every later
  // stamp a second ahead of the DBMS's own clock (an archive moment in the future).
  const char* dot = std::strchr(text, '.');
  const double fraction = dot ? std::strtod(dot, nullptr) : 0.0;
  struct timespec local {};
  clock_gettime(CLOCK_REALTIME, &local);
  const double skew = double(dbms - int64_t(local.tv_sec)) + fraction - double(local.tv_nsec) / 1e9;
  inst->clock_offset = int32_t(std::llround(skew));
  // This answer as every later one is made, so that the clock never steps back.
  *now = int64_t(local.tv_sec) + inst->clock_offset;
  return 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!name) return;
  name[0] = 0;
  if (!inst) return;
  if (inst->current_db[0]) {
    wcopy(name, PG_CURRENT_DB_LEN, inst->current_db);
    return;
  }
  VYRWCHAR buf[PG_CURRENT_DB_LEN] = {};
  // The database a connection was opened on is the one the server matched exactly at its
  // login: libpq keeps that name, so the session's first question costs no round trip.
  const char* known = inst->primary && PQstatus(inst->primary) == CONNECTION_OK ? PQdb(inst->primary) : nullptr;
  if (known && *known && std::strlen(known) < PG_CURRENT_DB_LEN) {
    wcopy(buf, PG_CURRENT_DB_LEN, from_utf8(known).c_str());
  } else {
    DBCursor cur;
    int rc = cur.prepare(inst, nullptr, u"SELECT current_database() ");
    if (rc == 0) rc = cur.execute();
    if (rc != 0) {
      log_print(inst, 1, "DB_database_get_current() Error(%d).\n", rc);
      return;
    }
    int ind = 0;
    cur.getWString(1, &ind, buf, PG_CURRENT_DB_LEN);
  }
  db_wstr_to_lower(inst, buf, 160);
  wcopy(inst->current_db, PG_CURRENT_DB_LEN, buf);
  wcopy(name, PG_CURRENT_DB_LEN, buf);
}

}  // extern "C"
