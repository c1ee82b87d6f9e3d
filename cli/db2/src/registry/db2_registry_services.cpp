// A registration checked against its table, and the largest row id of a registered
// table, through the CLI family's bodies with DB2's names, describe and view check.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "tables/db2_views.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registry_services.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The Spatial Extender's own storage of a layer's shapes.
constexpr int32_t kServiceNativeStorage = 0x8000000;

Text service_registered_table(const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
         vyr::core::wstr(reg.table_name);
}

const vyr::cli::RegistryServicePolicy& service_policy() {
  static const vyr::cli::RegistryServicePolicy policy = [] {
    vyr::cli::RegistryServicePolicy p{};
    // The describe checks the name as a whole.
    p.table_name = [](DB_INSTANCE*, const DB_REGINFO* reg, Text* name) {
      for (const VYRWCHAR* part : {reg->owner, reg->table_name})
        if (!part[0]) return int(QO_INVALID_NAME);
      *name = service_registered_table(*reg);
      return 0;
    };
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    p.describe = DB_table_describe_from_dbms;
    // A registered object DB2 keeps as a view is marked as one.
    p.verify_table = db_is_object_view;
    // The adds table A<n> beside the business table.
    p.adds_table = [](const DB_REGINFO* reg, const Text& table) {
      return table.substr(0, table.size() - vyr::core::wstr(reg->table_name).size()) + u"A" +
             vyr::core::widen(std::to_string(reg->registration_id));
    };
    p.layer_native_storage = kServiceNativeStorage;
    p.layer_table = [](const QO_LAYER& l) {
      return vyr::core::wstr(l.database_name) + u"." + vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name);
    };
    p.registered_table = service_registered_table;
    // A column's name: one ordinary or well-formed delimited identifier.
    p.check_identifier = [](DB_INSTANCE*, const VYRWCHAR* name) {
      const Text n = vyr::core::wstr(name);
      return !n.empty() && n.find(u'.') == Text::npos && db_table_name_as_given(n) ? 0 : int(QO_INVALID_NAME);
    };
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* reg) {
  return vyr::cli::db_registration_verify_table(vyr::db2::service_policy(), inst, reg);
}

int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t* max_id) {
  return vyr::cli::db_registered_table_get_max_rowid(vyr::db2::service_policy(), inst, reg, max_id);
}

}  // extern "C"
