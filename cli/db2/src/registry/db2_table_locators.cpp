// The locator ids a registered table keeps in its METADATA rows ("Locator ID" of the
// engine's class), the table's names bound as values.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

extern "C" {

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  try {
    using Text = std::u16string;
    const Text sql = u"SELECT CAST(prop_value AS INTEGER) FROM " +
                     vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kMetadata) +
                     u" WHERE object_name = ? AND object_owner = ? AND object_database = ? AND object_type = 1 AND "
                     u"class_name = 'VYR internal' AND property = 'Locator ID'";
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
    const Text values[] = {vyr::core::wstr(reg->table_name), vyr::core::wstr(reg->owner),
                           vyr::core::wstr(reg->database_name[0] ? reg->database_name : inst->database)};
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, sql, params);
    for (int i = 0; i < 3 && rc == 0; ++i) rc = c.setWString(i + 1, 0, values[i].c_str());
    int32_t* list = nullptr;
    int32_t n = 0;
    for (rc = rc == 0 ? c.executeQuery() : rc; rc == 0; rc = c.fetch()) {
      int ind = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &ind, &id)) != 0) break;
      auto* grown = static_cast<int32_t*>(std::realloc(list, sizeof(int32_t) * size_t(n + 1)));
      if (!grown) {
        std::free(list);
        return QO_OUT_OF_MEMORY;
      }
      list = grown;
      list[n++] = id;
    }
    if (rc != QO_NO_MORE_ROWS) {
      std::free(list);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_locator() Fetch Error(%d)\n", rc);
      vyr::db2::db_instance_set_cursor_xerr(inst, c.lastError());
      return QO_DB_IO_ERROR;
    }
    *ids = list;
    *count = n;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
