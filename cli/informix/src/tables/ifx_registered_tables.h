// What the Informix back-end does to a registered table itself: the deletes table of a
// table that becomes multiversioned, the admin's rights on a table, a table's grants
// copied onto another, and the row-id column's unique index in place of a one-column key.
#pragma once

#include <string>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// GRANT of every row privilege to the engine's admin: 0 also when the connected user may
// not grant (-25); -37 as it is; any other failure -51 with the DBMS's answer kept.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const std::u16string& table);
// The grants held on `source` (the connected user's unless qualified) issued again on
// `target`, those with grant option and those without each as one GRANT; with
// `widen_update` a grant of UPDATE also gives INSERT and DELETE.
int db_table_copy_privileges(DB_INSTANCE* inst, const std::u16string& source, const std::u16string& target,
                             bool widen_update);
// The deletes table of the registration with its five indexes, the admin's rights, the
// business table's grants and statistics; any failure after the table is made drops it
// again and answers the first failure.
int S_create_deletes_table(DB_INSTANCE* inst, const DB_REGINFO& reg);
// Drops a primary key whose one column is the registration's row-id column (0 when there
// is none).
int db_drop_primary_key_on_column(DB_INSTANCE* inst, const DB_REGINFO& reg);
// The row-id column's unique index, after such a key is dropped; an existing index of the
// name is no failure.
int db_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& index);
// The row-id column's unique index alone, with the registration keyword's storage; an
// existing index of the name is no failure.
int db_create_unique_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& index);

// A layer's table given the engine's row-id column "OBJECTID" when its registration names
// none (*added says so), the registration marked with it. A registration with an id has
// the column set up by the row-id export and its row written; one without an id yet gets
// the column alone, its values and unique index coming with the registration.
int db_table_add_rowid_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                              DB_REGINFO* reg, bool* added);
// Every row of the registered table numbered into its new row-id column from the
// registration's minimum id, in the order the DBMS gives the rows; nothing is committed.
int db_registration_number_rows(DB_INSTANCE* inst, const DB_REGINFO& reg);
// The global-id indexes of every multiversioned table brought to the current form (the
// row id beside the global id, and the adds table's two), where the old index is there;
// each index's failure is passed over.
int db_upgrade_globalid_index(DB_INSTANCE* inst);
// The modified-table marks of a registration removed through the engine's routine, when
// the table stops being multiversioned; nothing is committed here.
int db_clear_registration_modified(DB_INSTANCE* inst, int64_t registration_id);
// The history table of an archiving registration: the server's archive record of its
// table when the server keeps them, else the back-end's own.
int db_registration_history_table(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);

}  // namespace vyr::informix
