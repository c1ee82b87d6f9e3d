// SQL Server's side of the privileges of a registered table's family
// (vyr/cli/registry/registered_grants.h): its names, its grants and revokes, its XML
// document tables, and EXECUTE on the row-id procedures.
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "schema/mss_privileges.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registry.h"
#include "vyr/cli/registry/registered_grants.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_cleanup.h"

namespace vyr::sqlserver {

namespace {

// EXECUTE on i<n>_get_ids, then i<n>_return_ids; a missing first procedure (-37) ends the
// work with 0, and for a revoke a failure of the second is passed over.
int change_id_procedures(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* grantee, bool grant,
                         bool with_grant_option) {
  const std::u16string get = db_make_get_ids_procedure_name(reg->database_name, reg->owner, reg->registration_id);
  const std::u16string give = db_make_return_ids_procedure_name(reg->database_name, reg->owner, reg->registration_id);
  const std::u16string who = vyr::core::wstr(grantee);
  int rc = db_grant_revoke(inst, u"EXECUTE", get, who, grant, with_grant_option);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  rc = db_grant_revoke(inst, u"EXECUTE", give, who, grant, with_grant_option);
  return grant ? rc : 0;
}

const vyr::cli::RegisteredGrantPolicy kRegisteredGrantPolicy = {
    db_registered_table_name,
    [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_deletes_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
    },
    db_table_grant,
    db_table_revoke,
    [](DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table, int32_t* mask) {
      return db_table_get_grantee_privileges(inst, grantee, table, mask, true);
    },
    db_xml_grant_access,
    db_xml_revoke_access,
    change_id_procedures,
};

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_grant_access(vyr::sqlserver::kRegisteredGrantPolicy, inst, reg, privileges,
                                                    with_grant_option, grantee);
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_revoke_access(vyr::sqlserver::kRegisteredGrantPolicy, inst, reg, privileges,
                                                     grantee);
}

}  // extern "C"
