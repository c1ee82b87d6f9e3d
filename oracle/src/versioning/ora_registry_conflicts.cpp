// Whether a table is registered in another instance of the database: asked of
// instances_util in the default admin schema, and only while other instances exist.
#include <string>

#include "layers/ora_block_binds.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

constexpr int32_t kConflictsUnknown = 0, kConflictsSkip = 1, kConflictsCheck = 2;

// The setting decided by the number of instances: one or none (or a count that fails)
// skips the check for the connection's life.
int32_t conflict_setting(DB_INSTANCE* inst) {
  if (inst->registry_conflict_check != kConflictsUnknown) return inst->registry_conflict_check;
  if (!vyr::core::wequal_nocase(inst->admin_schema, u"VYR")) return inst->registry_conflict_check = kConflictsCheck;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM VYR.instances");
  if (rc == 0) rc = c.execute();
  int ind = 0;
  int64_t rows = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &rows);
  return inst->registry_conflict_check = rc == 0 && rows > 1 ? kConflictsCheck : kConflictsSkip;
}

}  // namespace

extern "C" {

int DB_sp_check_table_registry_conflicts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  if (!inst || !owner || !table) return QO_INVALID_POINTER;
  if (conflict_setting(inst) == kConflictsSkip) return 0;
  BlockBinds b;
  b.text("table_name", table, false);
  b.text("owner_name", owner, false);
  b.text("schema_name", inst->admin_schema, false);
  // The package lives in the default admin schema, whatever this instance's is.
  const std::u16string block =
      u"BEGIN /* Wendal plsql */ VYR.instances_util.check_instance_table_conflicts (:table_name,:owner_name,"
      u":schema_name); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
      u":error_string := SQLERRM; END;";
  vyr_xerr_clear(&inst->common.xerr);
  return db_package_call(inst, block, b.list(), "instances_util", "check_instance_table_conflicts");
}

}  // extern "C"
