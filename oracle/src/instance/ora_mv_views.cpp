// Whether a name is the multiversioned view of a registered table: asked of the admin
// schema's registry first, then of every other instance's.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "connection/ora_instance.h"
#include "instance/ora_instances.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;


// The table of schema's registry whose view the name is; *table empty when none. A
// failing execute counts as none; failures before it are -51.
int find_mv_view_table(DB_INSTANCE* inst, const Text& schema, const OraTableName& name, VYRWCHAR* table) {
  table[0] = 0;
  if (int rc = db_ddl_name_check(schema)) return rc;
  const Text owner = db_strip_identifier_quotes(name.owner), view = db_strip_identifier_quotes(name.table);
  OraCursor c;
  if (c.prepare(inst, nullptr,
                u"SELECT table_name from " + schema +
                    u".table_registry WHERE imv_view_name = :imv_view_name \t\t\t     and owner = :owner") != 0)
    return QO_DB_IO_ERROR;
  if (c.setWString(1, 0, view.c_str()) != 0 || c.setWString(2, 0, owner.c_str()) != 0) return QO_DB_IO_ERROR;
  if (c.execute() != 0) return 0;
  int ind = 0;
  if (c.getWString(1, &ind, table, DB_REGINFO_TABLE_LEN) != 0) table[0] = 0;
  return 0;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  if (!inst || !name || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    OraTableName parts;
    if (db_parse_table_name(name, inst->current_user, &parts) != 0) return 0;
    if (int rc = find_mv_view_table(inst, inst->admin_schema, parts, table)) return rc;
    if (table[0]) return 0;
    DB_INSTANCE_INFO row{};
    int rc = DB_instance_scan(inst, kScanFirst, &row);
    for (; rc == 0; rc = DB_instance_scan(inst, kScanNext, &row)) {
      if (vyr::core::wequal_nocase(row.schema, inst->admin_schema)) continue;
      rc = find_mv_view_table(inst, row.schema, parts, table);
      if (rc != 0 || table[0]) {
        DB_instance_scan(inst, kScanEnd, &row);
        return rc;
      }
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
