// Rows of VYR_table_registry read into registration records (the store's registration
// reads, shared_state/mss_sm_store.h, and the registry scans).
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The current row of a registry select list (registration_id first, then table, owner
// and database at the given positions, then rowid_column .. imv_view_name as columns 5
// to 11) into the record; a NULL minimum id reads as 1.
int db_registration_read_row(vyr::odbc::CliCursor& c, DB_REGINFO* out, int16_t table_column, int16_t owner_column,
                             int16_t database_column);

}  // namespace vyr::sqlserver
