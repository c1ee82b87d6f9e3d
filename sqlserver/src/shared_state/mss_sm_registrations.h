// Rows of VYR_table_registry read into registration records for the shared-state
// manager's registration cache: -220 when no row matches.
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

// The first registration the condition (the text after WHERE) selects; a lost
// connection is reconnected and the read made again, three attempts in all.
int DBS_registration_get_by_where(DB_INSTANCE* inst, const std::u16string& condition, DB_REGINFO* out);
int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);
// By database, owner and table; a keyset table ("##keyset_...") is never registered.
int DBS_registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, DB_REGINFO* out);

// By a qualified name ([database.][owner.]table, the current user the default owner).
int DBS_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, DB_REGINFO* out);

// The id of a registration's XML column by its name (compared as the database compares
// names); -343 when the registration has no such column.
int DBS_xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id);
// The largest document id in an XML column's document table, 0 when it holds none.
int DBS_xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id);

}  // namespace vyr::sqlserver
