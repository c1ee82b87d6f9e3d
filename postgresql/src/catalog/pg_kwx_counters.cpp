// The kwexstore tables' change counters, read for clients that cache those tables.
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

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
      if (!ind) *counter = v;
    }
    cur.close();
    if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
    if (rc != 0) MUB_print_vyrerr(inst->common.log, 0, "Error in DB_kwxtable_get_timestamp(), SQL: %s\n",
                                  db_utf8(sql).c_str());
    return rc;
  } catch (...) {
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
    int rc = cur.prepareAndExecute(inst, nullptr, sql.c_str(), 100);
    DB_KWX_TABLE_TIMESTAMP* out = nullptr;
    int32_t n = 0, cap = 0;
    for (; rc == 0; rc = cur.fetch()) {
      if (n == cap) {
        auto* grown = static_cast<DB_KWX_TABLE_TIMESTAMP*>(
            std::realloc(out, size_t(cap + 10) * sizeof(DB_KWX_TABLE_TIMESTAMP)));
        if (!grown) {
          std::free(out);
          return QO_OUT_OF_MEMORY;
        }
        out = grown;
        std::memset(out + cap, 0, 10 * sizeof(DB_KWX_TABLE_TIMESTAMP));
        cap += 10;
      }
      int ind = 0;
      cur.getWString(1, &ind, out[n].table_name, DB_KWX_TABLE_NAME_LEN);
      uint32_t v = 0;
      cur.getUInt(2, &ind, &v);
      out[n].last_modified_count = ind ? 0 : v;
      ++n;
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) {
      std::free(out);
      return rc;
    }
    *list = out;
    *count = n;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
