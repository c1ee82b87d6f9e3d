// The indexes the master keeps in every kwexstore of the database, and the list of
// kwexstores they are kept in (the master's instances table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_identifiers.h"


namespace vyr::ora {

// A text as a quoted literal, a quote in it doubled.
std::u16string db_text_literal(const std::u16string& text);

// The schema of every row of the master's instances table that names a database user,
// upper case. 0, -322 for a name no schema can have, or the statement's code (-51 with
// the error kept).
int db_instance_list_names(DB_INSTANCE* inst, std::vector<std::u16string>* names);

// The registry index (OWNER_MVV_IX) and the versions index (VER_STATE_IX) of every
// kwexstore, kept by the master alone: the checks set *flag at the first schema that
// lacks one, the upgrades create each one missing. 0, or the Oracle code (positive) of
// a failed look-up, left in the instance's error code.
int db_registry_indexes_need_upgrade(DB_INSTANCE* inst, int32_t* flag);
int db_versions_indexes_need_upgrade(DB_INSTANCE* inst, int32_t* flag);
int db_upgrade_registry_indexes(DB_INSTANCE* inst);
int db_upgrade_versions_indexes(DB_INSTANCE* inst);

}  // namespace vyr::ora
