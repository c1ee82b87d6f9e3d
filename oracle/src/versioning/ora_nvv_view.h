// The edit view of a table archived in place, with its three INSTEAD OF triggers, made
// and dropped: what turning archiving on and off does, and what making the table's view
// again does for a table that archives in place.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// One statement run once (DDL ends the transaction; kind kExecPlain for one that does
// not): 0, 2273, 2429 and the product codes it may give unchanged, 942 -37, 1031 -25;
// any other failure logged with the failure message, which becomes the extended
// error's second text: -51.
int S_execute_ddlsql(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& failure,
                     int32_t kind = kExecEndsTransaction);

// The view (named `view`, in the table owner's schema) and its triggers made again over
// the table's columns; the registration then carries the archiving flag and the view's
// name (the registry's stamp moves), and the view gets exactly the table's grants.
int db_archive_create_nv_view(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& view);
// The triggers, then the view; the first failure is returned.
int db_archive_drop_nv_view(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& view);

}  // namespace vyr::ora
