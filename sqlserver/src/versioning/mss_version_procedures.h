// The creators of the state, version and modified-table procedures and of the
// version_util objects (the session version context and the procedures SQL clients
// call): each drops its family, then creates, grants and lists each object in order.
#pragma once

#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend/registry.h"
#include "vyr/cli/versioning/state_writes.h"

#include <map>
#include <string>

namespace vyr::sqlserver {

// The pieces the texts of these families share ({insert_state}, {make_lock_holder},
// {release_lock_holder}) and the administrator rule of a single-database instance
// ({db_owner_rule}), by placeholder.
std::map<std::string, std::u16string> db_version_procedure_values(bool single_database);

int db_create_state_procedures(DB_INSTANCE* inst, MssObjectList* list);
// A failed VYR_versions_def_insert is logged with its text.
int db_create_version_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_mvmodified_procedures(DB_INSTANCE* inst, MssObjectList* list);
// Binds a version row's values (vyr/cli/versioning/state_writes.h).
using vyr::cli::db_bind_version_row;
// Nothing on SQL Server 7; on Azure SQL Database only VYR_get_current_user_name.
int db_version_util_procedures_create(DB_INSTANCE* inst, MssObjectList* list);

}  // namespace vyr::sqlserver
