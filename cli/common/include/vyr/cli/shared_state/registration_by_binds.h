// The shared-state store's registration reads on a CLI back-end with every value bound:
// one registry row by its id, or by its database, owner and table. The select list's text,
// what a failed read leaves and whether a named view is gone are the build's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RegistrationByBinds {
  // "SELECT <registration_id, table_name, owner, database_name, then rowid_column ..
  // imv_view_name> FROM <registry> WHERE ", as the build writes it.
  std::u16string (*select)(DB_INSTANCE* inst);
  // A failed read's answer (its diagnostics kept where the build keeps them).
  int (*failed)(DB_INSTANCE* inst, const vyr::common::CursorError& error, int rc);
  // Whether the view a registration names is gone (null: its name is kept).
  bool (*view_gone)(DB_INSTANCE* inst, const DB_REGINFO& reg);
};

// -220 for no row, the record emptied; -2.
int db_registration_get_by_id(const RegistrationByBinds& build, DB_INSTANCE* inst, int32_t registration_id,
                              DB_REGINFO* out);
int db_registration_get_by_parts(const RegistrationByBinds& build, DB_INSTANCE* inst, const VYRWCHAR* database,
                                 const VYRWCHAR* owner, const VYRWCHAR* table, DB_REGINFO* out);

}  // namespace vyr::cli
