// Small services of a registered table's side objects: the modified-state records of a
// registration cleared, a DML text run with its failure named, the admin user's rights
// on a side table, and the row-id column's one-column primary key dropped before its
// unique index is made.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// vyr_clear_modified on the primary, nothing committed: 0 (an out code of -20020, no
// records, too) or the procedure's code.
int db_registered_table_clear_modified(DB_INSTANCE* inst, int32_t registration_id);
// A text on the primary with the caller's commit kind: 0 (also when it touched no row),
// -37 or -25 as they came, else -51; a failure is logged with the caller's context.
int S_execute_dmlsql(DB_INSTANCE* inst, const std::u16string& sql, int commit_kind, const std::u16string& context);
// SELECT, DELETE, UPDATE and INSERT on the table to the admin user, committed: 0 (also
// when DB2 refuses it for want of the privilege), -37, or -51 with the DBMS code kept.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const std::u16string& table);
// 0 when the row-id column is not the table's one-column primary key, else the code of
// the ALTER that drops that key; -51 for a failed catalogue read.
int db_registered_table_drop_rowid_primary_key(DB_INSTANCE* inst, const DB_REGINFO* reg);
// The row-id column's unique index `index` on the owner's table (its one-column primary
// key dropped first), with the registration's DBTUNE row-id index storage: 0 (the index
// there already too), -87 for a keyword DBTUNE does not have, or the failing code.
int db_registered_table_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& index);

}  // namespace vyr::db2
