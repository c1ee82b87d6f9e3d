// SQL Server's small services of registered tables (vyr/cli/registry/registry_services.h):
// its checked table names, its catalogue describe and checks, and the adds table beside
// the business table.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "schema/mss_table_describe.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registry.h"
#include "vyr/cli/registry/registry_services.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_registered_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name) {
  for (const VYRWCHAR* part : {reg->database_name, reg->owner, reg->table_name})
    if (DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
  *name = (reg->database_name[0] ? vyr::core::wstr(reg->database_name) + u"." : std::u16string()) +
          vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  return 0;
}

namespace {

const vyr::cli::RegistryServicePolicy kRegistryServicePolicy = {
    db_registered_table_name,
    db_registry_compare_names,
    db_table_describe_catalog,
    db_registration_verify_table,
    // The business table's qualifiers with a<registration id>.
    [](const DB_REGINFO* reg, const std::u16string& table) {
      return table.substr(0, table.size() - vyr::core::wstr(reg->table_name).size()) + u"a" +
             vyr::core::widen(std::to_string(reg->registration_id));
    },
    kLayerNativeStorage,
    [](const QO_LAYER& l) {
      return db_make_table_name(l.database_name, vyr::core::wstr(l.owner), vyr::core::wstr(l.table_name));
    },
    [](const DB_REGINFO& reg) {
      return db_make_table_name(reg.database_name, vyr::core::wstr(reg.owner), vyr::core::wstr(reg.table_name));
    },
};

}  // namespace

const vyr::cli::RegistryServicePolicy& db_registry_service_policy() { return kRegistryServicePolicy; }

}  // namespace vyr::sqlserver

extern "C" {

int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* reg) {
  return vyr::cli::db_registration_verify_table(vyr::sqlserver::kRegistryServicePolicy, inst, reg);
}

int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t* max_id) {
  return vyr::cli::db_registered_table_get_max_rowid(vyr::sqlserver::kRegistryServicePolicy, inst, reg, max_id);
}

int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  return vyr::cli::db_registered_table_get_row_query_column(vyr::sqlserver::kRegistryServicePolicy, inst, reg,
                                                            column);
}

}  // extern "C"
