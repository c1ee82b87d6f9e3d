// The unique index of a registration's row-id column.
#pragma once

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// "CREATE UNIQUE INDEX <index> on <owner>.<table> (<row-id column>)" with the storage of
// the keyword's B_INDEX_ROWID (a history table's keyword with "_ARCHIVE"): 0, also when
// the column is indexed already; -87 an undefined keyword; -51 with Oracle's error kept.
int db_create_rowid_unique_index(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* index);

}  // namespace vyr::ora
