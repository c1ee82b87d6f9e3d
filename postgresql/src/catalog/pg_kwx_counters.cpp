// The kwexstore tables' change counters, read for clients that cache those tables.
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/kwx_timestamps.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Returns a string because the name is built in a local buffer that ends with this call.
std::u16string counters_table(DB_INSTANCE* inst) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  db_make_kwx_tables_last_modified_table_name(inst, name);
  return name;
}

}  // namespace

extern "C" {

int DB_kwxtable_get_timestamp(DB_INSTANCE* inst, const VYRWCHAR* table, uint32_t* counter) {
  if (!inst || !table || !counter) return QO_INVALID_POINTER;
  *counter = 0;
  try {
    // A case-sensitive database compares names exactly. Otherwise both sides are lowered, so
    // "Roads" finds a row stored as "ROADS".
    std::u16string sql = u"SELECT last_modified_count FROM " + counters_table(inst) +
                         (DB_dbms_is_case_sensitive(inst) == 1 ? u" WHERE table_name = $1"
                                                               : u" WHERE lower(table_name) = lower($1)");
    static const PgParamDef defs[1] = {{PG_CT_NSTRING, 160}};
    DBCursor cur;
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
    if (rc == 0) rc = cur.setWString(1, 0, table);
    if (rc == 0) rc = cur.execute();
    if (rc == 0) {
      int ind = 0;
      uint32_t v = 0;
      cur.getUInt(1, &ind, &v);
      // A NULL counter leaves the result at 0 and the call still succeeds.
      if (!ind) *counter = v;
    }
    cur.close();
    // A table without a counter row is an ordinary answer, so it is translated before the logging
    // and leaves no line in the log.
    if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
    if (rc != 0) MUB_print_vyrerr(inst->common.log, 0, "Error in DB_kwxtable_get_timestamp(), SQL: %s\n",
                                  db_utf8(sql).c_str());
    return rc;
  } catch (...) {
    // Exceptions must not leave a function with C linkage, so whatever was thrown, such as a
    // failed allocation, becomes this code.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_kwxtable_get_timestamp_list(DB_INSTANCE* inst, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    std::u16string sql = u"SELECT table_name, last_modified_count FROM " + counters_table(inst);
    DBCursor cur;
    // rc goes to the collector untested, along with the cursor. The lambda reads column 2, so
    // last_modified_count must stay second in the select list.
    int rc = cur.prepareAndExecute(inst, nullptr, sql.c_str(), 100);
    return vyr::common::db_kwx_timestamps_collect(
        cur, rc, [&](int* null, uint32_t* value) { return cur.getUInt(2, null, value); }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
