// A registration checked against its table on Informix (vyr/cli/registry/registry_services.h):
// the catalogue's description of "<owner>.<table>" holds its row-id column and no column
// of a type the engine cannot read, and a registered object Informix keeps as a view is
// marked as one.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registry_services.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

const vyr::cli::RegistryServicePolicy& verify_policy() {
  static const vyr::cli::RegistryServicePolicy policy = [] {
    vyr::cli::RegistryServicePolicy p{};
    // The describe takes plain names only.
    p.table_name = [](DB_INSTANCE*, const DB_REGINFO* reg, std::u16string* name) {
      const std::u16string owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
      if (owner.empty() || table.empty() || !vyr::informix::db_plain_name(owner) ||
          !vyr::informix::db_plain_name(table))
        return int(QO_INVALID_NAME);
      *name = owner + u"." + table;
      return 0;
    };
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wcasecmp(a, b); };
    p.describe = DB_table_describe_from_dbms;
    p.verify_table = vyr::informix::db_is_object_view;
    return p;
  }();
  return policy;
}

}  // namespace

extern "C" int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* reg) {
  return vyr::cli::db_registration_verify_table(verify_policy(), inst, reg);
}
