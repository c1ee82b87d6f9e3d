// Registration reads of the shared-state store on a CLI back-end, on a connection of
// their own with autocommit so that they see every committed registration whatever the
// user's transaction holds: a registry row read into a record, one registration by a
// condition (a lost connection reconnected and the read made again), and a registered
// XML column's id. The tables' names and what a read does around the DBMS are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RegistrationReadPolicy {
  // A shared-state table by its name, and the XML columns table.
  std::u16string (*table)(const DB_INSTANCE* inst, std::u16string_view name);
  std::u16string (*xml_columns_table)(const DB_INSTANCE* inst);
  // Before each read: what a reconnect reports it was doing.
  void (*before_read)(DB_INSTANCE* inst);
  int (*reconnect)(DB_INSTANCE* inst);
  // Whether the view a registration names is gone.
  bool (*view_gone)(DB_INSTANCE* inst, const std::u16string& view);
};

// The current row of a registry select list (registration_id first, then table, owner
// and database at the given positions, then rowid_column .. imv_view_name as columns 5
// to 11) into the record; a NULL minimum id reads as 1.
int db_registration_read_row(vyr::odbc::CliCursor& c, DB_REGINFO* out, int16_t table_column, int16_t owner_column,
                             int16_t database_column);
// The registration the condition selects; -220 for none. A view name whose view is gone
// is forgotten.
int db_registration_get_by_where(const RegistrationReadPolicy& p, DB_INSTANCE* inst, const std::u16string& condition,
                                 DB_REGINFO* out);
// The id of a registration's XML column; -343 when the column is none.
int db_registration_xml_column_id(const RegistrationReadPolicy& p, DB_INSTANCE* inst, int32_t registration_id,
                                  const VYRWCHAR* column, int32_t* column_id);

}  // namespace vyr::cli
