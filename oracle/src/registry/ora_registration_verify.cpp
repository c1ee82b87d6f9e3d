// A table or view checked before it is registered: the user's tables kept in this
// instance, the table and its row-id column there, a user-maintained row-id column an
// integer, a view marked, and no other instance holding the table.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "layers/ora_sdo_metadata.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr int32_t kVerifyHasRowId = 0x1, kVerifyEngineIds = 0x2, kVerifyIsView = 0x80;

// NUMBER without a precision: the DBMS keeps any integer in it.
bool unconstrained_number(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  DB_VYA_COLUMN col{};
  bool yes = db_vya_prepare_stmt(&vya, sql.c_str()) == 0 && db_vya_execute_stmt(&vya, 0, kExecDescribe) == 0 &&
             db_vya_describe_column(&vya, &col, 1) == 0;
  yes = yes && col.type == SQLT_NUM && col.precision == 0 && col.scale == -127;
  db_vya_free(&vya);
  return yes;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // The user's tables may belong to another instance of the database.
  if (inst->registration_user_check)
    if (int rc = inst->registration_user_check(inst)) return rc;
  OraTableName name;
  if (int rc = db_parse_table_name(vyr::core::wstr(reg->table_name), db_connected_user(inst), &name)) return rc;
  const bool user_ids = (reg->object_flags & kVerifyHasRowId) && !(reg->object_flags & kVerifyEngineIds);
  const std::u16string list = user_ids ? std::u16string(reg->rowid_column) : u"*";
  const std::u16string table = name.owner + u"." + name.table;
  for (const std::u16string* n : {&list, &table})
    if (*n != u"*")
      if (int rc = db_ddl_name_check(*n)) return rc;
  const std::u16string sql = u"SELECT " + list + u" FROM " + table;
  OraDescribed described;
  if (int rc = db_describe_sql(inst, sql.c_str(), &described)) return rc;
  if (user_ids) {
    const int32_t type = described.columns.empty() ? 0 : described.columns[0].type;
    if (type != DB_CT_INTEGER && type != DB_CT_INT64 && !unconstrained_number(inst, sql)) return QO_INVALID_COLUMN_TYPE;
  }
  if (!(reg->object_flags & kVerifyIsView) && db_is_object_view(inst, name.owner.c_str(), name.table.c_str()) == 1)
    reg->object_flags |= kVerifyIsView;
  return DB_sp_check_table_registry_conflicts(inst, name.owner.c_str(), name.table.c_str());
}

}  // extern "C"
