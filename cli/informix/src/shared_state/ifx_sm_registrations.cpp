// The registrations the shared-state manager reads on Informix
// (vyr/cli/shared_state/registration_by_binds.h): one registry row of the engine's table,
// every value bound, a failed read -51 with the DBMS's diagnostics kept.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/cli/shared_state/registration_by_binds.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

const vyr::cli::RegistrationByBinds kRegistrationReads{
    [](DB_INSTANCE* inst) {
      return u"SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
             u"registration_date, config_keyword, minimum_id, imv_view_name FROM " +
             db_make_system_table_name(inst, u"table_registry") + u" WHERE ";
    },
    [](DB_INSTANCE* inst, const vyr::common::CursorError& error, int rc) {
      db_cli_set_instance_xerr(inst, error);
      return rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
    },
    nullptr};

}  // namespace

int InformixSharedStateStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_id(kRegistrationReads, inst, registration_id, out);
}

int InformixSharedStateStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                        const VYRWCHAR* owner, const VYRWCHAR* table,
                                                        DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_parts(kRegistrationReads, inst, database, owner, table, out);
}

}  // namespace vyr::informix
